// File names made from text that did not come from the file system: titles
// from a CD database, tags, the names of a disc's tracks. One character map
// for the whole suite (ripping, conversion, the shell's helpers), on UTF-8.
//
// Threads: every function may be called from any thread.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace QMZ::Library {

// The longest file or folder name the file systems take, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;

// Maps, in place, the characters a file name must not hold:
//   \ / * ? |   -> _      (mode 1, a path, keeps \ and /)
//   :           -> ;      (mode 1 keeps it)
//   "           -> '
//   < >         -> ( )
// and every control character (below 0x20, and 0x7F) -> _. Characters of
// more than one byte are left as they are (no byte of a UTF-8 sequence is
// an ASCII byte). A text containing "://" is an address and is left alone:
// the answer is 0; otherwise 1 (also for an empty text).
int SanitizeFileName(char* text, int mode);

// One name (a file or a folder, never a path) from outside text:
// prefix + the text made safe + suffix, at most kMaxFileNameBytes bytes.
// The text goes through the map of mode 0 (an address is mapped as well),
// bytes that are not UTF-8 become "_", leading and trailing dots and blanks
// are removed, and it is cut on a character boundary so that the whole
// name fits. A text that ends up empty (".", "..", only blanks) is replaced
// by fallback. prefix and suffix are the caller's own ("01. ", "(128).mp3")
// and are kept whole.
std::string SafeFileName(std::string_view prefix, std::string_view text, std::string_view fallback,
                         std::string_view suffix = {});

}  // namespace QMZ::Library
