// Helpers of the header, list view and tree view.
#include "commctl.h"
#include <algorithm>
#include <cstring>
#include "plat/text.h"

namespace plat::win {

// Delivers control notifications to the parent window and copies text into fixed buffers supplied
// by callers.
LRESULT SendNotify(HWND from, UINT code, NMHDR* nm) {
  nm->hwndFrom = from;
  // The step through unsigned keeps an id of -1 as 0xFFFFFFFF instead of sign-extending it to 64
  // bits.
  nm->idFrom = static_cast<UINT_PTR>(static_cast<unsigned>(GetDlgCtrlID(from)));
  nm->code = code;
  HWND parent = GetParent(from);
  if (!parent) return 0;
  return SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm));
}

LRESULT SendSimpleNotify(HWND from, UINT code) {
  NMHDR nm{};
  return SendNotify(from, code, &nm);
}

bool IsClass(HWND w, const char* cls) {
  char buf[64] = {};
  GetClassName(w, buf, sizeof buf);
  return EqualsNoCaseAscii(buf, cls);
}

void CopyText(std::string_view text, char* buf, int max) {
  if (!buf || max <= 0) return;
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(max - 1));
  // With max 3, "aé" (3 bytes) is first cut to 2, inside the é, then moved back to 1.
  n = CharStart(text, n);
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
}

}  // namespace plat::win
