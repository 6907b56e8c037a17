// Helpers for writing filters: a base filter that keeps the state, the
// clock, the graph and the reference count; an input pin that negotiates
// types through one virtual check; an output pin that offers its types in
// order and delivers samples to its peer; and a sample with its own buffer.
//
// Pins share their filter's reference count: AddRef and Release on a pin
// count on the filter, so a pin lives exactly as long as its filter.
//
// Threads. State changes (Stop, Pause, Run, connections) come from the
// controlling thread and take the filter lock given at construction, which
// the pins share. Receive and EndOfStream come on streaming threads and take
// no lock here: a filter serialises its own sample paths. State queries and
// the clock accessors may be called from any thread.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "plat/media_types.h"
#include "plat/thread.h"

namespace plat::media {

class BaseFilter : public IBaseFilter {
 public:
  // lock: the filter lock, shared with the pins; it must outlive the filter's
  // last use (usually a member of the subclass, declared before the pins).
  BaseFilter(const CLSID& clsid, CriticalSection* lock);
  virtual ~BaseFilter();
  BaseFilter(const BaseFilter&) = delete;
  BaseFilter& operator=(const BaseFilter&) = delete;

  // IUnknown: IUnknown, IPersist, IMediaFilter and IBaseFilter. A subclass
  // with more interfaces answers them and falls back to this one.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetClassID(CLSID* clsid) override;

  // Stop and Pause set the state; Run pauses a stopped filter first.
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD ms_timeout, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;

  HRESULT EnumPins(std::vector<ComPtr<IPin>>* pins) override;
  HRESULT FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  // The pins, in their fixed order; GetPin answers null past the end and
  // does not add a reference.
  virtual int GetPinCount() = 0;
  virtual IPin* GetPin(int index) = 0;

  FILTER_STATE state() const { return state_.load(); }
  REFERENCE_TIME start_time() const { return start_.load(); }
  // The clock given by SetSyncSource (null when none).
  ComPtr<IReferenceClock> clock();
  // Queues an event in the graph; E_UNEXPECTED when the filter is in no graph.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  CriticalSection* filter_lock() const { return lock_; }

 private:
  CLSID clsid_;
  CriticalSection* lock_;
  std::atomic<ULONG> refs_{0};
  std::atomic<FILTER_STATE> state_{State_Stopped};
  std::atomic<REFERENCE_TIME> start_{0};
  std::mutex clock_mutex_;
  ComPtr<IReferenceClock> clock_;  // guarded by clock_mutex_
  IFilterGraph* graph_ = nullptr;  // not owned; guarded by the filter lock
  std::u16string name_;            // guarded by the filter lock
};

// An input pin: the subclass checks types and takes samples.
class BaseInputPin : public IPin, public IMemInputPin {
 public:
  BaseInputPin(BaseFilter* filter, CriticalSection* lock, std::u16string name);
  virtual ~BaseInputPin();
  BaseInputPin(const BaseInputPin&) = delete;
  BaseInputPin& operator=(const BaseInputPin&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // Input pins do not start connections: E_UNEXPECTED.
  HRESULT Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) override;
  // Refuses while connected (VFW_E_ALREADY_CONNECTED) or while the filter
  // runs (VFW_E_NOT_STOPPED); otherwise CheckMediaType decides, and on
  // acceptance SetMediaType keeps the type.
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
  // E_UNEXPECTED: the pin proposes no types.
  HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  HRESULT ReceiveCanBlock() override;

  // S_OK to accept the type, an error to refuse it.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt);

  bool IsConnected();
  const std::u16string& name() const { return name_; }
  BaseFilter* filter() const { return filter_; }

 protected:
  CriticalSection* lock_;

 private:
  BaseFilter* filter_;
  std::u16string name_;
  ComPtr<IPin> peer_;   // guarded by lock_
  AM_MEDIA_TYPE type_;  // guarded by lock_
};

// An output pin that offers a list of types and pushes samples downstream.
class BaseOutputPin : public IPin {
 public:
  BaseOutputPin(BaseFilter* filter, CriticalSection* lock, std::u16string name);
  virtual ~BaseOutputPin();
  BaseOutputPin(const BaseOutputPin&) = delete;
  BaseOutputPin& operator=(const BaseOutputPin&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // With a full mt, that type only; with null, each of this pin's types in
  // order, then the receiving pin's proposals. VFW_E_NO_ACCEPTABLE_TYPES when
  // the receiver takes none; VFW_E_NOT_STOPPED while the filter runs.
  HRESULT Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
  HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>* types) override;
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // The types this pin offers, best first.
  virtual std::vector<AM_MEDIA_TYPE> MediaTypes() = 0;
  // S_OK when the pin can produce the type.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt) = 0;
  // Called when a connection was made with mt.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt);

  // On the streaming thread: hands a sample to the peer's Receive
  // (VFW_E_NOT_CONNECTED without a peer) and tells it the stream's end.
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();

  bool IsConnected();
  AM_MEDIA_TYPE connection_type();
  const std::u16string& name() const { return name_; }

 protected:
  CriticalSection* lock_;

 private:
  HRESULT TryConnect(IPin* receive_pin, const AM_MEDIA_TYPE& mt);

  BaseFilter* filter_;
  std::u16string name_;
  ComPtr<IPin> peer_;            // guarded by lock_
  ComPtr<IMemInputPin> input_;   // set while connected; read by the streaming thread
  AM_MEDIA_TYPE type_;           // guarded by lock_
};

}  // namespace plat::media
