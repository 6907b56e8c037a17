// The resource string accessor.
#include <gtest/gtest.h>
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace {
using QMZ::Controls::QMZ_MessageBox;

// A missing id is reported in decimal and in hexadecimal, and the caller gets empty text.
TEST(ResString, MissingIdGivesEmptyTextAndOneDebugLine) {
  plat::ClearDebugOutput();
  EXPECT_EQ(QMZ_MessageBox::QMZ_GetResString(12345), "");
  auto lines = plat::RecentDebugOutput();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[QuilStudio] Resource string not found : 12345(0x3039)\n");
  plat::ClearDebugOutput();
  // The mask keeps the low 16 bits, 0xBCDE, whose letters show that the hexadecimal is printed in
  // capitals.
  QMZ_MessageBox::QMZ_GetResString(0xABCDE & 0xFFFF);
  EXPECT_EQ(plat::RecentDebugOutput().at(0), "[QuilStudio] Resource string not found : 48350(0xBCDE)\n");
}

TEST(ResString, PresentIdIsReturnedWhole) {
  auto folder = plat::UniqueTempFolder("resstr");
  ASSERT_TRUE(folder.ok());
  std::string lib = plat::Join(*folder, "QMZ_DllLong");
  ASSERT_TRUE(plat::CreateFolders(lib).ok());
  // The text is long and ends in a non-ASCII character, so a cut at a fixed length or inside that
  // character would show in the comparison.
  std::string long_text(5000, 'x');
  long_text += " 끝";
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Join(lib, "strings.txt"), "77 " + long_text + "\n").ok());
  auto h = plat::LoadResourceLibrary(lib);
  ASSERT_TRUE(h.ok());
  plat::SetResourceHandle(*h);
  plat::ClearDebugOutput();
  EXPECT_EQ(QMZ_MessageBox::QMZ_GetResString(77), long_text);
  EXPECT_TRUE(plat::RecentDebugOutput().empty());
  // The handle is reset before the library is freed, so that later lookups do not go through a
  // freed library.
  plat::SetResourceHandle(nullptr);
  plat::FreeResourceLibrary(*h);
  plat::DeleteFolderTree(*folder).ok();
}

}  // namespace
