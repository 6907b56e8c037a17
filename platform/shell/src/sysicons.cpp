// The system image list and SHGetFileInfo.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include "namespace.h"
#include "plat/file.h"
#include "plat/gdi.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/text.h"

namespace plat::shell {
namespace {

// The resource library's icons, one per Icon in order.
constexpr UINT kFirstIconId = 30101;
constexpr int kSize = 16;

// A plain picture for an icon the resource library lacks.
HBITMAP DrawnIcon(Icon which) {
  // The caller owns the returned bitmap and has to delete it; Build does so after adding it to the
  // list.
  HBITMAP bm = CreateBitmap(kSize, kSize, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  auto fill = [&](int x, int y, int w, int h, COLORREF c) {
    // The right and bottom edges of a RECT are exclusive, so fill(1, 5, 14, 9, c) paints columns 1
    // to 14 and rows 5 to 13.
    RECT r{x, y, x + w, y + h};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  // This magenta is the mask colour that Build passes to ImageList_AddMasked: whatever stays
  // unpainted turns transparent. No picture below may use it as a visible colour.
  fill(0, 0, kSize, kSize, RGB(255, 0, 255));
  switch (which) {
    case Icon::Folder:
    case Icon::FolderOpen:
    case Icon::Home:
    case Icon::Desktop:
      fill(1, 3, 6, 2, RGB(214, 170, 60));
      fill(1, 5, 14, 9, RGB(240, 200, 90));
      break;
    case Icon::Computer:
    case Icon::Drive:
    case Icon::Removable:
    case Icon::Cd:
      fill(1, 4, 14, 8, RGB(120, 130, 150));
      fill(3, 6, 10, 4, RGB(200, 210, 225));
      break;
    case Icon::ShareOverlay:
    case Icon::LinkOverlay:
      // An overlay is drawn on top of another icon, so it paints only the lower left corner,
      // columns 0 to 5 and rows 10 to 15, and leaves the rest transparent.
      fill(0, 10, 6, 6, RGB(255, 255, 255));
      fill(1, 11, 4, 4, RGB(40, 80, 200));
      break;
    default:
      fill(3, 1, 10, 14, RGB(255, 255, 255));
      fill(3, 1, 10, 1, RGB(120, 120, 120));
      fill(3, 14, 10, 1, RGB(120, 120, 120));
      break;
  }
  // The bitmap has to be out of the device context before it is handed on, because one that is
  // still selected can be neither deleted nor selected elsewhere.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

HIMAGELIST Build() {
  HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, static_cast<int>(Icon::Count), 4);
  // An image's index in the list is its Icon value, which SHGetFileInfo relies on when it casts
  // IconOf to iIcon. Each round must therefore add one image, which is why a missing resource gets
  // a drawn picture instead of being skipped.
  for (int k = 0; k < static_cast<int>(Icon::Count); ++k) {
    // The resource ids run in step with the enum: Icon value 3 is id 30101 + 3 = 30104. Reordering
    // the enum means renumbering the resources.
    UINT id = kFirstIconId + static_cast<UINT>(k);
    HINSTANCE lib = FindResourceHandle(MAKEINTRESOURCE(id), RT_GROUP_ICON);
    HBITMAP bm = lib ? LoadIconBitmap(lib, id) : nullptr;
    if (!bm) bm = DrawnIcon(static_cast<Icon>(k));
    // The image list keeps its own copy of the pixels, so the bitmap can be deleted straight away.
    ImageList_AddMasked(list, bm, RGB(255, 0, 255));
    DeleteObject(bm);
  }
  // Shared items carry overlay 1, links overlay 2, as the folder tree expects.
  ImageList_SetOverlayImage(list, static_cast<int>(Icon::ShareOverlay), 1);
  ImageList_SetOverlayImage(list, static_cast<int>(Icon::LinkOverlay), 2);
  return list;
}

}  // namespace
}  // namespace plat::shell

namespace plat {
using namespace plat::shell;

HIMAGELIST SystemImageList() {
  // Built on the first call, and only once even when threads race for it. All callers share the
  // one handle, so none of them may destroy it.
  static HIMAGELIST list = Build();
  return list;
}

DWORD_PTR SHGetFileInfo(const char* what, DWORD file_attributes, SHFILEINFO* info, UINT info_size, UINT flags) {
  // A null info is allowed, for callers that want just the return value. A structure smaller than
  // expected is refused before anything is written to it.
  if (!what || (info && info_size < sizeof(SHFILEINFO))) return 0;
  Item item;
  if (flags & SHGFI_PIDL) {
    // With SHGFI_PIDL the first argument is an item ID list behind a char pointer, so it must not
    // be read as text.
    std::vector<Id> ids;
    if (!Decode(reinterpret_cast<LPCITEMIDLIST>(what), &ids) || !Resolve(ids, &item)) return 0;
  } else if (flags & SHGFI_USEFILEATTRIBUTES) {
    // Only the name and the given attributes: the file need not exist.
    item.place = Place::Entry;
    item.path = what;
    item.name = FileName(what);
    item.folder = (file_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } else {
    std::vector<Id> ids;
    if (!IdsOfPath(what, &ids) || !Resolve(ids, &item)) return 0;
  }
  if (info) {
    // Clearing the structure leaves fields that were not asked for at zero and also supplies the
    // terminator for the name copied below.
    std::memset(info, 0, sizeof *info);
    if (flags & SHGFI_DISPLAYNAME) {
      // A name that is too long is cut between UTF-8 characters. If the first byte left out is a
      // continuation byte (10xxxxxx), the cut moves back to the start of that character: when only
      // the first byte of a two-byte "é" fits, the whole letter is dropped.
      std::size_t n = std::min(item.name.size(), sizeof info->szDisplayName - 1);
      while (n > 0 && n < item.name.size() && (static_cast<unsigned char>(item.name[n]) & 0xC0) == 0x80) --n;
      std::memcpy(info->szDisplayName, item.name.data(), n);
    }
    if (flags & SHGFI_TYPENAME) {
      std::string type = item.folder ? "File folder" : ToUpperAscii(Extension(item.name)) + " File";
      if (!item.folder && Extension(item.name).empty()) type = "File";
      std::snprintf(info->szTypeName, sizeof info->szTypeName, "%s", type.c_str());
    }
    if (flags & SHGFI_ATTRIBUTES) info->dwAttributes = (flags & SHGFI_USEFILEATTRIBUTES) ? 0 : Attributes(item, 0);
    if (flags & SHGFI_SYSICONINDEX) info->iIcon = static_cast<int>(IconOf(item, (flags & SHGFI_OPENICON) != 0));
  }
  // The return value has two meanings: the image list's handle when an icon index was asked for,
  // else 1 for success. Both differ from the 0 that reports failure.
  if (flags & SHGFI_SYSICONINDEX) return reinterpret_cast<DWORD_PTR>(SystemImageList());
  return 1;
}

}  // namespace plat
