/*
 * Supplies the common part of a media filter and its input and output pins: reference counts,
 * graph membership, run state and pin connection. Derived classes add the pin list and the media
 * types. A connection starts at BaseOutputPin::Connect, which settles on a type, has the receiving
 * pin accept it through ReceiveConnection, and keeps the IMemInputPin that Deliver later sends
 * samples to. Pins count references on their filter, so a held pin keeps the filter alive.
 * Connections are made only while the filter is stopped. The lock passed to the constructors must
 * be recursive, because Run calls Pause while holding it.
 */
#include <algorithm>
#include "plat/media_base.h"

namespace plat::media {

namespace {

// Cuts the name to 127 characters so that the closing zero still fits: a name of 200 characters
// fills out[0] to out[126] and the zero goes into out[127].
void CopyName(const std::u16string& name, WCHAR (&out)[128]) {
  size_t n = std::min<size_t>(name.size(), 127);
  std::copy_n(name.data(), n, out);
  out[n] = 0;
}

// A null text gives an empty string, so callers may pass an optional name straight in.
std::u16string NameOf(LPCWSTR text) {
  std::u16string s;
  if (text)
    while (*text) s.push_back(*text++);
  return s;
}

}  // namespace

BaseFilter::BaseFilter(const CLSID& clsid, CriticalSection* lock) : clsid_(clsid), lock_(lock) {}

BaseFilter::~BaseFilter() = default;

HRESULT BaseFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
    *ppv = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG BaseFilter::AddRef() { return ++refs_; }

ULONG BaseFilter::Release() {
  // The new count is kept in a local because the member no longer exists once the object has
  // deleted itself.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT BaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT BaseFilter::Stop() {
  std::lock_guard<CriticalSection> g(*lock_);
  state_ = State_Stopped;
  return S_OK;
}

HRESULT BaseFilter::Pause() {
  std::lock_guard<CriticalSection> g(*lock_);
  state_ = State_Paused;
  return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME start) {
  std::lock_guard<CriticalSection> g(*lock_);
  if (state_ == State_Stopped) {
    // A stopped filter passes through Pause on its way to running, so a derived class that
    // overrides Pause gets its set-up call here too. If that fails, start_ and the running state
    // are left untouched.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  start_ = start;
  state_ = State_Running;
  return S_OK;
}

// The state is read without the filter lock, so a caller can ask while another thread holds it.
// The timeout is ignored, since the state changes here are complete when their call returns.
HRESULT BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_.load();
  return S_OK;
}

HRESULT BaseFilter::SetSyncSource(IReferenceClock* clock) {
  // The clock has a mutex of its own, so fetching it does not wait for whoever holds the filter
  // lock.
  std::lock_guard<std::mutex> g(clock_mutex_);
  clock_ = ComPtr<IReferenceClock>(clock);
  return S_OK;
}

// The caller receives its own reference and must release it. With no clock set, the pointer is
// null and the answer is S_FALSE, which still passes a SUCCEEDED test, so check the pointer.
HRESULT BaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard<std::mutex> g(clock_mutex_);
  *clock = clock_.get();
  if (*clock) (*clock)->AddRef();
  return *clock ? S_OK : S_FALSE;
}

ComPtr<IReferenceClock> BaseFilter::clock() {
  // The smart pointer is copied while the mutex is held, so SetSyncSource cannot swap the clock
  // halfway through the copy.
  std::lock_guard<std::mutex> g(clock_mutex_);
  return clock_;
}

HRESULT BaseFilter::EnumPins(std::vector<ComPtr<IPin>>* pins) {
  if (!pins) return E_POINTER;
  // Old entries are dropped first, and null results of GetPin are left out, so the list may be
  // shorter than GetPinCount.
  pins->clear();
  for (int i = 0, n = GetPinCount(); i < n; ++i)
    if (IPin* p = GetPin(i)) pins->emplace_back(p);
  return S_OK;
}

// Finds a pin by the name it reports through QueryPinInfo; the id is simply that name. The first
// match wins, so pins of one filter need different names. The pin found carries a reference for
// the caller.
HRESULT BaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  const std::u16string wanted = NameOf(id);
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    IPin* p = GetPin(i);
    if (!p) continue;
    PIN_INFO info;
    if (FAILED(p->QueryPinInfo(&info))) continue;
    // QueryPinInfo hands out a reference on the filter. Without this release, each pin looked at
    // would leave the filter with one count too many and it would never be deleted.
    if (info.pFilter) info.pFilter->Release();
    if (wanted == NameOf(info.achName)) {
      p->AddRef();
      *pin = p;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  CopyName(name_, info->achName);
  info->pGraph = graph_;
  // The caller owns this reference and has to release info->pGraph, as FileSource::Run does.
  if (graph_) graph_->AddRef();
  return S_OK;
}

HRESULT BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard<CriticalSection> g(*lock_);
  // No reference is taken on the graph. A graph normally holds references on its filters, and one
  // in the other direction would form a cycle that keeps both alive.
  graph_ = graph;
  name_ = NameOf(name);
  return S_OK;
}

HRESULT BaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IFilterGraph* graph = nullptr;
  {
    // The lock covers only the copy of the pointer. The graph is called after it is released, so a
    // graph that calls back into the filter or waits for another thread does not do so under the
    // filter lock.
    std::lock_guard<CriticalSection> g(*lock_);
    graph = graph_;
  }
  if (!graph) return E_UNEXPECTED;
  return graph->NotifyEvent(code, param1, param2);
}

// ---- input pin ----------------------------------------------------------------

BaseInputPin::BaseInputPin(BaseFilter* filter, CriticalSection* lock, std::u16string name)
    : lock_(lock), filter_(filter), name_(std::move(name)) {}

BaseInputPin::~BaseInputPin() = default;

HRESULT BaseInputPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Each branch casts to the interface asked for, because IPin and IMemInputPin are separate bases
  // with different addresses inside the object.
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
  } else if (riid == IID_IMemInputPin) {
    *ppv = static_cast<IMemInputPin*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// A pin has no count of its own. Its references go to the filter, so the pin must live as long as
// the filter does.
ULONG BaseInputPin::AddRef() { return filter_->AddRef(); }
ULONG BaseInputPin::Release() { return filter_->Release(); }

HRESULT BaseInputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

// The receiving half of BaseOutputPin::TryConnect. The peer is stored last, so a refusal at an
// earlier step leaves the pin unconnected.
HRESULT BaseInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
  if (!connector || !mt) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckMediaType(mt);
  // CheckMediaType must answer exactly S_OK. S_FALSE is a success code but means refusal here, so
  // it is turned into an error that the connecting pin can recognise.
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  hr = SetMediaType(mt);
  if (FAILED(hr)) return hr;
  peer_ = ComPtr<IPin>(connector);
  return S_OK;
}

// Clears this side only; the other pin has to be disconnected by its own call. S_FALSE says there
// was nothing to undo.
HRESULT BaseInputPin::Disconnect() {
  std::lock_guard<CriticalSection> g(*lock_);
  if (!peer_) return S_FALSE;
  peer_.Reset();
  type_ = AM_MEDIA_TYPE{};
  return S_OK;
}

HRESULT BaseInputPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  *pin = peer_.get();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT BaseInputPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  if (!peer_) {
    *mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  *mt = type_;
  return S_OK;
}

HRESULT BaseInputPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  // The filter pointer goes out with a reference that the caller must release.
  filter_->AddRef();
  info->dir = PINDIR_INPUT;
  CopyName(name_, info->achName);
  return S_OK;
}

HRESULT BaseInputPin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = PINDIR_INPUT;
  return S_OK;
}

HRESULT BaseInputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  return CheckMediaType(mt) == S_OK ? S_OK : S_FALSE;
}

// An input pin has no types to propose. The failure code makes BaseOutputPin::Connect skip its
// second round, which tries the receiver's proposals.
HRESULT BaseInputPin::EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) {
  if (types) types->clear();
  return E_UNEXPECTED;
}

HRESULT BaseInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// The streaming calls from here on accept and do nothing; a derived pin overrides those it has to
// act on.
HRESULT BaseInputPin::EndOfStream() { return S_OK; }
HRESULT BaseInputPin::BeginFlush() { return S_OK; }
HRESULT BaseInputPin::EndFlush() { return S_OK; }
HRESULT BaseInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
HRESULT BaseInputPin::ReceiveCanBlock() { return S_OK; }

// Runs under the lock, after CheckMediaType has accepted the type. ConnectionMediaType reports
// type_, so an override must still store it.
HRESULT BaseInputPin::SetMediaType(const AM_MEDIA_TYPE* mt) {
  type_ = *mt;
  return S_OK;
}

bool BaseInputPin::IsConnected() {
  std::lock_guard<CriticalSection> g(*lock_);
  return static_cast<bool>(peer_);
}

// ---- output pin ---------------------------------------------------------------

BaseOutputPin::BaseOutputPin(BaseFilter* filter, CriticalSection* lock, std::u16string name)
    : lock_(lock), filter_(filter), name_(std::move(name)) {}

BaseOutputPin::~BaseOutputPin() = default;

HRESULT BaseOutputPin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG BaseOutputPin::AddRef() { return filter_->AddRef(); }
ULONG BaseOutputPin::Release() { return filter_->Release(); }

// Tries one type with both pins. Connect calls it with the lock held and after its own checks.
// Members are set only after the last step that can fail, so a failed try leaves this pin free for
// the next type.
HRESULT BaseOutputPin::TryConnect(IPin* receive_pin, const AM_MEDIA_TYPE& mt) {
  if (CheckMediaType(&mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = receive_pin->ReceiveConnection(this, &mt);
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  ComPtr<IMemInputPin> input;
  hr = receive_pin->QueryInterface(IID_IMemInputPin, input.ReceiveVoid());
  if (FAILED(hr)) {
    // The receiver already regards itself as connected at this point. Unless it is undone, its
    // next ReceiveConnection would answer VFW_E_ALREADY_CONNECTED.
    receive_pin->Disconnect();
    return hr;
  }
  hr = SetMediaType(&mt);
  if (FAILED(hr)) {
    receive_pin->Disconnect();
    return hr;
  }
  peer_ = ComPtr<IPin>(receive_pin);
  input_ = input;
  type_ = mt;
  return S_OK;
}

// Picks the type in up to three ways: a complete type is tried alone, otherwise this pin's own
// types come first and the receiver's proposals second. The lock is held across calls into the
// receiver, so locks are taken from upstream to downstream.
HRESULT BaseOutputPin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) {
  if (!receive_pin) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION dir{};
  if (FAILED(receive_pin->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (mt && mt->majortype != GUID_NULL && mt->subtype != GUID_NULL && mt->formattype != GUID_NULL) {
    HRESULT hr = TryConnect(receive_pin, *mt);
    return SUCCEEDED(hr) ? hr : VFW_E_NO_ACCEPTABLE_TYPES;
  }
  // GUID_NULL stands for "any". With a majortype set and the subtype left GUID_NULL, the
  // candidates of that majortype are tried in order until one is accepted. The formattype plays no
  // part in this comparison.
  auto matches = [mt](const AM_MEDIA_TYPE& t) {
    if (!mt) return true;
    return (mt->majortype == GUID_NULL || mt->majortype == t.majortype) &&
           (mt->subtype == GUID_NULL || mt->subtype == t.subtype);
  };
  for (const AM_MEDIA_TYPE& t : MediaTypes())
    if (matches(t) && TryConnect(receive_pin, t) == S_OK) return S_OK;
  std::vector<AM_MEDIA_TYPE> proposals;
  if (SUCCEEDED(receive_pin->EnumMediaTypes(&proposals)))
    for (const AM_MEDIA_TYPE& t : proposals)
      if (matches(t) && TryConnect(receive_pin, t) == S_OK) return S_OK;
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT BaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT BaseOutputPin::Disconnect() {
  std::lock_guard<CriticalSection> g(*lock_);
  if (!peer_) return S_FALSE;
  peer_.Reset();
  input_.Reset();
  type_ = AM_MEDIA_TYPE{};
  return S_OK;
}

HRESULT BaseOutputPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  *pin = peer_.get();
  if (!*pin) return VFW_E_NOT_CONNECTED;
  (*pin)->AddRef();
  return S_OK;
}

HRESULT BaseOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  std::lock_guard<CriticalSection> g(*lock_);
  if (!peer_) {
    *mt = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  *mt = type_;
  return S_OK;
}

HRESULT BaseOutputPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  filter_->AddRef();
  info->dir = PINDIR_OUTPUT;
  CopyName(name_, info->achName);
  return S_OK;
}

HRESULT BaseOutputPin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = PINDIR_OUTPUT;
  return S_OK;
}

HRESULT BaseOutputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
  if (!mt) return E_POINTER;
  return CheckMediaType(mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT BaseOutputPin::EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) {
  if (!types) return E_POINTER;
  *types = MediaTypes();
  return S_OK;
}

HRESULT BaseOutputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// Stream calls travel downstream and arrive at input pins, so an output pin refuses them.
HRESULT BaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT BaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT BaseOutputPin::EndFlush() { return E_UNEXPECTED; }
HRESULT BaseOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// A hook for derived pins that may still refuse the type. Unlike on the input pin, nothing has to
// be stored, since TryConnect sets type_ itself.
HRESULT BaseOutputPin::SetMediaType(const AM_MEDIA_TYPE*) { return S_OK; }

// Takes no lock, because Receive may block for a long time and the filter must stay reachable
// meanwhile. The connection therefore must not be changed while a streaming thread delivers.
HRESULT BaseOutputPin::Deliver(IMediaSample* sample) {
  if (!input_) return VFW_E_NOT_CONNECTED;
  return input_->Receive(sample);
}

HRESULT BaseOutputPin::DeliverEndOfStream() {
  if (!peer_) return VFW_E_NOT_CONNECTED;
  return peer_->EndOfStream();
}

bool BaseOutputPin::IsConnected() {
  std::lock_guard<CriticalSection> g(*lock_);
  return static_cast<bool>(peer_);
}

// Returns a copy, which a streaming thread can keep using without the lock.
AM_MEDIA_TYPE BaseOutputPin::connection_type() {
  std::lock_guard<CriticalSection> g(*lock_);
  return type_;
}

}  // namespace plat::media
