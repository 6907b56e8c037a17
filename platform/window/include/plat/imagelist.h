// Image lists: rows of equally sized pictures that list views, tree views
// and headers draw by index. Each picture keeps its colours and a mask (the
// pixels left out when it is drawn transparently); ILC_MASK lists take the
// mask from the key colour or the mask bitmap given with the picture, lists
// without it draw every pixel. Overlay pictures (1..15) are pictures of the
// same list that ILD_OVERLAYMASK bits (INDEXTOOVERLAYMASK) lay over another.
//
// Threads: a list is used by one thread at a time (the window that shows
// it); lists of different threads are independent. Failures answer
// nullptr/FALSE/-1.
#pragma once
#include "plat/gdi.h"
#include "plat/winctrl.h"

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLORDDB = 0x00FE;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_BLEND25 = 0x0002;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_BLEND50 = 0x0004;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_BLEND = ILD_BLEND50;
constexpr UINT ILD_MASK = 0x0010;
constexpr UINT ILD_IMAGE = 0x0020;
constexpr UINT ILD_OVERLAYMASK = 0x0F00;
constexpr UINT INDEXTOOVERLAYMASK(UINT i) { return i << 8; }

// Background of an image list: none (transparent) or the default
// (the window colour); any other COLORREF is a solid background.
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_HILIGHT = CLR_DEFAULT;  // the highlight colour, as a blend colour

// Image indices of list and tree items: asked of the owner when drawn, or none.
constexpr int I_IMAGECALLBACK = -1;
constexpr int I_IMAGENONE = -2;

struct IMAGEINFO {
  HBITMAP hbmImage;  // the list's picture row (owned by the list)
  HBITMAP hbmMask;   // nullptr: the masks live with the pictures
  int Unused1;
  int Unused2;
  RECT rcImage;      // where the picture lies in hbmImage
};

namespace plat {

// A list of pictures cx by cy; initial and grow only size its storage.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
// Grows (with blank pictures) or shrinks the list to count pictures.
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Empties the list and gives it a new picture size.
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);
// Adds the pictures of a bitmap as wide as one or more pictures (cut into
// cx-wide pieces from the left); mask is a monochrome bitmap whose 1 bits
// mark left-out pixels (nullptr: none). Answers the index of the first new
// picture, -1 on failure. The caller keeps the bitmaps.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// The same with the pixels of one colour left out.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key);
BOOL ImageList_Replace(HIMAGELIST list, int i, HBITMAP image, HBITMAP mask);
// Removes picture i (-1: all); later pictures move down by one.
BOOL ImageList_Remove(HIMAGELIST list, int i);
HIMAGELIST ImageList_Duplicate(HIMAGELIST list);
// Picture overlay (1..15) is picture image.
BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF c);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int i, IMAGEINFO* info);
// Draws picture i with its top-left corner at (x, y). ILD_TRANSPARENT (or
// a list whose background is CLR_NONE) leaves masked pixels alone, else
// they take the background colour; ILD_BLEND25/50 mix the picture with the
// highlight colour (the focus and selected looks); ILD_MASK draws the mask
// (black for the picture, white for what is left out); the overlay named
// in ILD_OVERLAYMASK is drawn on top.
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
// As ImageList_Draw, clipped to dx by dy (0: the whole picture), with the
// background bk and blend colour fg (CLR_DEFAULT: the list's own, CLR_NONE:
// none; fg CLR_DEFAULT: the highlight colour).
BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg,
                      UINT style);
// A list of cx-wide pictures cut from a bitmap of the resource chain
// (inst nullptr) or of a resource library, key the left-out colour
// (CLR_NONE: none). nullptr when the bitmap is missing.
HIMAGELIST ImageList_LoadBitmap(HINSTANCE inst, LPCSTR bitmap, int cx, int grow, COLORREF key);

}  // namespace plat

using plat::ImageList_Add;
using plat::ImageList_AddMasked;
using plat::ImageList_Create;
using plat::ImageList_Destroy;
using plat::ImageList_Draw;
using plat::ImageList_DrawEx;
using plat::ImageList_Duplicate;
using plat::ImageList_GetBkColor;
using plat::ImageList_GetIconSize;
using plat::ImageList_GetImageCount;
using plat::ImageList_GetImageInfo;
using plat::ImageList_LoadBitmap;
using plat::ImageList_Remove;
using plat::ImageList_Replace;
using plat::ImageList_SetBkColor;
using plat::ImageList_SetIconSize;
using plat::ImageList_SetImageCount;
using plat::ImageList_SetOverlayImage;
