/*
 * Fetches resource texts and fills their fields with ready-made strings. Field types are never
 * checked, so callers convert numbers to text first.
 */
#include "device_strings.h"

#include <cctype>
#include <cstring>

#include "QMZ_Controls/QMZ_MessageBox.h"

namespace QMZ::Device {

std::string Str(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

std::string FormatText(const std::string& fmt, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out += fmt[i];
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width, precision and length, then the conversion letter.
    size_t j = i + 1;
    while (j < fmt.size() && (std::strchr("-+ #0123456789.lhIqLjzt", fmt[j]) != nullptr)) ++j;
    // Not a complete field: the characters are copied and no argument is used. In "5% (" the "% "
    // is kept and the loop resumes at "(".
    if (j >= fmt.size() || !std::isalpha(static_cast<unsigned char>(fmt[j]))) {
      out += fmt.substr(i, j - i);
      i = j - 1;
      continue;
    }
    // Surplus arguments are ignored.
    if (next != args.end()) out += *next++;
    i = j;
  }
  return out;
}

std::string GroupDigits(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  const size_t len = digits.size();
  for (size_t i = 0; i < len; ++i) {
    out += digits[i];
    const size_t left = len - i - 1;
    // A comma follows when the digits left divide by three: 1234567 has 6 left after "1" and 3
    // after "4", giving 1,234,567.
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

}  // namespace QMZ::Device
