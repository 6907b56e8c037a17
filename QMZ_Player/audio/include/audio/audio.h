// The playback engine's audio library: decoding of files, network streams
// and CD tracks to 44,100 Hz 16-bit stereo, output through the sound device,
// per-channel effects (a parametric equalizer band), spectrum analysis and a
// Windows Media Audio encoder.
//
// Handles are 32-bit and never 0; positions are 64-bit byte counts of
// 16-bit stereo (176,400 bytes a second) unless a stream was made with
// BASS_SAMPLE_FLOAT. Calls that fail return 0 (or -1 where a count is
// returned) and leave the reason for BASS_ErrorGetCode, which is kept per
// thread.
//
// Threads: every call may come from any thread. Syncs (BASS_ChannelSetSync)
// run on the library's own sync thread, never inside a call of the caller
// and never while the library holds a lock, so a sync may call back into
// the library (free its own stream, create the next one).
//
// Output: BASS_Init opens the sound device through SDL audio. Device 0 is
// "no sound" (channels play in real time without a device); device -1 and 1
// are the default device, n > 1 the (n-1)-th device SDL lists. The SDL
// driver is chosen by QMZ_AUDIO_DRIVER or SDL_AUDIODRIVER ("dummy" and
// "disk" need no hardware).
#pragma once
#include <cstdint>

using BASS_BOOL = int;
using BASS_DWORD = std::uint32_t;
using BASS_QWORD = std::uint64_t;
using HSTREAM = BASS_DWORD;
using HCHANNEL = BASS_DWORD;
using HSYNC = BASS_DWORD;
using HFX = BASS_DWORD;
using HWMENCODE = BASS_DWORD;

// The version the engine checks for.
constexpr BASS_DWORD BASSVERSION = 0x00010002;

// Error codes (BASS_ErrorGetCode).
enum : int {
  BASS_OK = 0,
  BASS_ERROR_MEM = 1,        // out of memory
  BASS_ERROR_FILEOPEN = 2,   // the file or address could not be opened
  BASS_ERROR_DRIVER = 3,     // no sound device could be opened
  BASS_ERROR_HANDLE = 4,     // not a valid handle
  BASS_ERROR_FORMAT = 5,     // unsupported sample format
  BASS_ERROR_POSITION = 6,   // position outside the stream
  BASS_ERROR_INIT = 7,       // BASS_Init has not been called
  BASS_ERROR_ALREADY = 8,    // already initialised / already paused
  BASS_ERROR_NOPLAY = 9,     // the channel is not playing
  BASS_ERROR_ILLPARAM = 10,  // an argument is not valid
  BASS_ERROR_ILLTYPE = 11,   // an unknown effect or sync type
  BASS_ERROR_NOTAVAIL = 12,  // not available for this kind of channel
  BASS_ERROR_DECODE = 13,    // the channel is a decoding channel (not playable)
  BASS_ERROR_FILEFORM = 14,  // the file's format is not supported
  BASS_ERROR_CODEC = 15,     // no decoder for the file's audio
  BASS_ERROR_ENDED = 16,     // the channel has ended
  BASS_ERROR_DEVICE = 17,    // no such device
  BASS_ERROR_NOCD = 18,      // no disc in the drive
  BASS_ERROR_CDTRACK = 19,   // no such (audio) track
  BASS_ERROR_CREATE = 20,    // the output file could not be created
  BASS_ERROR_READ = 21,      // the source failed while being read (a CD read error); the channel has ended
  // Windows Media errors.
  BASS_ERROR_WMA = 1001,        // Windows Media support is not available
  BASS_ERROR_WMA_CODEC = 1002,  // the file's Windows Media codec is not available
  BASS_ERROR_WMA_DRM = 1003,    // the file is protected
  BASS_ERROR_UNKNOWN = -1,
};

// Stream flags.
constexpr BASS_DWORD BASS_SAMPLE_FLOAT = 0x100;    // 32-bit float samples
constexpr BASS_DWORD BASS_STREAM_DECODE = 0x200000;  // decode only: BASS_ChannelGetData pulls the PCM

// BASS_ChannelIsActive. Only a network stream waiting for data is stalled.
constexpr BASS_DWORD BASS_ACTIVE_STOPPED = 0;
constexpr BASS_DWORD BASS_ACTIVE_PLAYING = 1;
constexpr BASS_DWORD BASS_ACTIVE_STALLED = 2;
constexpr BASS_DWORD BASS_ACTIVE_PAUSED = 3;

// Sync types. A type ORed with BASS_SYNC_ONETIME is removed after it fired.
constexpr BASS_DWORD BASS_SYNC_END = 2;        // the channel reached its end
constexpr BASS_DWORD BASS_SYNC_SLIDE = 5;      // an attribute slide ended (no slides here: never fires)
constexpr BASS_DWORD BASS_SYNC_CD_ERROR = 1000;  // a CD read failed; data = the track's sector
constexpr BASS_DWORD BASS_SYNC_ONETIME = 0x80000000u;
using SYNCPROC = void(HSYNC handle, BASS_DWORD channel, BASS_DWORD data, void* user);

// BASS_ChannelGetData: a length with this bit set asks for FFT magnitudes.
constexpr BASS_DWORD BASS_DATA_FFT512 = 0x80000000u;   // 256 floats
constexpr BASS_DWORD BASS_DATA_FFT1024 = 0x80000001u;  // 512 floats
constexpr BASS_DWORD BASS_DATA_FFT2048 = 0x80000002u;  // 1,024 floats of 2,048 samples
constexpr BASS_DWORD BASS_DATA_FFT4096 = 0x80000003u;  // 2,048 floats

// Effects.
constexpr BASS_DWORD BASS_FX_PARAMEQ = 7;
struct BASS_FXPARAMEQ {
  float fCenter;     // centre frequency, Hz (80 .. 16,000)
  float fBandwidth;  // bandwidth in semitones (1 .. 36)
  float fGain;       // gain, dB (-15 .. +15)
};

// BASS_GetInfo: the caller sets size (60).
struct BASS_INFO {
  BASS_DWORD size;
  BASS_DWORD flags;
  BASS_DWORD hwsize, hwfree, freesam, free3d;
  BASS_DWORD minrate, maxrate;
  BASS_DWORD eax;
  BASS_DWORD minbuf;     // output buffer, ms
  BASS_DWORD dsver;      // output interface version: 9 with a device, 0 with "no sound"
  BASS_DWORD latency;    // ms
  BASS_DWORD initflags;
  BASS_DWORD speakers;
  BASS_DWORD freq;       // output rate
};
static_assert(sizeof(BASS_INFO) == 60);

// Library.
BASS_DWORD BASS_GetVersion();
int BASS_ErrorGetCode();
BASS_BOOL BASS_Init(int device, BASS_DWORD freq, BASS_DWORD flags, void* win);
BASS_BOOL BASS_GetInfo(BASS_INFO* info);
BASS_BOOL BASS_Free();

// Streams. A file stream needs BASS_Init unless BASS_STREAM_DECODE is set.
// BASS_StreamCreateFile opens every audio file the decoders know except
// Windows Media files, which BASS_WMA_StreamCreateFile opens. from_memory
// is not supported (BASS_ERROR_NOTAVAIL).
HSTREAM BASS_StreamCreateFile(BASS_BOOL from_memory, const void* file, BASS_QWORD offset, BASS_QWORD length,
                              BASS_DWORD flags);
// Network streams: http, https, mms and rtsp addresses.
using DOWNLOADPROC = void(const void* buffer, BASS_DWORD length, void* user);
HSTREAM BASS_StreamCreateURL(const char* url, BASS_DWORD offset, BASS_DWORD flags, DOWNLOADPROC* proc, void* user);
HSTREAM BASS_WMA_StreamCreateFile(BASS_BOOL from_memory, const void* file, BASS_QWORD offset, BASS_QWORD length,
                                  BASS_DWORD flags);
BASS_BOOL BASS_StreamFree(HSTREAM handle);
// Length in bytes; -1 when unknown (a live network stream).
BASS_QWORD BASS_StreamGetLength(HSTREAM handle);

// Channels.
BASS_BOOL BASS_ChannelPlay(BASS_DWORD handle, BASS_BOOL restart);
BASS_BOOL BASS_ChannelPause(BASS_DWORD handle);
BASS_BOOL BASS_ChannelStop(BASS_DWORD handle);
BASS_DWORD BASS_ChannelIsActive(BASS_DWORD handle);
BASS_QWORD BASS_ChannelGetPosition(BASS_DWORD handle);
BASS_BOOL BASS_ChannelSetPosition(BASS_DWORD handle, BASS_QWORD pos);
double BASS_ChannelBytes2Seconds(BASS_DWORD handle, BASS_QWORD pos);
BASS_QWORD BASS_ChannelSeconds2Bytes(BASS_DWORD handle, double seconds);
// freq: -1 keeps it (0 = the stream's own rate; other rates are refused);
// volume 0..100, -1 keeps it; pan -100..100, -101 keeps it.
BASS_BOOL BASS_ChannelSetAttributes(BASS_DWORD handle, int freq, int volume, int pan);
BASS_BOOL BASS_ChannelGetAttributes(BASS_DWORD handle, BASS_DWORD* freq, BASS_DWORD* volume, int* pan);
HSYNC BASS_ChannelSetSync(BASS_DWORD handle, BASS_DWORD type, BASS_QWORD param, SYNCPROC* proc, void* user);
BASS_BOOL BASS_ChannelRemoveSync(BASS_DWORD handle, HSYNC sync);
// PCM (length in bytes; a decoding channel advances, a playing one gives
// the samples played last) or FFT magnitudes (BASS_DATA_FFT*). Returns the
// byte count, -1 on failure: BASS_ERROR_ENDED at the end of a decoding
// channel, BASS_ERROR_READ once a decoding channel has ended because its
// source failed (the data before the failure was handed out first), so a
// reader can tell a source cut short from one that ended.
BASS_DWORD BASS_ChannelGetData(BASS_DWORD handle, void* buffer, BASS_DWORD length);
HFX BASS_ChannelSetFX(BASS_DWORD handle, BASS_DWORD type, int priority);
BASS_BOOL BASS_ChannelRemoveFX(BASS_DWORD handle, HFX fx);
BASS_BOOL BASS_FXSetParameters(HFX fx, const void* params);
BASS_BOOL BASS_FXGetParameters(HFX fx, void* params);

// CD drives (see plat/cd.h for how drives are found).
const char* BASS_CD_GetDriveDescription(BASS_DWORD drive);  // null when there is no such drive
BASS_DWORD BASS_CD_GetDriveLetter(BASS_DWORD drive);        // 0 = A; -1 when no such drive
BASS_DWORD BASS_CD_GetTracks(BASS_DWORD drive);             // -1 without a disc
BASS_DWORD BASS_CD_GetTrackLength(BASS_DWORD drive, BASS_DWORD track);  // bytes; -1 no such audio track
constexpr BASS_DWORD BASS_CD_DOOR_OPEN = 0, BASS_CD_DOOR_CLOSE = 1, BASS_CD_DOOR_LOCK = 2, BASS_CD_DOOR_UNLOCK = 3;
BASS_BOOL BASS_CD_Door(BASS_DWORD drive, BASS_DWORD action);
// track from 0; flags as for files (BASS_STREAM_DECODE).
HSTREAM BASS_CD_StreamCreate(BASS_DWORD drive, BASS_DWORD track, BASS_DWORD flags);

// Windows Media Audio encoder: PCM in (16-bit, or float with
// BASS_SAMPLE_FLOAT), a .wma file out. Tags may be set until the first
// write or BASS_WMA_EncodeSetTag(handle, null, null), which writes the header.
HWMENCODE BASS_WMA_EncodeOpenFile(BASS_DWORD freq, BASS_DWORD chans, BASS_DWORD flags, BASS_DWORD bitrate,
                                  const char* file);
BASS_BOOL BASS_WMA_EncodeSetTag(HWMENCODE handle, const char* tag, const char* text);
BASS_BOOL BASS_WMA_EncodeWrite(HWMENCODE handle, const void* buffer, BASS_DWORD length);
BASS_BOOL BASS_WMA_EncodeClose(HWMENCODE handle);
