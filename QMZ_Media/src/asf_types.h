// The value types of ASF attributes. The file stores them under numbers of
// its own (0 text, 1 bytes, 2 BOOL, 3 DWORD, 4 QWORD, 5 WORD, 6 GUID), which
// are not the numbers of the attribute interface the item speaks
// (WMT_TYPE_*: 0 DWORD, 1 STRING, 2 BINARY, 3 BOOL, 4 QWORD, 5 WORD,
// 6 GUID); the ASF editor turns one into the other where it reads and
// writes the file.
#pragma once
#include "plat/types.h"

namespace QMZ::Media {

// A stored type the interface has no number for.
constexpr WORD kAsfUnknownType = 0xFFFF;

inline WORD AsfTypeFromFile(WORD stored) {
  static constexpr WORD kTable[7] = {1, 2, 3, 0, 4, 5, 6};
  return stored < 7 ? kTable[stored] : kAsfUnknownType;
}

inline WORD AsfTypeToFile(WORD type) {
  static constexpr WORD kTable[7] = {3, 0, 1, 2, 4, 5, 6};
  return type < 7 ? kTable[type] : type;
}

}  // namespace QMZ::Media
