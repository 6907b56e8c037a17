// The interface of the test server's one class.
#pragma once
#include "plat/com.h"

// {6A1E2C3D-4B5F-4A6B-9C7D-8E9F0A1B2C3D}
constexpr CLSID CLSID_TestGreeter = {0x6A1E2C3D, 0x4B5F, 0x4A6B, {0x9C, 0x7D, 0x8E, 0x9F, 0x0A, 0x1B, 0x2C, 0x3D}};
// {0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}
constexpr IID IID_ITestGreeter = {0x0F1E2D3C, 0x4B5A, 0x4968, {0x87, 0x76, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

constexpr char kGreeterProgId[] = "PlatTest.Greeter.1";
constexpr char kGreeterIndependentProgId[] = "PlatTest.Greeter";

struct ITestGreeter : IUnknown {
  // *out = "Hello, " + name + "!"
  virtual HRESULT Greet(BSTR name, BSTR* out) = 0;

 protected:
  ~ITestGreeter() = default;
};
