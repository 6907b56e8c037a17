// Version arithmetic, the registry helpers and the probes on this platform.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "QMZ_Version/QMZ_Version.h"
#include "plat/file.h"
#include "plat/path.h"

namespace {
using QMZ::Version::QMZ_Version;

// Takes four WORD parts, so a part can't exceed 65535.
ULARGE_INTEGER V(WORD a, WORD b, WORD c, WORD d) { return QMZ_Version::MakeVersion(a, b, c, d); }

// The content of a stamped file, put together at run time so that this test
// program's own file holds no stamp but the build's.
std::string Stamp(const char* version) { return std::string("QMZ-FILE-") + "VERSION " + version; }

// The suite's version as the build gives it to every target.
ULARGE_INTEGER SuiteVersion() {
  unsigned a = 0, b = 0, c = 0;
  // The build's text has three parts, while a packed version has four, so the last one is filled
  // with 0.
  std::sscanf(QMZ_VERSION_TEXT, "%u.%u.%u", &a, &b, &c);
  return V(static_cast<WORD>(a), static_cast<WORD>(b), static_cast<WORD>(c), 0);
}

// Each test gets its own registry and environment, since the cases of this
// binary run side by side.
class VersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = plat::UniqueTempFolder("version");
    ASSERT_TRUE(f.ok());
    folder_ = *f;
    ASSERT_TRUE(plat::CreateFolders(folder_ + "/config").ok());
    // Must be set before a test touches the registry, so that its keys land in this test's own
    // folder and not in one shared with other tests.
    setenv("QMZ_CONFIG_DIR", (folder_ + "/config").c_str(), 1);
    // A value inherited from the caller's environment would make the DirectX test find files it
    // didn't write.
    unsetenv("QMZ_SYSTEM_DIR");
  }
  // Runs after a failed test too. Calling ok() uses up the result without checking it, so a failed
  // cleanup doesn't fail the test.
  void TearDown() override { plat::DeleteFolderTree(folder_).ok(); }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = plat::Join(folder_, name);
    // Creates the parent folders first, so a name like "web/bin/browser" works in an empty test
    // folder.
    EXPECT_TRUE(plat::CreateFolders(plat::Parent(path)).ok());
    EXPECT_TRUE(plat::WriteFileAtomic(path, content).ok());
    return path;
  }
  std::string folder_;
  QMZ_Version ver_;
};

TEST(VersionArithmetic, MakeAndCompare) {
  ULARGE_INTEGER v = V(4, 0, 2005, 9210);
  EXPECT_EQ(v.u.HighPart, 0x00040000u);
  // The two low parts in hex: 2005 is 0x07D5 and 9210 is 0x23FA.
  EXPECT_EQ(v.u.LowPart, 0x07D523FAu);
  EXPECT_EQ(QMZ_Version::CompareVersion(V(1, 2, 3, 4), V(1, 2, 3, 5)), -1);
  // Shows that a higher first part outweighs the largest possible values in the other three.
  EXPECT_EQ(QMZ_Version::CompareVersion(V(2, 0, 0, 0), V(1, 65535, 65535, 65535)), 1);
  EXPECT_EQ(QMZ_Version::CompareVersion(V(3, 1, 0, 0), V(3, 1, 0, 0)), 0);
  EXPECT_TRUE(QMZ_Version::IsNullVersion(QMZ_Version::GetNullVersion()));
  EXPECT_FALSE(QMZ_Version::IsNullVersion(V(0, 0, 0, 1)));
}

TEST_F(VersionTest, FileVersionComesFromTheBuildStamp) {
  ULARGE_INTEGER v;
  for (const std::string& file : {plat::Join(QMZ_TEST_PROGRAM_DIR, "libQMZ_Version.so"),
                                  plat::Join(QMZ_TEST_PROGRAM_DIR, "libplat_base.so"), std::string("/proc/self/exe")}) {
    SCOPED_TRACE(file);
    // Clears the result of the previous file, which would otherwise satisfy the comparison by
    // itself.
    v.QuadPart = 0;
    ASSERT_EQ(ver_.GetFileVersion(file.c_str(), &v), S_OK);
    EXPECT_EQ(v.QuadPart, SuiteVersion().QuadPart);
  }
  EXPECT_EQ(ver_.GetFileVersion(Write("plain.dll", "no stamp here").c_str(), &v), E_FAIL);
  // A stamp with two of the four parts is refused, not filled up with zeros.
  EXPECT_EQ(ver_.GetFileVersion(Write("bad.dll", Stamp("1.2")).c_str(), &v), E_FAIL);
  EXPECT_EQ(ver_.GetFileVersion((folder_ + "/missing.dll").c_str(), &v), E_FAIL);
  EXPECT_EQ(ver_.GetFileVersion(nullptr, &v), E_INVALIDARG);
  EXPECT_EQ(ver_.GetFileVersion("x", nullptr), E_INVALIDARG);
}

TEST_F(VersionTest, OsIdentity) {
  // NAME stands first on purpose of the check: PRETTY_NAME must win although it comes later in the
  // file.
  setenv("QMZ_OS_RELEASE", Write("os-release", "NAME=\"Plain\"\nPRETTY_NAME=\"Test Linux 9 (fixture)\"\n").c_str(), 1);
  DWORD id = 5;
  char text[256];
  EXPECT_EQ(ver_.GetOSVersion(&id, text, 0), E_INVALIDARG);
  // The starting value 5 proves that a refused call doesn't write the id.
  EXPECT_EQ(id, 5u);
  ASSERT_EQ(ver_.GetOSVersion(&id, text, sizeof text), S_OK);
  EXPECT_EQ(id, 0x80000000u) << "the NT family bit";
  // Only the beginning is compared, since the kernel release and machine name differ between
  // hosts.
  EXPECT_EQ(std::string(text).rfind("Test Linux 9 (fixture) (Linux ", 0), 0u) << text;
  char small[6];
  ASSERT_EQ(ver_.GetOSVersion(&id, small, sizeof small), S_OK);
  // Six bytes hold five characters and the zero. The system details then find the buffer full and
  // are dropped.
  EXPECT_STREQ(small, "Test ");
  unsetenv("QMZ_OS_RELEASE");
}

TEST_F(VersionTest, CompatibleLanguage) {
  struct Case {
    const char* lang;
    UINT want;
  } cases[] = {{"ko_KR.UTF-8", 1042}, {"en_GB.UTF-8", 1033}, {"ja_JP.UTF-8", 1033}, {"fr_FR", 1033}, {"C", 1033}};
  // LC_ALL and LC_MESSAGES take precedence over LANG, so either one would hide the languages set
  // in the loop.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    UINT lcid = 0;
    EXPECT_EQ(ver_.GetCompatibleOSLCID(&lcid), S_OK);
    EXPECT_EQ(lcid, c.want);
  }
  setenv("LANG", "ja_JP.UTF-8", 1);
  // The plain language is still Japanese, 1041; the reduction to 1033 belongs to
  // GetCompatibleOSLCID alone.
  EXPECT_EQ(QMZ::Version::UserDefaultLangID(), 1041);
}

TEST_F(VersionTest, RegistryHelpers) {
  const char* key = "Software\\QuilTest\\Version";
  // The junk text shows that a failed read replaces the old content with the default.
  char out[16] = "junk";
  EXPECT_EQ(QMZ_Version::SHRegReadString(HKEY_CURRENT_USER, key, "Missing", "dflt", out, sizeof out), E_FAIL);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(QMZ_Version::SHRegReadString(HKEY_CURRENT_USER, key, "Missing", "a long default", out, 5), E_FAIL);
  EXPECT_STREQ(out, "a lo") << "cut to the output's size";
  EXPECT_EQ(QMZ_Version::SHRegReadString(HKEY_CURRENT_USER, key, "x", "", out, 0), E_FAIL);
  EXPECT_EQ(QMZ_Version::SHRegWriteString(HKEY_CURRENT_USER, key, "Name", "Quil"), S_OK);
  EXPECT_EQ(QMZ_Version::SHRegReadString(HKEY_CURRENT_USER, key, "Name", "", out, sizeof out), S_OK);
  EXPECT_STREQ(out, "Quil");
  EXPECT_EQ(QMZ_Version::SHRegWriteString(HKEY_CURRENT_USER, key, nullptr, "x"), E_FAIL);
  // The same read gives the default 7 before the write and the stored 42 after it.
  EXPECT_EQ(QMZ_Version::SHRegReadInt(HKEY_CURRENT_USER, key, "Count", 7), 7u);
  EXPECT_EQ(QMZ_Version::SHRegWriteInt(HKEY_CURRENT_USER, key, "Count", 42), S_OK);
  EXPECT_EQ(QMZ_Version::SHRegReadInt(HKEY_CURRENT_USER, key, "Count", 7), 42u);
  // A null key name gives 0, not the default 7.
  EXPECT_EQ(QMZ_Version::SHRegReadInt(HKEY_CURRENT_USER, nullptr, "Count", 7), 0u);
  EXPECT_EQ(QMZ_Version::SHRegWriteInt(HKEY_CURRENT_USER, key, nullptr, 1), 0);
}

TEST_F(VersionTest, ComponentsNotInstalledHereAndRegisteredOnes) {
  ULARGE_INTEGER v;
  DWORD d = 0;
  // The test's registry starts empty, so every probe must fail before the registrations below are
  // made.
  EXPECT_EQ(ver_.GetIEVersion(&v), E_FAIL);
  EXPECT_EQ(ver_.GetARVersion(&v), E_FAIL);
  EXPECT_EQ(ver_.GetARKoreanSupport(&v), E_FAIL);
  EXPECT_EQ(ver_.GetWMPVersion(&v), E_FAIL);
  EXPECT_EQ(ver_.GetWMPVersion(&d), E_FAIL);
  EXPECT_EQ(ver_.GetWMEVersion(&v), E_FAIL);
  EXPECT_EQ(ver_.GetGIMEKorVersion(&v), E_FAIL);
  EXPECT_EQ(ver_.GetIEVersion(nullptr), E_INVALIDARG);

  // A component registered the way its probe looks for it is found.
  std::string browser = Write("web/bin/browser", Stamp("6.0.2900.2180"));
  // The quoted path followed by an option checks that the probe cuts the command down to the
  // program.
  ASSERT_EQ(QMZ_Version::SHRegWriteString(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", "",
                                          ("\"" + browser + "\" -nohome").c_str()),
            S_OK);
  ASSERT_EQ(ver_.GetIEVersion(&v), S_OK);
  EXPECT_EQ(v.QuadPart, V(6, 0, 2900, 2180).QuadPart);

  std::string reader = Write("reader/Reader/reader.exe", Stamp("5.0.5.0"));
  QMZ_Version::SHRegWriteString(HKEY_CLASSES_ROOT, ".pdf", "", "PdfDoc");
  QMZ_Version::SHRegWriteString(HKEY_CLASSES_ROOT, "PdfDoc\\shell\\open\\command", "", ("\"" + reader + "\" \"%1\"").c_str());
  ASSERT_EQ(ver_.GetARVersion(&v), S_OK);
  EXPECT_EQ(v.QuadPart, V(5, 0, 5, 0).QuadPart);
  EXPECT_EQ(ver_.GetARKoreanSupport(&v), E_FAIL) << "version 5 without the Korean fonts or add-on";
  // The font goes beside the program's own folder: the program is in reader/Reader, so the probe
  // looks in reader/Resource.
  Write("reader/Resource/CIDFont/AdobeMyungjoStd-Medium-Acro.otf", "font");
  EXPECT_EQ(ver_.GetARKoreanSupport(&v), S_OK);

  // Registers just the second class that the DWORD overload checks, so its 0x50100 answer is
  // expected. No file is needed.
  QMZ_Version::SHRegWriteString(HKEY_CLASSES_ROOT, "CLSID\\{05589FA1-C356-11CE-BF01-00AA0055595A}", "", "Player");
  EXPECT_EQ(ver_.GetWMPVersion(&d), S_OK);
  EXPECT_EQ(d, 0x50100u);
}

TEST_F(VersionTest, DirectXFromSystemFiles) {
  // Starts at 1 so that the expected 0 must have been written by the call.
  DWORD d = 1;
  char text[16];
  // Asking for the diagnostic route still succeeds, because its failure leads on to the file
  // route.
  ASSERT_EQ(ver_.GetDiectXVersion(&d, text, sizeof text, true), S_OK);
  EXPECT_EQ(d, 0u) << "no system folder: 0.0";
  EXPECT_STREQ(text, "0.0");

  std::string sys = folder_ + "/system";
  Write("system/ddraw.dll", Stamp("4.8.0.400"));
  Write("system/d3d8.dll", Stamp("4.8.1.901"));
  Write("system/dpnet.dll", Stamp("5.1.0.0"));  // first part 5 below 5.2.3677.134: no match
  setenv("QMZ_SYSTEM_DIR", sys.c_str(), 1);
  ASSERT_EQ(ver_.GetDiectXVersion(&d, text, sizeof text, false), S_OK);
  EXPECT_EQ(d, 0x00080101u);
  EXPECT_STREQ(text, "8.1a");
  // Three bytes leave room for two characters and the zero, so "8.1a" is cut to "8.".
  char cut[3];
  ver_.GetDiectXVersion(&d, cut, sizeof cut, false);
  EXPECT_STREQ(cut, "8.");
  ULARGE_INTEGER v;
  ASSERT_EQ(ver_.GetDiectXVersion(&v, nullptr, 0, false), S_OK);
  EXPECT_EQ(v.QuadPart, V(8, 1, 1, 0).QuadPart);
  // The cast picks the overload, since a bare null pointer would fit both.
  EXPECT_EQ(ver_.GetDiectXVersion(static_cast<ULARGE_INTEGER*>(nullptr), nullptr, 0, false), E_INVALIDARG);
  // The other files stay in place, so this shows that d3d9.dll overrides the 8.1a found from them
  // and drops the letter.
  Write("system/d3d9.dll", Stamp("4.9.0.904"));
  ASSERT_EQ(ver_.GetDiectXVersion(&d, text, sizeof text, false), S_OK);
  EXPECT_EQ(d, 0x00090000u);
  EXPECT_STREQ(text, "9.0");
}

}  // namespace
