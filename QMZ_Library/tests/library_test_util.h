// Helpers shared by the library's tests: a temporary folder per test, a
// byte builder for library files, and a readable snapshot of a model.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/locations.h"

namespace qmz_test {

// A fixture that overrides SetUp or TearDown has to call the one here as well: P joins names to
// dir, which is empty until SetUp has run.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = plat::UniqueTempFolder("libtest");
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(d) << d.error().message;
    dir = *d;
  }
  // The result is dropped on purpose; a folder that cannot be removed does not fail the test.
  void TearDown() override { (void)plat::DeleteFolderTree(dir); }
  std::string P(const std::string& name) const { return plat::Join(dir, name); }
  std::string dir;
};

// Builds library-file bytes by hand, field by field.
struct Bytes {
  std::string b;
  // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
  Bytes& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Bytes& byte(std::uint8_t v) {
    b.push_back(char(v));
    return *this;
  }
  // A byte count and then the bytes, with no terminator: "ab" gives 02 00 00 00 61 62.
  Bytes& str(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    b += s;
    return *this;
  }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
  // Takes exactly three characters after the carriage return, so the argument must have at least
  // that many.
  Bytes& tag(const char* three) {
    b.push_back('\r');
    b.append(three, 3);
    return *this;
  }
};

// Everything stored of a model, as text, for "unchanged" and "equal" checks.
inline std::string Snapshot(QMZ::Library::QMZ_Manager& m) {
  // One line for each library item, then one for each playlist; tests rely on this order to pick
  // out an item's line.
  std::string s;
  for (unsigned i = 0; i < m.m_Library.Count(); ++i) {
    const auto& it = m.m_Library[i];
    s += "item " + std::to_string(i) + " ref=" + std::to_string(it.m_nRefCount) + " [" +
         it.m_sPath + "|" + it.m_sTitle + "|" + it.m_sArtist + "|" + it.m_sAlbum + "|" +
         it.m_sComposer + "|" + it.m_sGenre + "|" + it.m_sYear + "|" + it.m_sComment + "|" +
         it.m_sCopyright + "|" + it.m_sTrack + "|" + it.m_sDisc + "|" + it.m_sSpareA + "|" +
         it.m_sSpareB + "|" + it.m_sChannel + "|" + it.m_sSpareC + "] " +
         std::to_string(it.m_nFileSize) + "," + std::to_string(it.m_nBitRate) + "," +
         std::to_string(it.m_nSampleRate) + "," + std::to_string(it.m_nDuration) + "," +
         std::to_string(it.m_bLyrics) + "," + std::to_string(it.m_nReserved) + "," +
         std::to_string(it.m_nUserValue1) + "," + std::to_string(it.m_nUserFlag);
    for (int v : it.m_nUserValue) s += "," + std::to_string(v);
    s += "\n";
  }
  for (unsigned j = 0; j < m.m_PlaylistSet.Count(); ++j) {
    const auto& pl = m.m_PlaylistSet[j];
    s += "list " + std::to_string(j) + " '" + pl.m_sName + "':";
    // Entries are written as library indexes in playlist order, so a moved entry changes the text
    // too.
    for (unsigned e = 0; e < pl.Count(); ++e) s += " " + std::to_string(pl[e].m_nLibraryIndex);
    s += "\n";
  }
  return s;
}

}  // namespace qmz_test
