// The audio library's core: set-up, output, channels, effects and syncs.
#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "internal.h"

namespace qaudio {
namespace {

// Each thread has its own code, so a failure on one thread can't overwrite what another is about
// to read. Callbacks run on the sync thread and see that thread's code.
thread_local int t_error = BASS_OK;

// Names the channel and the sync by handle, not by pointer, so an event may outlive both.
// SyncThreadMain looks them up again before it calls anything.
struct SyncEvent {
  HSTREAM channel;
  HSYNC sync;
  BASS_DWORD data;
};

// The library's state. Lock order: Lib::m, then a Channel::m, then
// Lib::sync_m; nothing is called back while any of them is held.
struct Lib {
  std::mutex m;  // guards the fields up to the sync ones
  std::unordered_map<HSTREAM, std::shared_ptr<Channel>> channels;
  // Entries here go in the same lib.m section that removes their channel. That is why the effect
  // functions can use channels.at() on an owner without checking for a missing channel.
  std::unordered_map<HFX, HSTREAM> fx_owner;
  std::unordered_map<HSYNC, HSTREAM> sync_owner;
  bool inited = false;
  bool no_sound = false;
  SDL_AudioDeviceID device = 0;
  BASS_INFO info{};

  // Channels, effects and syncs draw from this one counter. It starts at 1 because 0 is the
  // failure value of the functions that return handles.
  std::atomic<BASS_DWORD> next_handle{1};

  std::mutex sync_m;
  std::condition_variable sync_cv;
  std::deque<SyncEvent> sync_queue;
  std::thread sync_thread;
  bool sync_quit = false;
};

// The object is never deleted, so threads still running at process exit don't lose the mutexes and
// maps under their feet.
Lib& L() {
  static Lib* lib = new Lib;  // lives for the whole process
  return *lib;
}

// The returned shared_ptr keeps the channel alive after lib.m is released, even if another thread
// frees the stream meanwhile. Unknown handles give null.
std::shared_ptr<Channel> Find(BASS_DWORD handle) {
  Lib& lib = L();
  std::lock_guard<std::mutex> lock(lib.m);
  auto it = lib.channels.find(handle);
  return it == lib.channels.end() ? nullptr : it->second;
}

// Runs the callbacks one after another in queue order, so a slow callback delays those behind it.
void SyncThreadMain() {
  Lib& lib = L();
  for (;;) {
    SyncEvent ev;
    {
      std::unique_lock<std::mutex> lock(lib.sync_m);
      lib.sync_cv.wait(lock, [&] { return lib.sync_quit || !lib.sync_queue.empty(); });
      // The wait also ends on sync_quit, but the thread leaves only with an empty queue: events
      // already queued are still handled.
      if (lib.sync_queue.empty()) return;
      ev = lib.sync_queue.front();
      lib.sync_queue.pop_front();
    }
    SYNCPROC* proc = nullptr;
    void* user = nullptr;
    if (auto ch = Find(ev.channel)) {
      std::lock_guard<std::mutex> lock(ch->m);
      // The channel or the sync may have been removed since the event was queued; then proc stays
      // null and the event is dropped. A one-time sync is erased before its call, so a second
      // queued event for it finds nothing.
      auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const Sync& s) { return s.handle == ev.sync; });
      if (it != ch->syncs.end()) {
        proc = it->proc;
        user = it->user;
        if (it->onetime) ch->syncs.erase(it);
      }
    }
    // Called with no lock held, so the callback may itself call functions that take lib.m or the
    // channel's mutex.
    if (proc) proc(ev.sync, ev.channel, ev.data, user);
  }
}

// Called for each new stream; the joinable test under sync_m makes sure that only the first call
// starts a thread.
void StartSyncThread() {
  Lib& lib = L();
  std::lock_guard<std::mutex> lock(lib.sync_m);
  if (lib.sync_thread.joinable()) return;
  lib.sync_quit = false;
  lib.sync_thread = std::thread(SyncThreadMain);
}

// Pulls up to `frames` frames of a playback channel from its ring, with
// effects and history; returns the count. Call with ch.m held.
long PullPlayback(Channel& ch, float* out, long frames) {
  // Taking no more than the ring holds keeps FrameRing::Read within its precondition. A short
  // count is normal and is left to the caller.
  long n = std::min(frames, ch.ring.size());
  if (n > 0) {
    ch.ring.Read(out, n);
    ch.ApplyFx(out, n);
    ch.PushHistory(out, n);
    // The position follows the frames taken from the ring, not those decoded: the feeder may be up
    // to 32,768 frames ahead. The notify then wakes it to refill the space.
    ch.pos += n;
    ch.cv.notify_all();
  }
  return n;
}

// Runs on SDL's audio thread. The buffer is cleared first because channels are added into it, and
// whatever no channel fills must be silence.
void Mix(float* out, int frames) {
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  // Holding references lets lib.m go before the mixing starts. A channel freed in between stays
  // valid here and is skipped through its quit flag.
  std::vector<std::shared_ptr<Channel>> live;
  {
    Lib& lib = L();
    std::lock_guard<std::mutex> lock(lib.m);
    for (auto& [h, ch] : lib.channels)
      if (!ch->decode) live.push_back(ch);
  }
  std::vector<float> tmp(static_cast<size_t>(frames) * 2);
  for (auto& ch : live) {
    std::lock_guard<std::mutex> lock(ch->m);
    if (ch->quit || (ch->state != BASS_ACTIVE_PLAYING && ch->state != BASS_ACTIVE_STALLED)) continue;
    long n = PullPlayback(*ch, tmp.data(), frames);
    const float vol = static_cast<float>(ch->volume) / 100.0f;
    // Pan only lowers the opposite side and never raises one. Volume 80 with pan 50 gives left 0.8
    // * 0.5 = 0.4 and right 0.8 * min(1, 1.5) = 0.8.
    const float gl = vol * std::min(1.0f, 1.0f - static_cast<float>(ch->pan) / 100.0f);
    const float gr = vol * std::min(1.0f, 1.0f + static_cast<float>(ch->pan) / 100.0f);
    for (long i = 0; i < n; ++i) {
      out[2 * i] += tmp[2 * i] * gl;
      out[2 * i + 1] += tmp[2 * i + 1] * gr;
    }
    // An empty ring alone may just mean a slow decoder, so the end also needs src_eof. A pending
    // seek holds the end back, since it may bring new data.
    if (ch->ring.size() == 0 && ch->src_eof && ch->seek_target < 0) {
      ch->state = BASS_ACTIVE_STOPPED;
      // The ended flag keeps the end from being reported twice; a successful seek clears it. The
      // error sync is queued before the end sync, so callbacks see them in that order.
      if (!ch->ended) {
        ch->ended = true;
        if (ch->src_error) QueueSyncs(*ch, BASS_SYNC_CD_ERROR, ch->src->ErrorData());
        QueueSyncs(*ch, BASS_SYNC_END, 0);
      }
    } else {
      // Only a network stream waits for data: a local source that falls
      // behind for a moment (after a start or a seek, or on a loaded
      // machine) is still playing, as callers that read the state expect.
      ch->state = n < frames && ch->src->IsNetwork() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    }
  }
  // Several channels at full level can add up to more than 1.0, so the sum is limited after the
  // last one is in.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// SDL gives the length in bytes, and a stereo float frame takes 8: 8,192 bytes are 1,024 frames.
void SdlCallback(void*, Uint8* stream, int len) {
  Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// The decoder thread of a playback channel: keeps its ring filled and
// carries out seeks.
void FeederMain(std::shared_ptr<Channel> chp) {
  // The thread's own shared_ptr keeps the channel alive while it runs. Between unlock and lock
  // below only the source and buf may be touched, as ch.m guards the other changing fields.
  Channel& ch = *chp;
  constexpr long kChunk = 4096;
  std::vector<float> buf(kChunk * 2);
  std::unique_lock<std::mutex> lock(ch.m);
  while (!ch.quit) {
    if (ch.seek_target >= 0) {
      // Target and request number are copied together, because a newer seek may replace both while
      // the source works without the lock.
      std::int64_t target = ch.seek_target;
      std::uint64_t request = ch.seek_request;
      lock.unlock();
      bool ok = ch.src->Seek(target);
      lock.lock();
      // After a failed seek the buffered frames and the position stay as they were, and the result
      // reaches the waiting caller through seek_ok.
      if (ok) {
        ch.ring.clear();
        ch.pos = target;
        ch.src_eof = false;
        ch.src_error = false;
        ch.ended = false;
      }
      ch.seek_ok = ok;
      ch.seek_done = request;
      // If a newer request came in during the seek, its target stays set and the loop carries it
      // out next.
      if (ch.seek_request == request) ch.seek_target = -1;
      ch.cv.notify_all();
      continue;
    }
    // Sleeps until a whole chunk fits or, after the end, until a seek or quit arrives.
    // PullPlayback, SeekChannel and StopFeeder notify cv for this.
    if (ch.src_eof || ch.ring.space() < kChunk) {
      ch.cv.wait(lock);
      continue;
    }
    // Decoding may block, so it runs unlocked to let Mix go on draining the ring. The space
    // checked above can't shrink meanwhile, as only this thread writes to the ring.
    lock.unlock();
    long n = ch.src->Read(buf.data(), kChunk);
    lock.lock();
    if (ch.seek_target >= 0) continue;  // a seek came in meanwhile: the data is stale
    if (n > 0) {
      ch.ring.Write(buf.data(), n);
    } else {
      ch.src_eof = true;
      ch.src_error = n < 0;
    }
  }
}

// Moves a channel to a frame. Call without ch.m held.
bool SeekChannel(Channel& ch, std::int64_t frame) {
  std::unique_lock<std::mutex> lock(ch.m);
  // A decoding channel has no feeder, so the seek runs on the calling thread. Holding ch.m keeps
  // BASS_ChannelGetData from reading the source at the same time.
  if (ch.decode) {
    if (!ch.src->Seek(frame)) return false;
    ch.pos = frame;
    ch.ended = false;
    ch.read_failed = false;
    ch.src_eof = false;
    ch.src_error = false;
    return true;
  }
  // Playback channels leave the seek to the feeder, the thread that uses the source, and wait for
  // its answer. The number tells this request from later ones.
  std::uint64_t request = ++ch.seek_request;
  ch.seek_target = frame;
  ch.cv.notify_all();
  bool done = ch.cv.wait_for(lock, std::chrono::seconds(20), [&] { return ch.seek_done >= request || ch.quit; });
  // If the feeder skipped request 5 for a newer request 6, the caller of 5 wakes with seek_done at
  // 6 and gets false. A timeout or a channel being freed gives false too.
  return done && ch.seek_done == request && ch.seek_ok;
}

// Call without ch.m held, because the feeder needs it to finish. The join must come before the
// last reference goes: destroying a std::thread that is still joinable ends the process.
void StopFeeder(Channel& ch) {
  {
    std::lock_guard<std::mutex> lock(ch.m);
    ch.quit = true;
    ch.state = BASS_ACTIVE_STOPPED;
    ch.cv.notify_all();
  }
  // The feeder may be blocked inside Read or Seek, where it can't see quit. This makes the source
  // give up, so that the join doesn't wait for data.
  ch.src->Interrupt();
  if (ch.feeder.joinable()) ch.feeder.join();
}

// Two samples of 4 bytes as float or 2 bytes as 16-bit. Byte positions and lengths in the public
// functions are in this unit.
int BytesPerFrame(const Channel& ch) { return ch.float_out ? 8 : 4; }

}  // namespace

void SetError(int code) { t_error = code; }

BASS_DWORD NewHandle() { return L().next_handle.fetch_add(1); }

// Doesn't check for room: frames must not exceed space(), or unread frames are overwritten and
// count_ passes the capacity.
void FrameRing::Write(const float* in, long frames) {
  for (long i = 0; i < frames; ++i) {
    buf_[static_cast<size_t>(wr_) * 2] = in[2 * i];
    buf_[static_cast<size_t>(wr_) * 2 + 1] = in[2 * i + 1];
    wr_ = wr_ + 1 == cap_ ? 0 : wr_ + 1;
  }
  count_ += frames;
}

// Copies in two parts when the data wraps. With capacity 32,768, rd_ at 32,000 and 1,000 frames,
// 768 come from the end, 232 from the start, and rd_ becomes 232. frames must not exceed size().
void FrameRing::Read(float* out, long frames) {
  long first = std::min(frames, cap_ - rd_);
  std::memcpy(out, &buf_[static_cast<size_t>(rd_) * 2], sizeof(float) * 2 * static_cast<size_t>(first));
  if (frames > first) std::memcpy(out + 2 * first, buf_.data(), sizeof(float) * 2 * static_cast<size_t>(frames - first));
  rd_ = (rd_ + frames) % cap_;
  count_ -= frames;
}

void Channel::PushHistory(const float* lr, long frames) {
  for (long i = 0; i < frames; ++i) {
    history[static_cast<size_t>(history_pos)] = 0.5f * (lr[2 * i] + lr[2 * i + 1]);
    // The mask replaces a modulo and needs kHistory to be a power of two: 8,191 + 1 wraps to 0.
    history_pos = (history_pos + 1) & (kHistory - 1);
  }
}

// Works in place, in list order, so the highest priority comes first. At most 32 bands are run;
// those of lowest priority beyond that have no effect.
void Channel::ApplyFx(float* lr, long frames) {
  if (fx.empty()) return;
  PeakingBand* bands[32];
  int n = 0;
  for (auto& f : fx)
    if (n < 32) bands[n++] = &f->band;
  ProcessBands(bands, n, lr, frames);
}

void QueueSyncs(Channel& ch, BASS_DWORD type, BASS_DWORD data) {
  Lib& lib = L();
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(lib.sync_m);
    for (const Sync& s : ch.syncs)
      if (s.type == type) {
        lib.sync_queue.push_back(SyncEvent{ch.handle, s.handle, data});
        any = true;
      }
  }
  if (any) lib.sync_cv.notify_all();
}

bool PlaybackReady() {
  Lib& lib = L();
  std::lock_guard<std::mutex> lock(lib.m);
  return lib.inited;
}

HSTREAM AddStream(std::unique_ptr<Source> src, BASS_DWORD flags) {
  Lib& lib = L();
  auto ch = std::make_shared<Channel>();
  ch->decode = (flags & BASS_STREAM_DECODE) != 0;
  ch->float_out = (flags & BASS_SAMPLE_FLOAT) != 0;
  // Must be read before the move below empties src. Later code reads the length without a lock, as
  // it doesn't change after this.
  ch->length = src->LengthFrames();
  ch->src = std::move(src);
  ch->handle = NewHandle();
  // A decoding channel counts as active until its end.
  ch->state = ch->decode ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
  StartSyncThread();
  {
    std::lock_guard<std::mutex> lock(lib.m);
    // Checked in the same lock section as the insertion, so BASS_Free can't slip in between and
    // leave a playback channel without an output.
    if (!ch->decode && !lib.inited) return Fail(BASS_ERROR_INIT, HSTREAM{0});
    lib.channels[ch->handle] = ch;
  }
  if (!ch->decode) ch->feeder = std::thread(FeederMain, ch);
  SetError(BASS_OK);
  return ch->handle;
}

}  // namespace qaudio

using namespace qaudio;

BASS_DWORD BASS_GetVersion() { return BASSVERSION; }

// Reading the code doesn't clear it; it stays until the next call on this thread sets one.
int BASS_ErrorGetCode() { return t_error; }

// Device -1 and 1 open SDL's default output, and 2 opens the SDL device with index 1. A freq of 0
// accepts the fixed rate of 44,100 Hz.
BASS_BOOL BASS_Init(int device, BASS_DWORD freq, BASS_DWORD, void*) {
  Lib& lib = L();
  SDL_AudioDeviceID opened = 0;
  {
    std::lock_guard<std::mutex> lock(lib.m);
    if (lib.inited) return Fail(BASS_ERROR_ALREADY, 0);
    if (device < -1) return Fail(BASS_ERROR_DEVICE, 0);
    if (freq != 0 && freq != static_cast<BASS_DWORD>(kRate)) return Fail(BASS_ERROR_FORMAT, 0);
    // Device 0 plays without sound through SDL's silent driver, in real time.
    const char* driver = std::getenv("QMZ_AUDIO_DRIVER");
    if (device == 0) driver = "dummy";
    // An empty setting counts as none, which leaves the choice of driver to SDL.
    if (driver && !*driver) driver = nullptr;
    if (SDL_AudioInit(driver) != 0) return Fail(BASS_ERROR_DRIVER, 0);
    const char* name = nullptr;
    if (device > 1) {
      int count = SDL_GetNumAudioDevices(0);
      if (device - 1 >= count) {
        SDL_AudioQuit();
        return Fail(BASS_ERROR_DEVICE, 0);
      }
      name = SDL_GetAudioDeviceName(device - 1, 0);
    }
    SDL_AudioSpec want{}, have{};
    // The open call allows no changes to this format, so SDL converts for the hardware and Mix can
    // count on stereo floats at kRate.
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    // The device starts paused: its callback does not run yet.
    lib.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (lib.device == 0) {
      SDL_AudioQuit();
      return Fail(BASS_ERROR_DRIVER, 0);
    }
    lib.inited = true;
    lib.no_sound = device == 0;
    lib.info = BASS_INFO{};
    lib.info.size = sizeof(BASS_INFO);
    lib.info.minrate = lib.info.maxrate = lib.info.freq = kRate;
    // One buffer in milliseconds, rounded down: 1,024 samples give 1,024,000 / 44,100 = 23.
    lib.info.minbuf = lib.info.latency = static_cast<BASS_DWORD>(1000 * have.samples / kRate);
    lib.info.dsver = lib.no_sound ? 0 : 9;
    lib.info.speakers = 2;
    opened = lib.device;
  }
  // Outside the library's lock: the callback takes it while SDL holds the device's.
  SDL_PauseAudioDevice(opened, 0);
  SetError(BASS_OK);
  return 1;
}

// The caller must set info->size before the call; a size smaller than the structure is refused, so
// nothing is written past a shorter one.
BASS_BOOL BASS_GetInfo(BASS_INFO* info) {
  Lib& lib = L();
  std::lock_guard<std::mutex> lock(lib.m);
  if (!lib.inited) return Fail(BASS_ERROR_INIT, 0);
  if (!info || info->size < sizeof(BASS_INFO)) return Fail(BASS_ERROR_ILLPARAM, 0);
  *info = lib.info;
  SetError(BASS_OK);
  return 1;
}

BASS_BOOL BASS_Free() {
  Lib& lib = L();
  std::vector<std::shared_ptr<Channel>> gone;
  SDL_AudioDeviceID device = 0;
  {
    std::lock_guard<std::mutex> lock(lib.m);
    if (!lib.inited) return Fail(BASS_ERROR_INIT, 0);
    // Playback channels go with the output; decoding channels stay usable.
    for (auto it = lib.channels.begin(); it != lib.channels.end();) {
      if (!it->second->decode) {
        gone.push_back(it->second);
        for (auto f = lib.fx_owner.begin(); f != lib.fx_owner.end();) f = f->second == it->first ? lib.fx_owner.erase(f) : std::next(f);
        for (auto s = lib.sync_owner.begin(); s != lib.sync_owner.end();) s = s->second == it->first ? lib.sync_owner.erase(s) : std::next(s);
        it = lib.channels.erase(it);
      } else {
        ++it;
      }
    }
    // The device is closed only after the lock is released: closing waits for the callback, and
    // the callback takes lib.m in Mix. With inited false, AddStream already refuses new playback
    // channels.
    device = lib.device;
    lib.device = 0;
    lib.inited = false;
  }
  SDL_CloseAudioDevice(device);  // waits for a running callback
  SDL_AudioQuit();
  for (auto& ch : gone) StopFeeder(*ch);
  SetError(BASS_OK);
  return 1;
}

// The handle leaves the maps first, so new calls with it fail at once. Stopping the feeder follows
// outside lib.m, since the join may take a while and would hold up other channels.
BASS_BOOL BASS_StreamFree(HSTREAM handle) {
  Lib& lib = L();
  std::shared_ptr<Channel> ch;
  {
    std::lock_guard<std::mutex> lock(lib.m);
    auto it = lib.channels.find(handle);
    if (it == lib.channels.end()) return Fail(BASS_ERROR_HANDLE, 0);
    ch = it->second;
    lib.channels.erase(it);
    for (auto f = lib.fx_owner.begin(); f != lib.fx_owner.end();) f = f->second == handle ? lib.fx_owner.erase(f) : std::next(f);
    for (auto s = lib.sync_owner.begin(); s != lib.sync_owner.end();) s = s->second == handle ? lib.sync_owner.erase(s) : std::next(s);
  }
  StopFeeder(*ch);
  SetError(BASS_OK);
  return 1;
}

BASS_QWORD BASS_StreamGetLength(HSTREAM handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, static_cast<BASS_QWORD>(-1));
  if (ch->length < 0) return Fail(BASS_ERROR_NOTAVAIL, static_cast<BASS_QWORD>(-1));
  SetError(BASS_OK);
  // The length depends on the sample format: one second is 176,400 bytes in 16-bit and 352,800 in
  // float.
  return static_cast<BASS_QWORD>(ch->length) * static_cast<BASS_QWORD>(BytesPerFrame(*ch));
}

BASS_BOOL BASS_ChannelPlay(BASS_DWORD handle, BASS_BOOL restart) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->decode) return Fail(BASS_ERROR_DECODE, 0);
  if (!PlaybackReady()) return Fail(BASS_ERROR_INIT, 0);
  if (restart) {
    bool at_start;
    {
      std::lock_guard<std::mutex> lock(ch->m);
      // A stream still at its start needs no seek, which also spares sources that can't seek at
      // all.
      at_start = ch->pos == 0;
    }
    // A live network stream cannot go back: it plays on from where it is.
    if (!at_start && !SeekChannel(*ch, 0) && !ch->src->IsNetwork()) return Fail(BASS_ERROR_POSITION, 0);
  }
  std::lock_guard<std::mutex> lock(ch->m);
  // Without a restart, play goes on from the current position. On a channel at its end, the next
  // Mix sets it back to stopped and reports no second end.
  ch->state = BASS_ACTIVE_PLAYING;
  SetError(BASS_OK);
  return 1;
}

BASS_BOOL BASS_ChannelPause(BASS_DWORD handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if (ch->decode) return Fail(BASS_ERROR_DECODE, 0);
  std::lock_guard<std::mutex> lock(ch->m);
  if (ch->state == BASS_ACTIVE_PAUSED) return Fail(BASS_ERROR_ALREADY, 0);
  if (ch->state == BASS_ACTIVE_STOPPED) return Fail(BASS_ERROR_NOPLAY, 0);
  // Mix skips paused channels, so position and buffered frames stay put until the next play.
  ch->state = BASS_ACTIVE_PAUSED;
  SetError(BASS_OK);
  return 1;
}

BASS_BOOL BASS_ChannelStop(BASS_DWORD handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::mutex> lock(ch->m);
  ch->state = BASS_ACTIVE_STOPPED;
  SetError(BASS_OK);
  return 1;
}

BASS_DWORD BASS_ChannelIsActive(BASS_DWORD handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
  std::lock_guard<std::mutex> lock(ch->m);
  SetError(BASS_OK);
  // The end of a decoding channel is kept in ended, while its state stays at playing; both are
  // needed for the answer.
  if (ch->decode) return ch->ended ? BASS_ACTIVE_STOPPED : ch->state;
  return ch->state;
}

BASS_QWORD BASS_ChannelGetPosition(BASS_DWORD handle) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, static_cast<BASS_QWORD>(-1));
  std::lock_guard<std::mutex> lock(ch->m);
  SetError(BASS_OK);
  return static_cast<BASS_QWORD>(ch->pos) * static_cast<BASS_QWORD>(BytesPerFrame(*ch));
}

BASS_BOOL BASS_ChannelSetPosition(BASS_DWORD handle, BASS_QWORD pos) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  // Rounds down to a whole frame: byte 1,002 of a 16-bit channel is frame 250. With an unknown
  // length only the source can tell whether the frame exists.
  auto frame = static_cast<std::int64_t>(pos / static_cast<BASS_QWORD>(BytesPerFrame(*ch)));
  if (frame < 0 || (ch->length >= 0 && frame > ch->length)) return Fail(BASS_ERROR_POSITION, 0);
  if (!SeekChannel(*ch, frame)) return Fail(BASS_ERROR_POSITION, 0);
  SetError(BASS_OK);
  return 1;
}

double BASS_ChannelBytes2Seconds(BASS_DWORD handle, BASS_QWORD pos) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, -1.0);
  SetError(BASS_OK);
  return static_cast<double>(pos / static_cast<BASS_QWORD>(BytesPerFrame(*ch))) / kRate;
}

BASS_QWORD BASS_ChannelSeconds2Bytes(BASS_DWORD handle, double seconds) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, static_cast<BASS_QWORD>(-1));
  if (seconds < 0) return Fail(BASS_ERROR_ILLPARAM, static_cast<BASS_QWORD>(-1));
  SetError(BASS_OK);
  // Cut to whole frames before the multiplication, so the result always falls on a frame boundary:
  // 0.5 seconds in 16-bit is 22,050 frames or 88,200 bytes.
  return static_cast<BASS_QWORD>(seconds * kRate) * static_cast<BASS_QWORD>(BytesPerFrame(*ch));
}

BASS_BOOL BASS_ChannelSetAttributes(BASS_DWORD handle, int freq, int volume, int pan) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  if ((freq != -1 && freq != 0 && freq != kRate) || volume < -1 || volume > 100 || pan < -101 || pan > 100)
    return Fail(BASS_ERROR_ILLPARAM, 0);
  std::lock_guard<std::mutex> lock(ch->m);
  // -1 leaves the volume as it is. Pan uses -101 for that, because -1 is a valid pan. The rate is
  // only checked, not stored.
  if (volume != -1) ch->volume = volume;
  if (pan != -101) ch->pan = pan;
  SetError(BASS_OK);
  return 1;
}

BASS_BOOL BASS_ChannelGetAttributes(BASS_DWORD handle, BASS_DWORD* freq, BASS_DWORD* volume, int* pan) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::mutex> lock(ch->m);
  if (freq) *freq = kRate;
  if (volume) *volume = static_cast<BASS_DWORD>(ch->volume);
  if (pan) *pan = ch->pan;
  SetError(BASS_OK);
  return 1;
}

HSYNC BASS_ChannelSetSync(BASS_DWORD handle, BASS_DWORD type, BASS_QWORD, SYNCPROC* proc, void* user) {
  Lib& lib = L();
  // Stored without the one-time flag, since QueueSyncs compares types for equality.
  const BASS_DWORD kind = type & ~BASS_SYNC_ONETIME;
  if (!proc) return Fail(BASS_ERROR_ILLPARAM, HSYNC{0});
  if (kind != BASS_SYNC_END && kind != BASS_SYNC_SLIDE && kind != BASS_SYNC_CD_ERROR) return Fail(BASS_ERROR_ILLTYPE, HSYNC{0});
  std::lock_guard<std::mutex> lock(lib.m);
  auto it = lib.channels.find(handle);
  if (it == lib.channels.end()) return Fail(BASS_ERROR_HANDLE, HSYNC{0});
  HSYNC sync = NewHandle();
  {
    std::lock_guard<std::mutex> chlock(it->second->m);
    it->second->syncs.push_back(Sync{sync, kind, (type & BASS_SYNC_ONETIME) != 0, proc, user});
  }
  lib.sync_owner[sync] = handle;
  SetError(BASS_OK);
  return sync;
}

BASS_BOOL BASS_ChannelRemoveSync(BASS_DWORD handle, HSYNC sync) {
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, 0);
  std::lock_guard<std::mutex> lock(ch->m);
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const Sync& s) { return s.handle == sync; });
  if (it == ch->syncs.end()) return Fail(BASS_ERROR_HANDLE, 0);
  // Events already queued for this sync find it gone and are dropped. A callback that the sync
  // thread has already looked up may still run after this returns.
  ch->syncs.erase(it);
  SetError(BASS_OK);
  return 1;
}

BASS_DWORD BASS_ChannelGetData(BASS_DWORD handle, void* buffer, BASS_DWORD length) {
  constexpr BASS_DWORD kFail = static_cast<BASS_DWORD>(-1);
  auto ch = Find(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE, kFail);
  if (!buffer) return Fail(BASS_ERROR_ILLPARAM, kFail);
  std::lock_guard<std::mutex> lock(ch->m);
  // With the top bit set, length selects an FFT size instead of a byte count: kinds 0 to 3 give
  // 512 to 4,096 samples. The buffer must hold half that many floats, so kind 1 writes 2,048
  // bytes.
  if (length & 0x80000000u) {
    const BASS_DWORD kind = length & 0x7FFFFFFFu;
    if (kind > 3) return Fail(BASS_ERROR_ILLPARAM, kFail);
    const int n = 512 << kind;
    std::vector<float> mono(static_cast<size_t>(n));
    // Takes the newest n samples, oldest first. The mask also wraps negative indexes: with
    // history_pos 100 and n 512 the first index is -412, which becomes 7,780.
    for (int i = 0; i < n; ++i)
      mono[static_cast<size_t>(i)] = ch->history[static_cast<size_t>((ch->history_pos - n + i) & (Channel::kHistory - 1))];
    FftMagnitudes(mono.data(), n, static_cast<float*>(buffer));
    SetError(BASS_OK);
    return static_cast<BASS_DWORD>(n / 2 * sizeof(float));
  }
  const int bpf = BytesPerFrame(*ch);
  long frames = static_cast<long>(length / static_cast<BASS_DWORD>(bpf));
  if (frames <= 0) {
    SetError(BASS_OK);
    return 0;
  }
  // Float frames go straight into the caller's buffer; 16-bit ones through
  // the channel's scratch buffer.
  std::vector<float>& scratch = ch->scratch;
  float* pcm;
  if (ch->float_out) {
    pcm = static_cast<float*>(buffer);
  } else {
    // Grows when needed and is kept between calls, so repeated reads of the same size allocate
    // only once.
    if (scratch.size() < static_cast<size_t>(frames) * 2) scratch.resize(static_cast<size_t>(frames) * 2);
    pcm = scratch.data();
  }
  long got = 0;
  if (ch->decode) {
    const int end_code = ch->read_failed ? BASS_ERROR_READ : BASS_ERROR_ENDED;
    if (ch->ended || ch->state == BASS_ACTIVE_STOPPED) return Fail(end_code, kFail);
    // A source may return fewer frames than asked without being at its end, so reading goes on
    // until the request is filled or Read gives 0 or less.
    while (got < frames) {
      long n = ch->src->Read(pcm + 2 * got, frames - got);
      if (n <= 0) {
        ch->ended = true;
        if (n < 0) {
          ch->read_failed = true;
          QueueSyncs(*ch, BASS_SYNC_CD_ERROR, ch->src->ErrorData());
        }
        QueueSyncs(*ch, BASS_SYNC_END, 0);
        break;
      }
      got += n;
    }
    // Frames read before the end or an error are still delivered; it is the next call that fails.
    if (got == 0) return Fail(ch->read_failed ? BASS_ERROR_READ : BASS_ERROR_ENDED, kFail);
    ch->ApplyFx(pcm, got);
    ch->PushHistory(pcm, got);
    ch->pos += got;
  } else {
    // A playing channel gives the frames it played last (mono history, both sides).
    got = std::min<long>(frames, Channel::kHistory);
    for (long i = 0; i < got; ++i) {
      float v = ch->history[static_cast<size_t>((ch->history_pos - got + i) & (Channel::kHistory - 1))];
      pcm[2 * i] = pcm[2 * i + 1] = v;
    }
  }
  if (!ch->float_out) {
    auto* out = static_cast<std::int16_t*>(buffer);
    for (long i = 0; i < got * 2; ++i) {
      // The cast cuts toward zero, so half a step is added away from zero to round: 0.5 becomes
      // 16,384 and -0.5 becomes -16,384. The clamp keeps the result within 16 bits.
      const float v = std::clamp(pcm[i], -1.0f, 1.0f) * 32767.0f;
      out[i] = static_cast<std::int16_t>(v + (v >= 0.0f ? 0.5f : -0.5f));
    }
  }
  SetError(BASS_OK);
  return static_cast<BASS_DWORD>(got * bpf);
}

HFX BASS_ChannelSetFX(BASS_DWORD handle, BASS_DWORD type, int priority) {
  Lib& lib = L();
  if (type != BASS_FX_PARAMEQ) return Fail(BASS_ERROR_ILLTYPE, HFX{0});
  std::lock_guard<std::mutex> lock(lib.m);
  auto it = lib.channels.find(handle);
  if (it == lib.channels.end()) return Fail(BASS_ERROR_HANDLE, HFX{0});
  Channel& ch = *it->second;
  auto fx = std::make_unique<Fx>();
  fx->handle = NewHandle();
  fx->priority = priority;
  // Copied out now because fx is empty once it has been moved into the list.
  HFX h = fx->handle;
  {
    std::lock_guard<std::mutex> chlock(ch.m);
    // Higher priority runs first; equal priorities in the order they were set.
    auto pos = std::find_if(ch.fx.begin(), ch.fx.end(), [&](const auto& f) { return f->priority < priority; });
    ch.fx.insert(pos, std::move(fx));
  }
  lib.fx_owner[h] = handle;
  SetError(BASS_OK);
  return h;
}

BASS_BOOL BASS_ChannelRemoveFX(BASS_DWORD handle, HFX fx) {
  Lib& lib = L();
  std::lock_guard<std::mutex> lock(lib.m);
  auto owner = lib.fx_owner.find(fx);
  // An effect can only be removed through the channel it was set on; another channel's handle
  // fails even if it is valid.
  if (owner == lib.fx_owner.end() || owner->second != handle) return Fail(BASS_ERROR_HANDLE, 0);
  Channel& ch = *lib.channels.at(handle);
  {
    std::lock_guard<std::mutex> chlock(ch.m);
    ch.fx.erase(std::remove_if(ch.fx.begin(), ch.fx.end(), [&](const auto& f) { return f->handle == fx; }), ch.fx.end());
  }
  lib.fx_owner.erase(owner);
  SetError(BASS_OK);
  return 1;
}

namespace {
// Finds the band of an effect and runs fn on it with lib.m and ch.m held, so parameters never
// change in the middle of ApplyFx. fn must not call anything that takes either lock.
template <typename Fn>
BASS_BOOL WithFx(HFX fx, Fn fn) {
  Lib& lib = L();
  std::lock_guard<std::mutex> lock(lib.m);
  auto owner = lib.fx_owner.find(fx);
  if (owner == lib.fx_owner.end()) return Fail(BASS_ERROR_HANDLE, 0);
  Channel& ch = *lib.channels.at(owner->second);
  std::lock_guard<std::mutex> chlock(ch.m);
  for (auto& f : ch.fx)
    if (f->handle == fx) return fn(f->band);
  return Fail(BASS_ERROR_HANDLE, 0);
}
}  // namespace

BASS_BOOL BASS_FXSetParameters(HFX fx, const void* params) {
  if (!params) return Fail(BASS_ERROR_ILLPARAM, 0);
  const auto* p = static_cast<const BASS_FXPARAMEQ*>(params);
  // Written as negated ranges so that NaN is refused too: its comparisons are all false, which a
  // plain test for too small or too large would let through.
  if (!(p->fCenter >= 80.0f && p->fCenter <= 16000.0f) || !(p->fBandwidth >= 1.0f && p->fBandwidth <= 36.0f) ||
      !(p->fGain >= -15.0f && p->fGain <= 15.0f))
    return Fail(BASS_ERROR_ILLPARAM, 0);
  return WithFx(fx, [&](PeakingBand& band) {
    band.Set(p->fCenter, p->fBandwidth, p->fGain, kRate);
    SetError(BASS_OK);
    return 1;
  });
}

BASS_BOOL BASS_FXGetParameters(HFX fx, void* params) {
  if (!params) return Fail(BASS_ERROR_ILLPARAM, 0);
  auto* p = static_cast<BASS_FXPARAMEQ*>(params);
  // The caller's structure is filled only when the effect is found; on failure it stays untouched.
  return WithFx(fx, [&](PeakingBand& band) {
    p->fCenter = band.center();
    p->fBandwidth = band.bandwidth();
    p->fGain = band.gain();
    SetError(BASS_OK);
    return 1;
  });
}
