// CDC and its scoped forms: a framework object around a device context.
// CPaintDC paints a window between BeginPaint and EndPaint, CClientDC and
// CWindowDC hold GetDC/GetWindowDC for their lifetime (a null window: the
// screen as the desktop DC shows it). A CDC made with CreateCompatibleDC
// deletes its DC when it is destroyed; one that only wraps a handle
// (Attach, FromHandle) does not.
//
// SelectObject answers the handle that was selected before, to be selected
// back. Threads: one DC is used by one thread at a time.
#pragma once
#include "plat/fw/geometry.h"
#include "plat/fw/string.h"
#include "plat/gdi_objects.h"
#include "plat/winsys.h"

// Wraps a device context so that drawing calls go to the GDI function of the same name with the
// stored handle. The object caches nothing: colours, modes, origins, the clip and the selected
// objects live in the DC, so two objects around one handle see each other's changes. Overloads
// that take a point, rectangle, string or object pointer unpack it and end in the plain call. The
// three derived classes take a window in the constructor and keep its HWND beside the DC for the
// destructor, so a block scope bounds the time the DC is held.
class CWnd;

class CDC {
 public:
  CDC() = default;
  // Virtual so that a derived DC may be deleted through a CDC pointer; the derived destructor runs
  // first, while m_hDC is still there for it to use.
  virtual ~CDC();
  // A copy would carry the same handle and owned_ flag, and both objects would then delete one DC.
  // Pass a CDC by pointer or reference.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Writing this member directly leaves owned_ as it was, and owned_ decides whether the DC is
  // deleted later.
  HDC m_hDC = nullptr;
  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const { return m_hDC; }
  // A temporary object for a handle, freed when the thread's loop is idle.
  static CDC* FromHandle(HDC dc);
  // Once the temporary objects are freed, pointers from FromHandle dangle. Keep the HDC and ask
  // again instead of storing the pointer.
  static void DeleteTempMap();
  BOOL Attach(HDC dc);
  HDC Detach();

  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  int SaveDC() { return ::SaveDC(m_hDC); }
  // Brings back the selected objects, colours, modes, origins and clip together. Pass the answer
  // of SaveDC, or a negative number to count back: -1 is the latest save.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  // A null object selects nothing and answers null, so the DC keeps what it had and there is no
  // old handle to select back.
  HGDIOBJ SelectObject(CGdiObject* obj) { return obj ? ::SelectObject(m_hDC, obj->m_hObject) : nullptr; }
  HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
  int SelectClipRgn(HRGN rgn) { return ::SelectClipRgn(m_hDC, rgn); }
  // A null region goes on as a null handle, which removes the clip region altogether instead of
  // clipping everything away.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(*rgn) : nullptr); }
  // The handle is only lent: it stays selected and belongs to whoever made it, so it must not be
  // deleted here.
  HFONT GetCurrentFont() const { return static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)); }
  HBITMAP GetCurrentBitmap() const { return static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }

  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const;
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint SetWindowOrg(int x, int y);
  CPoint SetBrushOrg(int x, int y);
  // Can only shrink the clip. To widen it again, restore a saved DC or select another region.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT rc) { return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }

  // Text.
  BOOL TextOut(int x, int y, LPCSTR text, int len) { return ::TextOut(m_hDC, x, y, text, len); }
  BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }
  int DrawText(LPCSTR text, int len, LPRECT rc, UINT format) { return ::DrawText(m_hDC, text, len, rc, format); }
  // Hands over text.str() with no separate length, unlike the overload above. With DT_CALCRECT the
  // call writes the measured size into rc and draws nothing.
  int DrawText(const CString& text, LPRECT rc, UINT format) { return ::DrawText(m_hDC, text.str(), rc, format); }
  CSize GetTextExtent(LPCSTR text, int len) const;
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(TEXTMETRIC* tm) const { return ::GetTextMetrics(m_hDC, tm); }

  // Shapes and fills.
  void FillRect(LPCRECT rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  // The right and bottom edges stay unpainted: {0, 0, 10, 10} fills pixels 0 to 9 each way.
  void FillRect(LPCRECT rc, HBRUSH brush) { ::FillRect(m_hDC, rc, brush); }
  void FillSolidRect(LPCRECT rc, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  void FrameRect(LPCRECT rc, CBrush* brush) { ::FrameRect(m_hDC, rc, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
  void FrameRect(LPCRECT rc, HBRUSH brush) { ::FrameRect(m_hDC, rc, brush); }
  void InvertRect(LPCRECT rc) { ::InvertRect(m_hDC, rc); }
  // The rectangle is dereferenced here, so rc must not be null.
  void Draw3dRect(LPCRECT rc, COLORREF tl, COLORREF br) { ::plat::Draw3dRect(m_hDC, *rc, tl, br); }
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br);
  BOOL DrawEdge(LPRECT rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags); }
  // Drawn by XOR, so a second call with the same rectangle erases the first.
  void DrawFocusRect(LPCRECT rc) { ::DrawFocusRect(m_hDC, rc); }
  // The bitmap travels in the data parameter, and DST_BITMAP is added here, so flags should carry
  // only the DSS_ state bits.
  BOOL DrawState(CPoint pt, CSize size, HBITMAP bm, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawState(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bm), 0, pt.x, pt.y, size.cx, size.cy,
                       flags | DST_BITMAP);
  }
  // Length 0 makes the system count the text, which must then end in a null. With prefix set, an
  // ampersand underlines the next character; otherwise it is drawn as it is.
  BOOL DrawState(CPoint pt, CSize size, LPCSTR text, UINT flags, BOOL prefix = TRUE, int length = 0,
                 HBRUSH brush = nullptr) {
    return ::DrawState(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(text), static_cast<WPARAM>(length), pt.x, pt.y,
                       size.cx, size.cy, flags | (prefix ? DST_PREFIXTEXT : DST_TEXT));
  }
  BOOL DrawFrameControl(LPRECT rc, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rc, type, state); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // The end point is not drawn: with a one-pixel pen, from (0, 0) to (5, 0) pixels 0 to 4 are set.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
  // Both pointers are dereferenced, so neither may be null, whereas FillRect accepts a null brush
  // object.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }

  // Blits.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT key) {
    return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, key);
  }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, blend);
  }

 protected:
  bool owned_ = false;  // made by CreateCompatibleDC: deleted with the object
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled when painting begins; rcPaint bounds the area to redraw. EndPaint needs the same
  // record, hence a member.
  PAINTSTRUCT m_ps{};

 private:
  HWND hwnd_;
};

class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  HWND hwnd_;
};

// Its origin is the window's top left corner, title bar and borders included, while a client DC
// starts at the client area.
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 private:
  HWND hwnd_;
};
