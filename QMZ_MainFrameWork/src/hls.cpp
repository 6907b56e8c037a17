/*
 * Converts colours to hue, lightness and saturation and back, so a colour can be made lighter or
 * stronger by a percentage. The intermediate value is also a COLORREF, with hue in the red byte,
 * lightness in green and saturation in blue.
 */
#include <algorithm>

#include "XPMenu.h"

namespace QMZ::Main {

// Pure red gives hue 360, lightness 0.5 and saturation 1, stored as 255, 127, 255. Fractions are
// cut off, so a round trip can come back slightly darker.
COLORREF RGBtoHLS(COLORREF rgb) {
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float l = static_cast<float>(mx + mn) / 510.0f;
  float s = 0.0f, h = 0.0f;
  if (mx != mn) {
    const float delta = static_cast<float>(mx - mn);
    s = l <= 0.5f ? delta / static_cast<float>(mx + mn) : delta / static_cast<float>(510 - mx - mn);
    // Blue wins ties, then green, then red.
    if (b == mx)
      h = 240.0f + 60.0f * static_cast<float>(r - g) / delta;
    else if (g == mx)
      h = 120.0f + 60.0f * static_cast<float>(b - r) / delta;
    else
      h = 360.0f + 60.0f * static_cast<float>(g - b) / delta;
    // Only the red case can pass 360: (255, 128, 0) gives about 390, which becomes 30.
    if (h > 360.0f) h -= 360.0f;
  }
  const auto byte = [](float v) { return static_cast<BYTE>(std::clamp(v, 0.0f, 255.0f)); };
  return RGB(byte(h * 255.0f / 360.0f), byte(l * 255.0f), byte(s * 255.0f));
}

namespace {

// HLStoRGB passes hues from -120 to 480, so one wrap each way is enough.
float HueValue(float m1, float m2, float h) {
  if (h < 0.0f) h += 360.0f;
  if (h > 360.0f) h -= 360.0f;
  if (h < 60.0f) return m1 + (m2 - m1) * h / 60.0f;
  if (h < 180.0f) return m2;
  if (h < 240.0f) return m1 + (m2 - m1) * (240.0f - h) / 60.0f;
  return m1;
}

// Moves a byte part of the way to 255 or to 0: 100 becomes 177 at 50 percent and 50 at -50.
// Percentages must stay within -100 to 100 for the result to fit a byte.
BYTE Move(BYTE b, int percent) {
  if (percent > 0) return static_cast<BYTE>(b + (255 - b) * percent / 100);
  if (percent < 0) return static_cast<BYTE>(b * (100 + percent) / 100);
  return b;
}

}  // namespace

COLORREF HLStoRGB(COLORREF hls) {
  const float h = static_cast<float>(GetRValue(hls)) * 360.0f / 255.0f;
  const float l = static_cast<float>(GetGValue(hls)) / 255.0f;
  const float s = static_cast<float>(GetBValue(hls)) / 255.0f;
  const auto byte = [](float v) { return static_cast<BYTE>(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
  if (s == 0.0f) {
    const BYTE grey = byte(l);
    return RGB(grey, grey, grey);
  }
  const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float m1 = 2.0f * l - m2;
  return RGB(byte(HueValue(m1, m2, h + 120.0f)), byte(HueValue(m1, m2, h)), byte(HueValue(m1, m2, h - 120.0f)));
}

// A grey has hue 0, so raising its saturation tints it red.
COLORREF HLSTransform(COLORREF color, int luminance_percent, int saturation_percent) {
  const COLORREF hls = RGBtoHLS(color);
  return HLStoRGB(RGB(GetRValue(hls), Move(GetGValue(hls), luminance_percent), Move(GetBValue(hls), saturation_percent)));
}

}  // namespace QMZ::Main
