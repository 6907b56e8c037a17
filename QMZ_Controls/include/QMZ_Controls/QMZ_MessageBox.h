// The skinned message box. For now it carries the resource string accessor
// that every part of the suite uses for its visible texts.
#pragma once
#include <string>
#include "plat/types.h"

namespace QMZ::Controls {

class QMZ_MessageBox {
 public:
  // The string resource with that id through the resource chain (the
  // loaded language library first). A missing id gives "" and writes
  // "[QuilStudio] Resource string not found : <id>(0x<ID>)" to the debug output.
  static std::string QMZ_GetResString(UINT id);
};

}  // namespace QMZ::Controls
