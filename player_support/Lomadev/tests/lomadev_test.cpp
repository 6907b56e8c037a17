// The plug-in loaded by full path as the kit loads it: its count, version
// and records, and a load-use-unload cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Lomadev/Lomadev.h"
#include "plat/library.h"

namespace {

// Each buffer has exactly the size the header promises and starts as zeros, so a field the plug-in
// leaves alone reads as empty text or 0.
struct Fields {
  char name[lomadev::kNameBytes] = {}, address[lomadev::kAddressBytes] = {}, mail[lomadev::kMailBytes] = {};
  char phone[lomadev::kPhoneBytes] = {}, web[lomadev::kWebBytes] = {}, model[lomadev::kModelBytes] = {};
  char text1[lomadev::kTextBytes] = {}, text2[lomadev::kTextBytes] = {};
  char music[lomadev::kMusicFolderBytes] = {};
  unsigned char vendor[2] = {}, product[2] = {};
  unsigned int ids[2] = {};
  unsigned short p1 = 0;
  unsigned char p2 = 0, p6 = 0, p7 = 0;
  unsigned int p3 = 0, p5 = 0;
  signed char p4 = 0;
  // The arguments follow the export's order. Many neighbours are plain char pointers, so the
  // compiler would not notice two of them swapped.
  int Get(lomadev::GetDeviceInfoFn fn, int index) {
    return fn(index, name, vendor, product, ids, address, mail, phone, web, &p1, &p2, &p3, &p4, &p5, &p6, &p7, model,
              text1, text2, music);
  }
};

TEST(Lomadev, LoadedByFullPathReportsItsRecords) {
  plat::Library lib;
  ASSERT_TRUE(lib.Load(plat::ProgramLibraryPath("Lomadev")));
  auto info = lib.Function<lomadev::GetDLLInfoFn>("NDMM_GetDLLInfo");
  auto device = lib.Function<lomadev::GetDeviceInfoFn>("NDMM_GetDeviceInfo");
  // Calling a null function pointer would crash the test run, so a missing export ends the test
  // here.
  ASSERT_TRUE(info && device);

  int count = 0;
  char version[lomadev::kVersionBytes] = {};
  EXPECT_EQ(info(&count, version), 1);
  EXPECT_EQ(count, 22);
  EXPECT_STREQ(version, "1.00 build0823 _KORVEL");
  EXPECT_EQ(std::strlen(version), 22u);

  Fields f;
  // Index 3 is the fourth row; its product 0x500D must arrive as 0x50, then 0x0D.
  ASSERT_EQ(f.Get(device, 3), 1);
  EXPECT_STREQ(f.name, "Quil RP-13");
  EXPECT_EQ(f.vendor[0], 0x2F);
  EXPECT_EQ(f.vendor[1], 0x47);
  EXPECT_EQ(f.product[0], 0x50);
  EXPECT_EQ(f.product[1], 0x0D);
  EXPECT_STREQ(f.model, "RP-13");
  EXPECT_STREQ(f.music, "");

  Fields first;
  ASSERT_EQ(first.Get(device, 0), 1);
  EXPECT_STREQ(first.music, "MUSIC");
  EXPECT_STREQ(first.name, "RP-14");

  Fields v1;
  // In row 16 name and model differ, so mixing up these two fields would show.
  ASSERT_EQ(v1.Get(device, 16), 1);
  EXPECT_STREQ(v1.name, "RM-V1");
  EXPECT_STREQ(v1.model, "V1");
  EXPECT_EQ((v1.product[0] << 8) | v1.product[1], 0x503E);
}

TEST(Lomadev, RefusesAnIndexOutOfRange) {
  plat::Library lib;
  ASSERT_TRUE(lib.Load(plat::ProgramLibraryPath("Lomadev")));
  auto device = lib.Function<lomadev::GetDeviceInfoFn>("NDMM_GetDeviceInfo");
  ASSERT_TRUE(device);
  // The values are one below the first index, one past the last (21), and far outside.
  for (int index : {-1, 22, 1000}) {
    SCOPED_TRACE(index);
    Fields f;
    EXPECT_EQ(f.Get(device, index), 0);
    EXPECT_STREQ(f.name, "");  // nothing written
  }
  // The device pointer leads into the library and may not be called after this.
  lib.Free();
  EXPECT_FALSE(lib.loaded());
}

}  // namespace
