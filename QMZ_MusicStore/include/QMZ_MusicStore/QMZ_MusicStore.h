// The music store module as the main program sees it. Only what the main
// program calls is exported; everything else (its copy of the download
// engine among it) stays inside the library.
#pragma once
#include "plat/winuser.h"

#define QMZ_MUSICSTORE_API __attribute__((visibility("default")))

namespace QMZ::MusicStore {

// Where the store's boxes go (its download engine's and its cipher client's):
// owner, text, caption, style -> the button chosen. Null restores the
// default, which writes the box to the log and answers its safe button.
// Thread-safe; boxes come from worker threads too.
using MessageBoxHandler = int (*)(HWND owner, const char* text, const char* caption, UINT style);
QMZ_MUSICSTORE_API void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace QMZ::MusicStore
