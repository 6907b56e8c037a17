// The version record of an update item: none, a four-part version, or a
// 32-bit value (the DirectX code), and how two records compare.
#pragma once
#include "plat/types.h"

namespace QMZ::LiveUpdate {

struct QMZ_LiveUpdateVersion {
  enum Type { None = 0, Version = 1, UInt32 = 2 };
  int type = None;
  QWORD version = 0;  // a << 48 | b << 32 | c << 16 | d
  DWORD value = 0;    // for UInt32

  bool IsEmpty() const { return type == None && version == 0 && value == 0; }
  void Clear() { *this = QMZ_LiveUpdateVersion(); }
  // The value x of a UInt32 record read as a version:
  // (x >> 16 & 0xFF).(x >> 8 & 0xFF).(x >> 4 & 0xF).0
  static QWORD VersionOfValue(DWORD x);
  // 1, 0 or -1 for a newer, equal or older `a`; -2 when the two cannot be
  // compared (both of type None).
  static int Compare(const QMZ_LiveUpdateVersion& a, const QMZ_LiveUpdateVersion& b);
};

}  // namespace QMZ::LiveUpdate
