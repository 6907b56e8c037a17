// Internal entry points of the hooks.
#pragma once
#include "plat/winuser.h"

namespace QMZ::Device {

// The lyrics converter in use (the host's, or the lyrics kit's); -1 when
// there is none.
int ConvertLyrics(unsigned char* block, int length, int type, unsigned char* out, int* out_length,
                  const char* model, const char* settings);

class QMZ_TransDialog;

// The transfer dialog without a window (the default runner).
INT_PTR RunTransDialogHeadless(QMZ_TransDialog& dialog);

}  // namespace QMZ::Device
