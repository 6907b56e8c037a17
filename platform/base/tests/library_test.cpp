/*
 * Loads a small test library by its full path, looks its functions up by name and by ordinal, and
 * checks that bare names, relative paths and unusable files are refused with an error.
 */
#include <gtest/gtest.h>

#include "plat/library.h"
#include "plat/path.h"

namespace {

std::string TestLibPath() { return plat::Join(QMZ_TEST_LIBRARY_DIR, plat::LibraryFileName("plat_base_testlib")); }

TEST(Library, LoadUseUnloadByNameAndOrdinal) {
  plat::Library lib;
  ASSERT_TRUE(lib.Load(TestLibPath()));
  auto answer = lib.Function<int (*)()>("TestLibAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  auto twice = lib.FunctionByOrdinal<int (*)(int)>(3);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  // The library's table lists ordinals 1 and 3, so 2 is a gap and gives null rather than a
  // neighbouring function.
  EXPECT_EQ(lib.Ordinal(2), nullptr);
  EXPECT_EQ(lib.Symbol("NoSuchFunction"), nullptr);
  EXPECT_EQ(plat::SymbolOf(lib.handle(), "TestLibAnswer"), reinterpret_cast<void*>(answer));
  lib.Free();
  EXPECT_FALSE(lib.loaded());
  EXPECT_EQ(lib.Symbol("TestLibAnswer"), nullptr);
}

TEST(Library, NeverLoadsByBareName) {
  const char* names[] = {"libplat_base_testlib.so", "libc.so.6", "./libplat_base_testlib.so", ""};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    plat::Library lib;
    auto s = lib.Load(n);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.error().code, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(lib.loaded());
  }
}

TEST(Library, MissingOrBadFileIsAnError) {
  plat::Library lib;
  auto s = lib.Load("/nonexistent/libnothing.so");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().code, ERROR_FILE_NOT_FOUND);
  // A text file rather than a shared library; only the failure is checked here, not its code.
  EXPECT_FALSE(lib.Load("/etc/hostname"));
}

}  // namespace
