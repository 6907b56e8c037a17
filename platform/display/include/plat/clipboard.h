// The picture clipboard: one picture that one part of the suite puts and
// another takes.
//
// Back ends: the picture is kept in this process's memory on every display
// back end (the headless one, and SDL, whose clipboard carries only text).
// Handing it to other programs through the desktop's selection is not done
// yet; nothing in the suite asks for it.
// Thread-safe.
#pragma once
#include "plat/gdi_types.h"

namespace plat::display {

// Keeps a copy of the bitmap (24 or 32 bits a pixel) as the clipboard's
// picture, replacing what was there. False for a bitmap it cannot read.
bool SetClipboardPicture(HBITMAP bitmap);
// A new 32-bit copy of the clipboard's picture (the caller deletes it), or
// null when it holds none.
HBITMAP GetClipboardPicture();
void EmptyClipboardPicture();

}  // namespace plat::display
