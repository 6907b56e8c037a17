// The table of supported models and its look-ups.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "QMZ_Device/QMZ_DeviceInfo.h"

namespace {

using namespace QMZ::Device;

// Checks the table of models at its edges: indexes out of range, names and labels that differ in
// case or carry extra text, a kind or vendor that does not fit, and the table's life across Close
// and Open. The look-ups run from one list of cases, each a callable with the number it must give;
// checks on strings, exceptions and whole columns follow. The table is static and shared by the
// whole program, so the test closes it first and leaves it open at the end.
TEST(DeviceInfo, EdgeCases) {
  QMZ_DeviceInfo::Close();
  EXPECT_EQ(QMZ_DeviceInfo::GetCount(), 25) << "built on first use";
  // Each look-up is kept as a callable so that it runs in the loop and not while the list is
  // built. Results of other types are cast to int, which lets one list hold them all.
  struct Case {
    const char* what;
    std::function<int()> got;
    int want;
  } cases[] = {
      {"GetItem(-5) is row 0", [] { return QMZ_DeviceInfo::GetItem(-5).nBitmapID; }, 21708},
      {"GetItem(100) is row 24", [] { return static_cast<int>(QMZ_DeviceInfo::GetItem(100).dwProductID); }, 0x5039},
      {"video index of 'RP-G8 (E:)'", [] { return QMZ_DeviceInfo::GetVideoIdx("RP-G8 (E:)"); }, 1},
      {"video index of RP-Z3", [] { return QMZ_DeviceInfo::GetVideoIdx("RP-Z3"); }, -1},
      {"video index of RH-B7[MTP]", [] { return QMZ_DeviceInfo::GetVideoIdx("RH-B7[MTP]"); }, 3},
      {"video index of row 23's name", [] { return QMZ_DeviceInfo::GetVideoIdx("RH-B7[MTP] (지원예정)"); }, 3},
      {"video index of RH-B7", [] { return QMZ_DeviceInfo::GetVideoIdx("RH-B7"); }, 3},
      {"video index of nothing", [] { return QMZ_DeviceInfo::GetVideoIdx(""); }, -1},
      {"device no. of RP-L1", [] { return QMZ_DeviceInfo::GetKorvelDeviceNo("RP-L1"); }, 155},
      {"device no. of rp-l1", [] { return QMZ_DeviceInfo::GetKorvelDeviceNo("rp-l1"); }, 0},
      {"device no. of RH-B7 (row 21 only)", [] { return QMZ_DeviceInfo::GetKorvelDeviceNo("RH-B7"); }, 156},
      {"row 0 is never matched", [] { return FindSupportDeviceIndex(0x2F47, 0x5000, 1); }, -1},
      {"0x5032 as MTP", [] { return FindSupportDeviceIndex(0x2F47, 0x5032, 32); }, -1},
      {"0x5032 through the kit", [] { return FindSupportDeviceIndex(0x2F47, 0x5032, 1); }, 21},
      {"another vendor", [] { return FindSupportDeviceIndex(0x1234, 0x5032, 0xFF); }, -1},
      {"label 'QUIL RH-B7' (exact pass)", [] { return FindSupportDeviceIndexFromStorageLabel("QUIL RH-B7", 1); }, 21},
      {"label 'Quil rh-b7 ' in any case", [] { return FindSupportDeviceIndexFromStorageLabel(" Quil rh-b7 ", 1); }, 21},
      {"label holding RP-G8 (substring pass)",
       [] { return FindSupportDeviceIndexFromStorageLabel("MY RP-G8 PLAYER", 64); }, 14},
      {"label of another kind", [] { return FindSupportDeviceIndexFromStorageLabel("RP-G8", 1); }, -1},
      {"display label keeps the brand word", [] { return FindSupportDeviceIndexFromDisplayLabel("QUIL RP-Z3(L)", 64); }, 15},
      {"display label exact", [] { return FindSupportDeviceIndexFromDisplayLabel("rp-z3(l)", 64); }, 15},
      {"memory type of RP-G8/L1", [] { return static_cast<int>(QMZ_DeviceInfo::GetDeviceMemoryType("RP-G8/L1")); }, 2},
      {"memory type of rp-g8", [] { return static_cast<int>(QMZ_DeviceInfo::GetDeviceMemoryType("rp-g8")); }, 0},
      {"memory type of RH-B5", [] { return static_cast<int>(QMZ_DeviceInfo::GetDeviceMemoryType("RH-B5")); }, 1},
      {"video support of row 14", [] { return QMZ_DeviceInfo::IsVideoSupported(14); }, 1},
      {"video support of row 12", [] { return QMZ_DeviceInfo::IsVideoSupported(12); }, 0},
  };
  // EXPECT and not ASSERT: a failing case does not hide those after it, and its text tells which
  // one failed.
  for (const auto& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;

  // GetItem pulls a bad index back into the table (-5 to row 0, 100 to row 24), but
  // IsVideoSupported throws. With 25 rows, 25 is the first index past the end.
  EXPECT_THROW(QMZ_DeviceInfo::IsVideoSupported(25), std::out_of_range);
  EXPECT_THROW(QMZ_DeviceInfo::IsVideoSupported(-1), std::out_of_range);
  EXPECT_EQ(QMZ_DeviceInfo::GetItem(18).strPlaylistFolder, "SYSTEM\\PLAYLIST");
  EXPECT_EQ(QMZ_DeviceInfo::GetItem(15).strDisplayName, "RP-Z3(L)");
  for (int i = 0; i < QMZ_DeviceInfo::GetCount(); ++i) EXPECT_EQ(QMZ_DeviceInfo::GetItem(i).dwVendorID, 0x2F47u);

  QMZ_DeviceInfo::Close();
  EXPECT_EQ(QMZ_DeviceInfo::Open("ignored.ini"), 1);
  EXPECT_EQ(QMZ_DeviceInfo::GetCount(), 25) << "rebuilding does not append twice";
  // Opened again with no Close in between: the count must stay 25 and not grow to 50.
  QMZ_DeviceInfo::Open();
  EXPECT_EQ(QMZ_DeviceInfo::GetCount(), 25);
}

}  // namespace
