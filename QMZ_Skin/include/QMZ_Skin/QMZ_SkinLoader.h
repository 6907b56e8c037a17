// The skin resource loader: fetches bitmaps, strings, colours and window
// regions by numeric id, from a skin module when one is loaded and
// otherwise through the resource chain (the language resource library
// first). Every getter answers S_OK or E_FAIL and never throws.
//
// Threads: a loader object belongs to one thread at a time (controls keep
// one each). Instance and Final take no lock; call them from one thread.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "plat/gdi_objects.h"
#include "plat/types.h"

namespace QMZ::Skin {

struct QMZ_SkinLoaderTestAccess;

class QMZ_SkinLoader {
 public:
  QMZ_SkinLoader();
  // A copy holds its own reference to the other's skin module.
  QMZ_SkinLoader(const QMZ_SkinLoader& other);
  QMZ_SkinLoader& operator=(const QMZ_SkinLoader& other);
  virtual ~QMZ_SkinLoader();

  // Bitmap resource id. The output's previous bitmap is deleted first (once
  // a module holding the id's kind was found); the caller owns the result.
  long GetBitmap(UINT id, HBITMAP& bitmap);
  long GetBitmap(UINT id, CBitmap& bitmap);
  long GetString(UINT id, std::string& text);
  // A colour string: "#RRGGBB" (exactly 7 characters), or three decimal
  // numbers separated by blanks; each component cut to its low 8 bits.
  // The output is left unchanged on failure. (A COLORREF, 32 bits, where the
  // original interface has a 32-bit unsigned long.)
  long GetColor(UINT id, COLORREF& color);
  // A region from an "RGN" resource (an RGNDATA block); an empty resource
  // gives S_OK and no region.
  long GetRGN(UINT id, CRgn& region);
  // Loads a resource library folder as the skin module (full path).
  long LoadSkin(const char* path);
  // Reads nothing: E_FAIL.
  long ReadSkinInit();

  static QMZ_SkinLoader* Instance();
  static long Final();

 private:
  friend struct QMZ_SkinLoaderTestAccess;
  // Digits "0123456789ABCDEF" (any case) in the base; other characters
  // count as 0. Null text, or a base outside 0..16, gives 0.
  static int ToInt(const char* text, int base);
  HINSTANCE ModuleFor(UINT id, const char* type) const;

  HINSTANCE m_hSkinModule = nullptr;
  HINSTANCE m_hPrevResource = nullptr;  // the resource handle when the skin module was loaded
  std::vector<std::pair<std::string, std::string>> m_Pairs;

  static QMZ_SkinLoader* m_pInstance;
};

}  // namespace QMZ::Skin
