// The photo and video copier: copies the photos ("PHOTO\ALBUM\*.JPG") and
// videos ("VIDEO\ALBUM\*.BMF") of a camera-capable player into one folder
// per day under two PC folders, optionally moving them, and reports every
// step to a window with WM_COPYDATA records (dwData 0, cbData 528):
// {u32 code, u32 value, char text[520]}, the text holding the file name in
// its first 260 bytes and the destination path in the next 260.
//   5001 a scan starts; 5002 a file's copy starts (value: its number from 1);
//   5003 in move mode, before the source is deleted; 5004 cancel requested;
//   5005 progress of the current file (percent; 100 for an empty file);
//   5006 a file is finished, and once when the copy thread ends.
// Exported by name and by ordinal (1 KVLIB_Hoistpix, 2 KVLIB_CancelUpload,
// 3 KVLIB_StartUpload).
//
// Copies go to a hidden temporary name in the day's folder and are renamed
// into place when complete; an existing PC file is never replaced (the copy
// takes the next free name, "a (2).jpg"). A source that cannot be read is
// skipped (and kept, even in move mode); the copies after it go on.
//
// Threads: scan and cancel run on the caller's thread, the copy on a thread
// of the library, which is joined before the next copy and when the library
// is unloaded. Records are sent (the copy thread waits for the window), so
// the window's thread must not wait for the copy while it handles them.
#pragma once
#include "plat/winuser.h"

extern "C" {
// Scans the player (root "E:\" or "E:") and queues the copies; the number
// of queued files. Counting mode (photo folder exactly ".\") only counts.
// 0 while a copy runs.
int KVLIB_Hoistpix(HWND window, const char* root, const char* photoFolder, const char* videoFolder, int move);
// Starts the copy; a non-null handle, or null while a copy runs.
HANDLE KVLIB_StartUpload();
// Asks the copy to stop: 1 while a copy runs (it sends its closing 5006
// itself); otherwise sends 5006 and answers the window's reply.
int KVLIB_CancelUpload();
}
