// Opening a document or an address with the desktop's handler (the shell's
// "open" verb): the program named by QMZ_OPEN_COMMAND when it is set (tests
// put a recorder there), else xdg-open. The target is passed as the one
// argument of that program, never through a shell. Any thread.
#pragma once
#include <string_view>
#include "plat/result.h"

namespace plat {

// Starts the opener and waits up to wait_ms for it: an opener that ended
// with status 0, or is still running then (some hand the address to a
// browser that they wait for), counts as success; a failure to start, a
// non-zero status or a signal is an error naming the opener. A handler still
// running is reaped in the background.
Status OpenWithDesktop(std::string_view target, unsigned wait_ms = 5000);

}  // namespace plat
