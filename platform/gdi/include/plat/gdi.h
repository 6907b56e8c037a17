// The drawing layer: device contexts, bitmaps, blits, brushes, pens, fonts
// and text, regions. The calls keep their Windows names and meanings; they
// are declared in namespace plat and brought into the global namespace by
// the using-declarations at the end of this file, so the suite's code calls
// them unqualified (BitBlt(...)).
//
// Contract of this seam:
// - Every call is available; there is no optional part. A call that cannot
//   do its work answers as Windows does: FALSE/0, a null handle, ERROR or
//   CLR_INVALID, never a crash, also for null or stale handles.
// - Threads: drawing objects may be created and deleted from any thread (the
//   handle table is locked). One DC, and the bitmap selected in it, must be
//   used by one thread at a time, as on Windows.
// - Pixels: colour bitmaps hold 24 or 32 bits per pixel, bytes in memory
//   blue, green, red (and a fourth byte, kept by copies and used only by
//   AlphaBlend). Monochrome bitmaps hold 1 bit per pixel. Coordinates are in
//   logical units: device = logical + viewport origin - window origin.
// - Colour <-> monochrome conversion follows Windows: copying colour into
//   monochrome makes pixels of the source DC's background colour 1 (white)
//   and all others 0; copying monochrome into colour makes 0 the destination
//   DC's text colour and 1 its background colour.
// - Deleting an object that is still selected in a DC makes its handle
//   invalid at once; the DC keeps using the object until something else is
//   selected or the DC is deleted. Stock objects are never deleted.
// - Strings are UTF-8.
#pragma once
#include <string>
#include <string_view>
#include "plat/gdi_types.h"

namespace plat {

// ---- rectangles -------------------------------------------------------------
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL InflateRect(RECT* r, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT p);

// ---- device contexts --------------------------------------------------------
// A memory DC compatible with dc (null: the screen). It starts with a 1x1
// monochrome bitmap selected, the white brush, the black pen, the default
// font, white background, black text, OPAQUE mode, R2_COPYPEN, BLACKONWHITE.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A DC for the screen (32 bits per pixel, 96 dpi, the size SetScreenSize
// gave). Headless, it holds no pixels: drawing on it shows nothing and
// copies from it read nothing. Bitmaps compatible with it are 32-bit.
// Delete it with DeleteDC.
HDC CreateScreenDC();
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);  // saved < 0: relative to the newest

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ obj);
// BITMAP (or DIBSECTION for a DIB section), LOGBRUSH, LOGPEN or LOGFONT of the object.
int GetObject(HGDIOBJ obj, int size, void* out);
BOOL UnrealizeObject(HGDIOBJ obj);

int GetDeviceCaps(HDC dc, int index);
COLORREF SetBkColor(HDC dc, COLORREF c);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF GetTextColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC dc, POINT* org);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* org);

// Clipping. The clip region is kept in device coordinates; SelectClipRgn
// copies the region (null removes clipping).
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, RECT* r);
int GetClipRgn(HDC dc, HRGN rgn);  // 1 with a clip region (copied into rgn), 0 without, -1 on error

// ---- bitmaps ------------------------------------------------------------------
// planes must be 1; bits_per_pixel 1, 24 or 32. bits (may be null) hold rows
// top-down padded to 16 bits, as CreateBitmap takes them.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// A bitmap of the format of the one selected in dc (monochrome for a fresh
// memory DC, as on Windows; 32-bit for the screen). 0x0 sizes give a 1x1
// monochrome bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A DIB section of 1, 24 or 32 bits per pixel whose pixels live at *bits,
// rows bottom-up for a positive height, padded to 4 bytes. BI_RGB only.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// Copies rows of the bitmap to/from the caller's buffer in the format of
// info (24 or 32 bits; positive height: bottom-up). With bits null,
// GetDIBits fills info's header (size, bit count 32, image size) only.
int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
LONG GetBitmapBits(HBITMAP bm, LONG size, void* bits);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);

// LoadImage for IMAGE_BITMAP with LR_LOADFROMFILE: module is ignored and
// name is a file path (BMP of 1, 4, 8, 16, 24 or 32 bits). Null on failure.
void* LoadImage(HINSTANCE module, const char* name, UINT type, int cx, int cy, UINT flags);

// ---- blits ----------------------------------------------------------------------
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop);
// Stretching samples the nearest source pixel (by pixel centres) in every
// mode, except that HALFTONE averages the source pixels when shrinking.
// Negative widths or heights mirror. Destination pixels whose source lies
// outside the source bitmap are left as they are.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
// Copies the source part into the destination part, stretching when the
// sizes differ, leaving out source pixels of the key colour.
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, UINT key);
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, BLENDFUNCTION blend);

// ---- brushes, pens, shapes ------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF c);
HBRUSH CreatePatternBrush(HBITMAP bm);  // the brush keeps its own copy of the pixels
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(int style, int width, COLORREF c);
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
int FrameRect(HDC dc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* r);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* pts, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);

// ---- fonts and text -------------------------------------------------------------
// The face name is resolved through the system font configuration; a face
// that is not installed gives the closest match (the default sans face).
// Characters the face lacks (Korean in a Latin face) come from a fallback face.
HFONT CreateFontIndirect(const LOGFONT* lf);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision,
                 DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face);
// Point size in tenths of a point at 96 dpi, as the framework's CreatePointFont.
HFONT CreatePointFont(int point_size_tenths, const char* face, HDC dc);
HFONT CreatePointFontIndirect(const LOGFONT* lf, HDC dc);
int MulDiv(int a, int b, int c);

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int len, SIZE* size);
BOOL TextOut(HDC dc, int x, int y, const char* text, int len);
// len -1: zero-terminated. Answers the height of the text drawn (or, with
// DT_CALCRECT, measured; then r is set to the text's extent and nothing is
// drawn). With DT_VCENTER/DT_BOTTOM the answer is the offset of the bottom
// from the top of r plus the height, as Windows gives it.
int DrawText(HDC dc, const char* text, int len, RECT* r, UINT format);
int DrawText(HDC dc, std::string_view text, RECT* r, UINT format);

// ---- regions --------------------------------------------------------------------
// A region is a sorted list of rectangles in bands (top to bottom, left to
// right, no overlaps, adjacent bands with equal spans merged).
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// The region of the block's rectangles (in any order, overlaps allowed),
// each transformed by xf (scale and shift; null: none). count is the size
// of the block in bytes; a block shorter than its header says gives null.
HRGN ExtCreateRegion(const XFORM* xf, DWORD count, const RGNDATA* data);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
BOOL EqualRgn(HRGN a, HRGN b);
int GetRgnBox(HRGN rgn, RECT* r);
// Bytes needed with data null or size too small; else the bytes written.
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data);

}  // namespace plat

using plat::SetRect;
using plat::SetRectEmpty;
using plat::CopyRect;
using plat::IsRectEmpty;
using plat::EqualRect;
using plat::OffsetRect;
using plat::InflateRect;
using plat::IntersectRect;
using plat::UnionRect;
using plat::PtInRect;
using plat::CreateCompatibleDC;
using plat::DeleteDC;
using plat::CreateScreenDC;
using plat::SaveDC;
using plat::RestoreDC;
using plat::SelectObject;
using plat::GetCurrentObject;
using plat::DeleteObject;
using plat::GetStockObject;
using plat::GetObjectType;
using plat::GetObject;
using plat::UnrealizeObject;
using plat::GetDeviceCaps;
using plat::SetBkColor;
using plat::GetBkColor;
using plat::SetTextColor;
using plat::GetTextColor;
using plat::SetBkMode;
using plat::GetBkMode;
using plat::SetROP2;
using plat::GetROP2;
using plat::SetStretchBltMode;
using plat::GetStretchBltMode;
using plat::SetBrushOrgEx;
using plat::GetBrushOrgEx;
using plat::SetViewportOrgEx;
using plat::GetViewportOrgEx;
using plat::OffsetViewportOrgEx;
using plat::SetWindowOrgEx;
using plat::GetWindowOrgEx;
using plat::SelectClipRgn;
using plat::ExtSelectClipRgn;
using plat::IntersectClipRect;
using plat::ExcludeClipRect;
using plat::GetClipBox;
using plat::GetClipRgn;
using plat::CreateBitmap;
using plat::CreateCompatibleBitmap;
using plat::CreateDIBSection;
using plat::GetDIBits;
using plat::SetDIBits;
using plat::GetBitmapBits;
using plat::GetPixel;
using plat::SetPixel;
using plat::LoadImage;
using plat::BitBlt;
using plat::StretchBlt;
using plat::PatBlt;
using plat::TransparentBlt;
using plat::AlphaBlend;
using plat::CreateSolidBrush;
using plat::CreatePatternBrush;
using plat::CreateBrushIndirect;
using plat::CreatePen;
using plat::FillRect;
using plat::FrameRect;
using plat::InvertRect;
using plat::MoveToEx;
using plat::LineTo;
using plat::Polyline;
using plat::Rectangle;
using plat::FillRgn;
using plat::FrameRgn;
using plat::CreateFontIndirect;
using plat::CreateFont;
using plat::CreatePointFont;
using plat::CreatePointFontIndirect;
using plat::MulDiv;
using plat::GetTextMetrics;
using plat::GetTextExtentPoint32;
using plat::TextOut;
using plat::DrawText;
using plat::CreateRectRgn;
using plat::CreateRectRgnIndirect;
using plat::SetRectRgn;
using plat::ExtCreateRegion;
using plat::CombineRgn;
using plat::OffsetRgn;
using plat::PtInRegion;
using plat::RectInRegion;
using plat::EqualRgn;
using plat::GetRgnBox;
using plat::GetRegionData;
