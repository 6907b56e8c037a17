// The screen as an X server shows it, for the tests that run a program on
// a real screen (under Xvfb): grab the root window, read its pixels, save
// it as a PNG. Include after the window layer's headers and before nothing
// that clashes with Xlib's macros.
#pragma once
#include <cstdint>
#include <string>
#include "plat/gdi.h"
#include "plat/gdi_surface.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct XScreenShot {
  XImage* img = nullptr;
  XScreenShot() = default;
  XScreenShot(const XScreenShot&) = delete;
  XScreenShot& operator=(const XScreenShot&) = delete;
  ~XScreenShot() {
    if (img) XDestroyImage(img);
  }
  void Grab(Display* d) {
    if (img) XDestroyImage(img);
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    img = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  }
  COLORREF At(int px, int py) const {
    if (!img || px < 0 || py < 0 || px >= img->width || py >= img->height) return CLR_INVALID;
    unsigned long p = XGetPixel(img, px, py);
    return RGB(static_cast<BYTE>((p >> 16) & 0xFF), static_cast<BYTE>((p >> 8) & 0xFF), static_cast<BYTE>(p & 0xFF));
  }
  bool Save(const std::string& path) const {
    if (!img) return false;
    HBITMAP bm = CreateBitmap(img->width, img->height, 1, 32, nullptr);
    plat::gdi::PixelView v;
    plat::gdi::GetPixels(bm, &v);
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) {
        COLORREF c = At(x, y);
        std::uint8_t* q = v.row(y) + x * 4;
        q[0] = GetBValue(c);
        q[1] = GetGValue(c);
        q[2] = GetRValue(c);
        q[3] = 255;
      }
    bool ok = static_cast<bool>(plat::gdi::SaveBitmapPng(bm, path));
    DeleteObject(bm);
    return ok;
  }
};
