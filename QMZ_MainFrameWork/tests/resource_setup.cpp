// Loads the English language library for the tests (kept apart: the
// resource header and the window header both declare IS_INTRESOURCE).
#include <string>

#include "plat/locations.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace maintest {

std::string LoadEnglishResources() {
  auto eng = plat::LoadResourceLibrary(plat::Join(plat::ProgramFolder(), "QMZ_DllEng"));
  if (!eng) return eng.error().message;
  plat::SetResourceHandle(*eng);
  return "";
}

}  // namespace maintest
