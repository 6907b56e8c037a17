// The language library for the tests' expected texts (kept apart from the
// window headers, whose resource macros differ).
#include <string>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "plat/resource.h"

namespace devtest {

bool LoadEnglish() {
  static bool loaded = [] {
    auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    if (!eng) return false;
    plat::SetResourceHandle(*eng);
    return true;
  }();
  return loaded;
}

std::string Res(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

}  // namespace devtest
