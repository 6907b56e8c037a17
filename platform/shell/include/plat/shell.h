// The desktop shell: opening an address or a document with the desktop's
// handler (the shell's "open" verb).
//
// One back end: xdg-open, or the program named by QMZ_OPEN_COMMAND when that
// is set (tests put a recorder there). The target is passed as the one
// argument of that program, never through a shell.
//
// Threads: any. "Failed" means the opener could not be started, ended with a
// non-zero status, or the target was refused; the error names the opener.
#pragma once
#include <string_view>
#include "plat/result.h"

namespace plat {

// Opens an http:// or https:// address, or an existing file or folder.
// Other targets (other schemes, missing files, text starting with '-' that
// an opener could read as an option) are refused with
// ERROR_INVALID_PARAMETER. Waits up to wait_ms for the opener: one that
// ended with status 0, or is still running then (some hand the address to a
// browser they wait for), counts as success; one still running is reaped in
// the background.
Status ShellOpen(std::string_view target, unsigned wait_ms = 5000);

}  // namespace plat
