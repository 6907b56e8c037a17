/*
 * Each getter picks one module through ModuleFor and loads from that module alone, so an id
 * missing from a loaded skin fails without falling back to the resource chain. The loader owns one
 * reference to its skin module: LoadSkin or a copy takes it, and assignment, a later LoadSkin or
 * the destructor gives it back. Colours are stored as strings and are parsed here, the hexadecimal
 * form through ToInt.
 */
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include <cctype>
#include <cstdlib>
#include <cstring>
#include "plat/resource.h"

namespace QMZ::Skin {

QMZ_SkinLoader* QMZ_SkinLoader::m_pInstance = nullptr;

namespace {
// Another reference to a loaded resource library, for a copy.
HINSTANCE AddRef(HINSTANCE lib) {
  if (!lib) return nullptr;
  // Loading the same folder again gives the copy a reference of its own to free. If that fails,
  // the copy has no skin module and uses the resource chain.
  auto again = plat::LoadResourceLibrary(plat::ResourceLibraryFolder(lib));
  return again ? *again : nullptr;
}
}  // namespace

QMZ_SkinLoader::QMZ_SkinLoader() = default;

QMZ_SkinLoader::QMZ_SkinLoader(const QMZ_SkinLoader& other)
    : m_hSkinModule(AddRef(other.m_hSkinModule)), m_hPrevResource(other.m_hPrevResource), m_Pairs(other.m_Pairs) {}

QMZ_SkinLoader& QMZ_SkinLoader::operator=(const QMZ_SkinLoader& other) {
  if (this == &other) return *this;
  // The new reference is taken before the old one is freed, so a module that both loaders share
  // stays loaded throughout.
  HINSTANCE mine = AddRef(other.m_hSkinModule);
  if (m_hSkinModule) plat::FreeResourceLibrary(m_hSkinModule);
  m_hSkinModule = mine;
  m_hPrevResource = other.m_hPrevResource;
  m_Pairs = other.m_Pairs;
  return *this;
}

QMZ_SkinLoader::~QMZ_SkinLoader() {
  if (m_hSkinModule) plat::FreeResourceLibrary(m_hSkinModule);
}

// With a skin loaded, id and type are not checked, so a module returned here may still lack the
// resource and callers must test the load itself.
HINSTANCE QMZ_SkinLoader::ModuleFor(UINT id, const char* type) const {
  if (m_hSkinModule) return m_hSkinModule;
  return plat::FindResourceHandle(MAKEINTRESOURCE(id), type);
}

long QMZ_SkinLoader::GetBitmap(UINT id, HBITMAP& bitmap) {
  HINSTANCE mod = ModuleFor(id, RT_BITMAP);
  if (!mod) return E_FAIL;
  if (bitmap) {
    ::DeleteObject(bitmap);
    bitmap = nullptr;
  }
  bitmap = plat::LoadBitmap(mod, MAKEINTRESOURCE(id));
  return bitmap ? S_OK : E_FAIL;
}

long QMZ_SkinLoader::GetBitmap(UINT id, CBitmap& bitmap) {
  HINSTANCE mod = ModuleFor(id, RT_BITMAP);
  if (!mod) return E_FAIL;
  bitmap.DeleteObject();
  HBITMAP h = plat::LoadBitmap(mod, MAKEINTRESOURCE(id));
  if (!h) return E_FAIL;
  bitmap.Attach(h);
  return S_OK;
}

long QMZ_SkinLoader::GetString(UINT id, std::string& text) {
  HINSTANCE mod = ModuleFor(id, RT_STRING);
  if (!mod) return E_FAIL;
  std::string s;
  // A length of 0 means failure and empties the output, whereas a missing module leaves it
  // untouched.
  if (plat::LoadString(mod, id, &s) == 0) {
    text.clear();
    return E_FAIL;
  }
  text = std::move(s);
  return S_OK;
}

long QMZ_SkinLoader::GetColor(UINT id, COLORREF& color) {
  HINSTANCE mod = ModuleFor(id, RT_STRING);
  if (!mod) return E_FAIL;
  std::string text;
  plat::LoadString(mod, id, &text);  // a missing string reads as an empty text
  DWORD r, g, b;
  if (text.size() == 7 && text[0] == '#') {
    r = static_cast<DWORD>(ToInt(text.substr(1, 2).c_str(), 16));
    g = static_cast<DWORD>(ToInt(text.substr(3, 2).c_str(), 16));
    b = static_cast<DWORD>(ToInt(text.substr(5, 2).c_str(), 16));
  } else {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = text.find(' ', i);
      if (j == std::string::npos) j = text.size();
      // Runs of blanks give no piece because j equals i there: "  255  128 0 " yields 255, 128 and
      // 0.
      if (j > i) pieces.push_back(text.substr(i, j - i));
      i = j + 1;
    }
    if (pieces.size() != 3) return E_FAIL;
    r = static_cast<DWORD>(std::atoi(pieces[0].c_str()));
    g = static_cast<DWORD>(std::atoi(pieces[1].c_str()));
    b = static_cast<DWORD>(std::atoi(pieces[2].c_str()));
  }
  // Red goes in the low byte: 255 128 0 gives 0x0080FF, and a component of 300 (0x12C) is cut to
  // 0x2C.
  color = (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
  return S_OK;
}

long QMZ_SkinLoader::GetRGN(UINT id, CRgn& region) {
  HINSTANCE mod = ModuleFor(id, "RGN");
  if (!mod) return E_FAIL;
  region.DeleteObject();
  HRSRC res = plat::FindResource(mod, MAKEINTRESOURCE(id), "RGN");
  if (!res) return E_FAIL;
  HGLOBAL data = plat::LoadResource(mod, res);
  if (!data) return E_FAIL;
  DWORD size = plat::SizeofResource(mod, res);
  // The old region is already gone, so an empty resource succeeds with no region attached.
  if (size == 0) return S_OK;
  const void* block = plat::LockResource(data);
  if (!block) return E_FAIL;
  HRGN rgn = ::ExtCreateRegion(nullptr, size, static_cast<const RGNDATA*>(block));
  if (!rgn) return E_FAIL;
  region.Attach(rgn);
  return S_OK;
}

long QMZ_SkinLoader::LoadSkin(const char* path) {
  if (!path) return E_FAIL;
  // Loading comes first, so a bad path keeps the current skin.
  auto lib = plat::LoadResourceLibrary(path);
  if (!lib) return E_FAIL;
  if (m_hSkinModule) plat::FreeResourceLibrary(m_hSkinModule);
  m_hSkinModule = *lib;
  m_hPrevResource = plat::GetResourceHandle();
  return S_OK;
}

long QMZ_SkinLoader::ReadSkinInit() { return E_FAIL; }

QMZ_SkinLoader* QMZ_SkinLoader::Instance() {
  if (!m_pInstance) m_pInstance = new QMZ_SkinLoader;
  return m_pInstance;
}

long QMZ_SkinLoader::Final() {
  // Pointers handed out by Instance dangle after this; the next Instance call makes a new loader.
  delete m_pInstance;
  m_pInstance = nullptr;
  return S_OK;
}

int QMZ_SkinLoader::ToInt(const char* text, int base) {
  if (!text || base < 0 || base > 16) return 0;
  static const char kDigits[] = "0123456789ABCDEF";
  unsigned result = 0;  // wraps like the 32-bit arithmetic it stands for; no overflow check
  for (const char* p = text; *p; ++p) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // The shift happens for every character, digit or not: "1F" in base 10 gives 1, then 10 with
    // nothing added for F.
    result *= static_cast<unsigned>(base);
    const char* at = std::strchr(kDigits, c);
    if (at && at - kDigits < base) result += static_cast<unsigned>(at - kDigits);
  }
  return static_cast<int>(result);
}

}  // namespace QMZ::Skin
