// Temporary until CMenu exists.
#include "plat/fw/msgmap.h"
namespace fw {
CMenu* MenuOf(HMENU) { return nullptr; }
bool MenuDrawItem(DRAWITEMSTRUCT*) { return false; }
bool MenuMeasureItem(MEASUREITEMSTRUCT*) { return false; }
}  // namespace fw
