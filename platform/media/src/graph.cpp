// The filter graph: filters and their connections, state changes in a fixed
// order, seeking through the sources, and the event queue.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include "plat/debug.h"
#include "plat/media.h"
#include "plat/text.h"
#include "plat/window.h"

namespace plat::media {

namespace {

// Runs a set of media filters as one unit: it holds them, connects their pins, moves them between
// stopped, paused and running, and gathers their events. State changes split the filters into
// sources and the rest; the rest start before the sources and stop after them. Seeking calls go to
// the sources that support it. Events arrive through NotifyEvent, wait in a queue and are taken
// out by GetEvent. The filter list, clock and state changes share a recursive mutex, since public
// methods call one another while holding it; the event queue has its own.
constexpr char kComponent[] = "media.graph";

std::u16string NameOf(LPCWSTR text) {
  std::u16string s;
  if (text)
    while (*text) s.push_back(*text++);
  return s;
}

struct Event {
  long code;
  LONG_PTR p1, p2;
};

// A source has output pins and no input pin.
bool IsSource(IBaseFilter* f) {
  std::vector<ComPtr<IPin>> pins;
  // One input pin is enough to rule a filter out, and a filter with no readable pins is not a
  // source either. Pins that cannot report a direction are ignored.
  if (FAILED(f->EnumPins(&pins))) return false;
  bool has_output = false;
  for (auto& p : pins) {
    PIN_DIRECTION d{};
    if (FAILED(p->QueryDirection(&d))) continue;
    if (d == PINDIR_INPUT) return false;
    has_output = true;
  }
  return has_output;
}

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaEventEx,
                          public IMediaFilter {
 public:
  FilterGraph() = default;
  // Filters are stopped while still listed, then moved to a local vector, so the lock is no longer
  // held when they are told to leave the graph.
  ~FilterGraph() {
    Stop();
    std::vector<Entry> filters;
    {
      std::lock_guard<std::recursive_mutex> g(mutex_);
      filters.swap(filters_);
    }
    for (auto& e : filters) e.filter->JoinFilterGraph(nullptr, nullptr);
  }

  // ---- IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Several bases derive from IUnknown, so identity requests must always go through the same
    // one; COM compares these pointers to tell objects apart.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder) {
      *ppv = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl) {
      *ppv = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaSeeking) {
      *ppv = static_cast<IMediaSeeking*>(this);
    } else if (riid == IID_IMediaEventEx) {
      *ppv = static_cast<IMediaEventEx*>(this);
    } else if (riid == IID_IMediaFilter || riid == IID_IPersist) {
      *ppv = static_cast<IMediaFilter*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // ---- IFilterGraph
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // The same filter object cannot be added twice; a second object with the same name can, under
    // a changed name.
    for (auto& e : filters_)
      if (e.filter.get() == filter) return VFW_E_ALREADY_CONNECTED;
    std::u16string n = NameOf(name);
    if (n.empty()) n = u"Filter " + Utf8ToUtf16Lossy(std::to_string(filters_.size() + 1));
    // Names are unique within a graph: a taken name gets a number.
    std::u16string unique = n;
    // Numbering starts at 2: with "Video" and "Video 2" present, another "Video" becomes "Video
    // 3". The caller learns of this through the success code VFW_S_DUPLICATE_NAME.
    for (int k = 2; FindByName(unique); ++k) unique = n + u" " + Utf8ToUtf16Lossy(std::to_string(k));
    // The filter joins before it is listed, so one that refuses leaves the graph unchanged.
    HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr)) return hr;
    filters_.push_back(Entry{ComPtr<IBaseFilter>(filter), unique});
    if (clock_) filter->SetSyncSource(clock_.get());
    return unique == n ? S_OK : VFW_S_DUPLICATE_NAME;
  }

  // The filter is stopped first, then its pins are disconnected, and only then does it leave the
  // list and lose its graph and clock.
  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(mutex_);
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter.get() == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    filter->Stop();
    std::vector<ComPtr<IPin>> pins;
    if (SUCCEEDED(filter->EnumPins(&pins)))
      for (auto& p : pins) Disconnect(p.get());
    // Erasing the entry drops the graph's reference, so this one keeps the filter alive for the
    // two calls that follow.
    ComPtr<IBaseFilter> keep = it->filter;
    filters_.erase(it);
    keep->JoinFilterGraph(nullptr, nullptr);
    keep->SetSyncSource(nullptr);
    return S_OK;
  }

  HRESULT EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters) override {
    if (!filters) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(mutex_);
    filters->clear();
    for (auto& e : filters_) filters->push_back(e.filter);
    return S_OK;
  }

  HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(mutex_);
    IBaseFilter* f = FindByName(NameOf(name));
    *filter = f;
    if (!f) return VFW_E_NOT_FOUND;
    // FindByName returns a borrowed pointer; the caller gets its own reference, taken while the
    // lock still keeps the entry in place.
    f->AddRef();
    return S_OK;
  }

  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Connections are made only while stopped, and both pins must belong to filters already added.
    // Only the direction of the first pin is checked here; the rest is left to the pin's Connect.
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!InGraph(out) || !InGraph(in)) return VFW_E_NOT_IN_GRAPH;
    PIN_DIRECTION d{};
    if (FAILED(out->QueryDirection(&d)) || d != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, mt);
  }

  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    ComPtr<IPin> peer;
    // Each end keeps its own connection, so the peer is told first, while this pin can still name
    // it.
    if (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer) peer->Disconnect();
    return pin->Disconnect();
  }

  // Takes only the event mutex, so a filter thread can post an event while another thread holds
  // the graph mutex in a state change.
  HRESULT NotifyEvent(long code, LONG_PTR p1, LONG_PTR p2) override {
    if (code == EC_COMPLETE) {
      // Sources report their own end; the graph's end is the last of them.
      if (++completed_sources_ < running_sources_.load()) return S_OK;
    }
    HWND window = nullptr;
    long msg = 0;
    LONG_PTR instance = 0;
    {
      std::lock_guard<std::mutex> g(events_mutex_);
      events_.push_back(Event{code, p1, p2});
      // The window settings are copied under the lock and used after it, so PostMessage runs
      // without blocking readers of the queue. The message only signals that something is queued;
      // the event itself is fetched with GetEvent.
      window = notify_window_;
      msg = notify_msg_;
      instance = notify_instance_;
    }
    events_cv_.notify_all();
    if (window) PostMessage(window, static_cast<UINT>(msg), 0, instance);
    return S_OK;
  }

  // ---- IGraphBuilder
  HRESULT Connect(IPin* out, IPin* in) override { return ConnectDirect(out, in, nullptr); }

  // Tries the free input pins of the other filters in the order they were added and keeps the
  // first connection that succeeds. It adds no filters of its own, so a suitable one must already
  // be in the graph.
  HRESULT Render(IPin* out) override {
    if (!out) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(mutex_);
    PIN_INFO own;
    if (FAILED(out->QueryPinInfo(&own))) return E_FAIL;
    ComPtr<IBaseFilter> owner;
    // QueryPinInfo hands over a counted filter pointer; Attach adopts that reference without
    // adding another, so it is released on return.
    owner.Attach(own.pFilter);
    for (auto& e : filters_) {
      if (e.filter.get() == owner.get()) continue;
      std::vector<ComPtr<IPin>> pins;
      if (FAILED(e.filter->EnumPins(&pins))) continue;
      for (auto& p : pins) {
        PIN_DIRECTION d{};
        ComPtr<IPin> peer;
        if (FAILED(p->QueryDirection(&d)) || d != PINDIR_INPUT) continue;
        // Success here means the input already has a peer, so it is skipped.
        if (SUCCEEDED(p->ConnectedTo(peer.Receive()))) continue;
        if (SUCCEEDED(ConnectDirect(out, p.get(), nullptr))) return S_OK;
      }
    }
    return VFW_E_CANNOT_CONNECT;
  }

  HRESULT AddSourceFilter(LPCWSTR path, LPCWSTR name, IBaseFilter** filter) override {
    if (!path || !filter) return E_POINTER;
    *filter = nullptr;
    ComPtr<IBaseFilter> source;
    HRESULT hr = CreateFileSource(Utf16ToUtf8Lossy(NameOf(path)), FileSourceOptions{}, source.Receive());
    if (FAILED(hr)) return hr;
    // Without a name, the path serves as one. If adding fails, the ComPtr releases the new source
    // and the caller's pointer stays null.
    hr = AddFilter(source.get(), name ? name : path);
    if (FAILED(hr)) return hr;
    *filter = source.Detach();
    return S_OK;
  }

  // ---- IMediaControl and IMediaFilter
  HRESULT Run() override {
    REFERENCE_TIME now = 0;
    ComPtr<IReferenceClock> clock = Clock();
    if (clock) clock->GetTime(&now);
    return Run(now);
  }

  // Starting from stopped passes through Pause first, so each filter sees stopped, paused, running
  // in order. Calling it while running does nothing.
  HRESULT Run(REFERENCE_TIME start) override {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
      HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    std::vector<ComPtr<IBaseFilter>> sources, others;
    Split(&sources, &others);
    // Both counters are set before any filter runs, because a short source may report its end
    // while this loop is still going.
    running_sources_ = static_cast<int>(sources.size());
    completed_sources_ = 0;
    ComPtr<IReferenceClock> clock = Clock();
    // Sources come last, so the filters that receive their data are already running when it starts
    // to flow.
    for (auto* list : {&others, &sources}) {
      for (auto& f : *list) {
        if (clock) f->SetSyncSource(clock.get());
        HRESULT hr = f->Run(start);
        if (FAILED(hr)) {
          LogF(LogLevel::Error, kComponent, "a filter refused to run (0x%08X); the graph stops",
               static_cast<unsigned>(hr));
          // Some filters may already be running at this point, so all are stopped rather than
          // leaving the graph half started. The recursive mutex allows this nested call.
          Stop();
          return hr;
        }
      }
    }
    state_ = State_Running;
    return S_OK;
  }

  HRESULT Pause() override {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    std::vector<ComPtr<IBaseFilter>> sources, others;
    Split(&sources, &others);
    for (auto* list : {&others, &sources}) {
      for (auto& f : *list) {
        HRESULT hr = f->Pause();
        if (FAILED(hr)) return hr;
      }
    }
    // Reached only when all filters accepted the pause; an earlier failure returns with the
    // recorded state unchanged.
    state_ = State_Paused;
    return S_OK;
  }

  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    std::vector<ComPtr<IBaseFilter>> sources, others;
    Split(&sources, &others);
    HRESULT result = S_OK;
    // Sources stop first, so they no longer feed filters that are shutting down. A failure does
    // not end the loop: the remaining filters are still stopped, and the first error is returned.
    for (auto* list : {&sources, &others}) {
      for (auto& f : *list) {
        HRESULT hr = f->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
    state_ = State_Stopped;
    return result;
  }

  // Reads the atomic state without the lock and without waiting, so the timeout has no effect. The
  // DWORD overload serves the other interface and forwards here.
  HRESULT GetState(LONG, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    *state = state_.load();
    return S_OK;
  }
  HRESULT GetState(DWORD ms, FILTER_STATE* state) override { return GetState(static_cast<LONG>(ms), state); }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
  }

  HRESULT SetSyncSource(IReferenceClock* clock) override {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // Passing null clears the stored clock; the next call that needs one makes a system clock
    // through Clock().
    clock_ = ComPtr<IReferenceClock>(clock);
    for (auto& e : filters_) e.filter->SetSyncSource(clock);
    return S_OK;
  }

  HRESULT GetSyncSource(IReferenceClock** clock) override {
    if (!clock) return E_POINTER;
    ComPtr<IReferenceClock> c = Clock();
    *clock = c.Detach();
    // Asking for the clock can create it, so S_FALSE means that no system clock could be made
    // either.
    return *clock ? S_OK : S_FALSE;
  }

  // ---- IMediaSeeking (answered by the sources)
  HRESULT GetCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    auto seekers = Seekers();
    if (seekers.empty()) {
      *caps = 0;
      return E_NOTIMPL;
    }
    // Starts with all bits set and keeps those that every source has: 0x7 and 0x5 give 0x5. A
    // source that fails to answer counts as 0 and clears everything.
    DWORD all = ~0u;
    for (auto& s : seekers) {
      DWORD c = 0;
      if (FAILED(s->GetCapabilities(&c))) c = 0;
      all &= c;
    }
    *caps = all;
    return S_OK;
  }

  HRESULT CheckCapabilities(DWORD* caps) override {
    if (!caps) return E_POINTER;
    DWORD have = 0;
    GetCapabilities(&have);
    DWORD wanted = *caps;
    *caps = wanted & have;
    // Wanting 0x6 when 0x5 is available leaves 0x4 and returns S_FALSE. A request for nothing
    // matches trivially and returns S_OK.
    if (*caps == wanted) return S_OK;
    return *caps ? S_FALSE : E_FAIL;
  }

  HRESULT GetDuration(LONGLONG* duration) override {
    if (!duration) return E_POINTER;
    auto seekers = Seekers();
    if (seekers.empty()) return E_NOTIMPL;
    LONGLONG longest = 0;
    HRESULT result = E_NOTIMPL;
    for (auto& s : seekers) {
      LONGLONG d = 0;
      if (SUCCEEDED(s->GetDuration(&d))) {
        // The graph lasts as long as its longest source: 50 and 80 give 80. Sources that cannot
        // tell are skipped, and the output is written only if at least one answered.
        longest = std::max(longest, d);
        result = S_OK;
      }
    }
    if (SUCCEEDED(result)) *duration = longest;
    return result;
  }

  HRESULT GetCurrentPosition(LONGLONG* current) override {
    auto seekers = Seekers();
    if (seekers.empty()) return E_NOTIMPL;
    // The first seekable source, in the order of adding, speaks for the whole graph.
    return seekers.front()->GetCurrentPosition(current);
  }

  HRESULT GetStopPosition(LONGLONG* stop) override {
    auto seekers = Seekers();
    if (seekers.empty()) return E_NOTIMPL;
    return seekers.front()->GetStopPosition(stop);
  }

  HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
    auto seekers = Seekers();
    if (seekers.empty()) return E_NOTIMPL;
    HRESULT result = S_OK;
    for (auto& s : seekers) {
      // Each source gets fresh copies, because it may write through the pointers; otherwise a
      // value changed by one source would be passed on to the next. The caller's own values are
      // never updated.
      LONGLONG c = current ? *current : 0, e = stop ? *stop : 0;
      HRESULT hr = s->SetPositions(current ? &c : nullptr, current_flags, stop ? &e : nullptr, stop_flags);
      // The remaining sources are still positioned after a failure; with several failures the last
      // one is returned.
      if (FAILED(hr)) result = hr;
    }
    return result;
  }

  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
    auto seekers = Seekers();
    if (seekers.empty()) return E_NOTIMPL;
    return seekers.front()->GetPositions(current, stop);
  }

  // ---- IMediaEventEx
  HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, LONG ms) override {
    if (!code || !p1 || !p2) return E_POINTER;
    std::unique_lock<std::mutex> g(events_mutex_);
    // Zero polls, a negative time waits without limit, and a positive one waits that many
    // milliseconds. The predicate is checked again after each wake-up, since another reader may
    // have taken the event or the wake-up may be spurious.
    if (events_.empty() && ms != 0) {
      if (ms < 0) {
        events_cv_.wait(g, [&] { return !events_.empty(); });
      } else {
        events_cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return !events_.empty(); });
      }
    }
    if (events_.empty()) return E_ABORT;
    Event e = events_.front();
    events_.pop_front();
    *code = e.code;
    *p1 = e.p1;
    *p2 = e.p2;
    return S_OK;
  }

  // Events carry their parameters as plain integers and the graph allocates nothing for them, so
  // there is nothing to release.
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

  HRESULT SetNotifyWindow(HWND window, long msg, LONG_PTR instance) override {
    // NotifyEvent reads these three fields under the same mutex, so it never mixes an old window
    // with a new message. A null window turns posting off, while events still queue up. Events
    // already queued are not announced to a new window.
    std::lock_guard<std::mutex> g(events_mutex_);
    notify_window_ = window;
    notify_msg_ = msg;
    notify_instance_ = instance;
    return S_OK;
  }

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  // The caller must hold the graph mutex; the returned pointer carries no reference of its own.
  IBaseFilter* FindByName(const std::u16string& name) {
    for (auto& e : filters_)
      if (e.name == name) return e.filter.get();
    return nullptr;
  }

  bool InGraph(IPin* pin) {
    PIN_INFO info;
    if (FAILED(pin->QueryPinInfo(&info))) return false;
    ComPtr<IBaseFilter> owner;
    owner.Attach(info.pFilter);
    for (auto& e : filters_)
      if (e.filter.get() == owner.get()) return true;
    return false;
  }

  void Split(std::vector<ComPtr<IBaseFilter>>* sources, std::vector<ComPtr<IBaseFilter>>* others) {
    // The lists are built anew for each state change, so pins and filters added since the last one
    // are taken into account. The order of adding is kept within each list.
    for (auto& e : filters_) (IsSource(e.filter.get()) ? sources : others)->push_back(e.filter);
  }

  // The lock is released on return, and the references held in the vector keep the sources alive
  // while callers seek on them without it.
  std::vector<ComPtr<IMediaSeeking>> Seekers() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    std::vector<ComPtr<IMediaSeeking>> out;
    for (auto& e : filters_) {
      if (!IsSource(e.filter.get())) continue;
      ComPtr<IMediaSeeking> s;
      if (SUCCEEDED(e.filter->QueryInterface(IID_IMediaSeeking, s.ReceiveVoid()))) out.push_back(s);
    }
    return out;
  }

  ComPtr<IReferenceClock> Clock() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    // The system clock is made on first need and then kept, so later calls share one time base.
    // Creation can fail, which is why callers test the result for null.
    if (!clock_) CreateSystemClock(clock_.Receive());
    return clock_;
  }

  std::atomic<ULONG> refs_{0};
  std::recursive_mutex mutex_;  // filters, clock, state changes
  std::vector<Entry> filters_;
  ComPtr<IReferenceClock> clock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  // Set by Run and read by NotifyEvent without the graph mutex, hence atomic. With two sources the
  // first EC_COMPLETE counts 1 < 2 and is swallowed, and the second, 2 < 2, is queued.
  std::atomic<int> running_sources_{0};
  std::atomic<int> completed_sources_{0};

  std::mutex events_mutex_;
  std::condition_variable events_cv_;
  std::deque<Event> events_;
  HWND notify_window_ = nullptr;
  long notify_msg_ = 0;
  LONG_PTR notify_instance_ = 0;
};

}  // namespace

HRESULT CreateFilterGraph(IGraphBuilder** graph) {
  if (!graph) return E_POINTER;
  auto* g = new (std::nothrow) FilterGraph();
  if (!g) return E_OUTOFMEMORY;
  // The count starts at 0, so this call gives the caller the one reference that a matching Release
  // ends.
  g->AddRef();
  *graph = g;
  return S_OK;
}

}  // namespace plat::media
