/*
 * Fetches texts by resource id and fills their places from a list of typed arguments. The id form
 * of ResFormat loads the text and passes it to the string form, which walks it once from left to
 * right, copying plain characters and taking the next argument at each place. The argument's own
 * type picks the conversion, not the letter in the text, so a wrong letter cannot misread an
 * argument.
 */
#include "res_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QMZ_Controls/QMZ_MessageBox.h"

namespace QMZ::Library {

std::string ResString(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

std::string ResFormat(const std::string& format, std::initializer_list<ResArg> args) {
  const std::vector<ResArg> values(args);
  size_t next = 0;
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags and width: "-", "0" and digits.
    size_t j = i + 1;
    while (j < format.size() && (format[j] == '-' || format[j] == '0' || std::isdigit(static_cast<unsigned char>(format[j]))))
      ++j;
    // A "%" that starts no known place is kept as plain text and the scan goes on right behind it,
    // so "50% off" comes out unchanged.
    if (j >= format.size() || (format[j] != 'd' && format[j] != 's' && format[j] != 'u')) {
      out += format[i];
      continue;
    }
    const std::string spec = format.substr(i, j - i);
    const ResArg value = next < values.size() ? values[next] : ResArg(std::string());
    ++next;
    char buffer[64];
    if (const long long* n = std::get_if<long long>(&value)) {
      // The letter is replaced by "lld" to match the stored type: "%02d" becomes "%02lld", and 7
      // gives "07".
      std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), *n);
      out += buffer;
    } else {
      const std::string& s = std::get<std::string>(value);
      // A width pads a text the way printf would.
      const int width = std::atoi(spec.c_str() + 1 + (spec.size() > 1 && spec[1] == '-' ? 1 : 0));
      std::string padded = s;
      // "%5s" with "abc" gives two spaces and "abc", "%-5s" puts them behind it; a longer text is
      // never cut.
      if (static_cast<int>(padded.size()) < width) {
        const std::string fill(static_cast<size_t>(width) - padded.size(), ' ');
        padded = spec.find('-') != std::string::npos ? padded + fill : fill + padded;
      }
      out += padded;
    }
    i = j;
  }
  return out;
}

std::string ResFormat(UINT id, std::initializer_list<ResArg> args) { return ResFormat(ResString(id), args); }

}  // namespace QMZ::Library
