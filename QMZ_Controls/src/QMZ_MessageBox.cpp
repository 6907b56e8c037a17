#include "QMZ_Controls/QMZ_MessageBox.h"
#include "plat/debug.h"
#include "plat/resource.h"
#include "plat/text.h"

namespace QMZ::Controls {

std::string QMZ_MessageBox::QMZ_GetResString(UINT id) {
  std::string text;
  HINSTANCE lib = plat::FindResourceHandle(MAKEINTRESOURCE(id), RT_STRING);
  if (!lib || plat::LoadString(lib, id, &text) == 0) {
    plat::OutputDebugString(plat::Format("[QuilStudio] Resource string not found : %u(0x%04X)\n", id, id));
    return std::string();
  }
  return text;
}

}  // namespace QMZ::Controls
