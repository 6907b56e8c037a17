// The braced text form of GUIDs, both ways, and what it refuses.
#include <gtest/gtest.h>

#include "plat/com.h"

using namespace plat;

namespace {

TEST(Guid, WellKnownIdsPrintAsTheirPublishedText) {
  // The fourth group and the last one both come from Data4: its first two bytes, then the other
  // six.
  EXPECT_EQ(GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, RoundTrip) {
  // All digits at their highest and a lone last digit show up a lost or misplaced byte.
  const char* texts[] = {
      "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}",
      "{B203C347-1A0C-4C9E-A716-1F5EB8361818}",
      "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
      "{00000000-0000-0000-0000-000000000001}",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    GUID g;
    ASSERT_TRUE(GuidFromString(t, &g));
    // Printing gives upper case, so the inputs are upper case to compare equal.
    EXPECT_EQ(GuidToString(g), t);

    // 38 characters and the terminator.
    OLECHAR wide[39];
    ASSERT_EQ(StringFromGUID2(g, wide, 39), 39);
    GUID back;
    EXPECT_EQ(CLSIDFromString(wide, &back), NOERROR);
    EXPECT_EQ(back, g);
    EXPECT_EQ(IIDFromString(wide, &back), S_OK);
    EXPECT_EQ(back, g);
  }
  GUID g;
  ASSERT_TRUE(GuidFromString("{e70b0bd1-b1ce-41b6-ae14-38b63dd87f55}", &g));  // lower case is read
  // The first three groups are read as whole numbers, while Data4 keeps the order of the text: AE
  // comes first and 55 last.
  EXPECT_EQ(g.Data1, 0xE70B0BD1u);
  EXPECT_EQ(g.Data2, 0xB1CE);
  EXPECT_EQ(g.Data3, 0x41B6);
  EXPECT_EQ(g.Data4[0], 0xAE);
  EXPECT_EQ(g.Data4[7], 0x55);
}

TEST(Guid, MalformedTextIsRefused) {
  const char* bad[] = {
      "",
      "E70B0BD1-B1CE-41B6-AE14-38B63DD87F55",      // no braces
      "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55",     // no closing brace
      "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}x",   // trailing text
      "{E70B0BD1B1CE-41B6-AE14-38B63DD87F55-}",    // dash moved
      "{E70B0BD1-B1CE-41B6-AE1438B63DD87F55A}",    // dash missing
      "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F5G}",    // not hex
      "{+70B0BD1-B1CE-41B6-AE14-38B63DD87F55}",    // a sign strtoul would take
      "{ 70B0BD1-B1CE-41B6-AE14-38B63DD87F55}",    // a blank
      "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F5}",     // short
      "QMZ_Crypto.QMZ_Cryptography",               // a ProgID is not a class id
  };
  for (const char* t : bad) {
    SCOPED_TRACE(t);
    // Starts with a known id, so a partial write by a failed parse would show.
    GUID g = IID_IClassFactory;
    EXPECT_FALSE(GuidFromString(t, &g));
    EXPECT_EQ(g, IID_IClassFactory);  // untouched
    // Widens character by character, which is enough because these texts are all ASCII.
    std::u16string wide(t, t + std::char_traits<char>::length(t));
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &g), CO_E_CLASSSTRING);
    // The same bad text gives a different error from each function, and callers may depend on
    // that.
    EXPECT_EQ(IIDFromString(wide.c_str(), &g), E_INVALIDARG);
  }
  GUID g;
  // The length and the dashes are right here; the one character outside ASCII causes the refusal.
  EXPECT_EQ(CLSIDFromString(u"{E70B0BD1-B1CE-41B6-AE14-38B63DD87F5\u00e9}", &g), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(nullptr, &g), CO_E_CLASSSTRING);
}

TEST(Guid, StringFromGuid2NeedsRoomForTheTerminator) {
  OLECHAR buf[39];
  // Room for the characters alone is not enough: the result is 0, not a shortened text.
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, 38), 0);
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buf, 39), 39);
  EXPECT_EQ(buf[38], 0);
  // StringFromCLSID allocates the text, so the test has to free it.
  LPOLESTR s = nullptr;
  ASSERT_EQ(StringFromCLSID(IID_IClassFactory, &s), S_OK);
  EXPECT_EQ(std::u16string(s), u"{00000001-0000-0000-C000-000000000046}");
  CoTaskMemFree(s);
}

}  // namespace
