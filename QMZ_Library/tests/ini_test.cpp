/*
 * Checks how the settings object loads, repairs, saves and hides its values, against a registry
 * and a secret store placed under a temporary home. Constructing a QMZ_Ini on the test's key loads
 * it, and m_bDirty tells whether the load had to replace something. Save, or the destructor while
 * m_bDirty is set, writes the values back. Many tests therefore put the object in an inner block
 * and look at the registry after the block ends. The login password takes a path of its own
 * through the secret store, including the move of an enciphered one out of the registry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <future>
#include "QMZ_Library/QMZ_Ini.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "secret_store.h"

using QMZ::Util::QMZ_Ini;
namespace secret = QMZ::Util::secret;

namespace {

// SetUp changes the environment of the whole process and TearDown does not put it back. A test
// that alters LANG or QMZ_PROGRAM_DIR relies on the next SetUp to set them again.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file store is forced so that the password tests can look at the file itself; the last
    // test removes this setting again.
    setenv("QMZ_SECRET_STORE", "file", 1);
    setenv("LANG", "C", 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they must go for the language set here,
    // or later by a test, to count.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    auto d = plat::UniqueTempFolder("initest");
    // A failed assertion leaves SetUp here, before the result is dereferenced, and the test body
    // is then not run.
    ASSERT_TRUE(d);
    home = *d;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // Hives and secrets of this test alone.
    setenv("QMZ_CONFIG_DIR", (home + "/config").c_str(), 1);
    // The cipher service is registered from here when it is not yet.
    setenv("QMZ_PROGRAM_DIR", QMZ_TEST_PROGRAM_DIR, 1);
    // The running test's name ends the key, so two tests of this fixture do not meet in the same
    // settings.
    key = std::string("Software\\Korvel\\Test\\") +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    (void)plat::RegDeleteTree(HKEY_CURRENT_USER, key.c_str());
  }
  // The results are dropped because a test may have left nothing to delete.
  void TearDown() override {
    (void)plat::RegDeleteTree(HKEY_CURRENT_USER, key.c_str());
    (void)plat::DeleteFile(secret::FilePath(key, "login-password"));
    (void)plat::DeleteFolderTree(home);
  }

  // The stored text of a value, or "<missing>".
  std::string Stored(const char* section, const char* name) {
    // A missing section, a missing value and a failed query give the same "<missing>". A value of
    // another type gives its number instead, so a REG_DWORD reads as "<type 4>" and cannot pass
    // for text.
    HKEY k = nullptr;
    if (plat::RegOpenKeyEx(HKEY_CURRENT_USER, (key + "\\" + section).c_str(), 0, KEY_READ, &k) !=
        ERROR_SUCCESS)
      return "<missing>";
    char buf[4096];
    DWORD type = 0, size = sizeof buf;
    const LONG rc = plat::RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    plat::RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return "<missing>";
    return type == REG_SZ ? std::string(buf) : "<type " + std::to_string(type) + ">";
  }
  // The size counts the terminating null, so "150" is stored as 4 bytes. A failed ASSERT ends this
  // helper and not the calling test, which goes on with the failure recorded.
  void Put(const char* section, const char* name, const std::string& text) {
    HKEY k = nullptr;
    ASSERT_EQ(plat::RegCreateKey(HKEY_CURRENT_USER, (key + "\\" + section).c_str(), &k), 0);
    ASSERT_EQ(plat::RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  DWORD(text.size() + 1)),
              0);
    plat::RegCloseKey(k);
  }
  // Counts the values directly in one section; a section that cannot be opened counts as 0. The
  // bare condition works because ERROR_SUCCESS is zero.
  DWORD ValueCount(const char* section) {
    HKEY k = nullptr;
    if (plat::RegOpenKeyEx(HKEY_CURRENT_USER, (key + "\\" + section).c_str(), 0, KEY_READ, &k))
      return 0;
    DWORD n = 0;
    plat::RegQueryInfoKey(k, nullptr, nullptr, &n, nullptr, nullptr);
    plat::RegCloseKey(k);
    return n;
  }
  // Writes every value once so that later loads find a complete key.
  void WriteAll() { QMZ_Ini ini(key.c_str()); }

  // home is the temporary folder that TearDown deletes. key is the settings root, to which Stored,
  // Put and ValueCount append a backslash and the section.
  std::string home, key;
};

TEST_F(IniTest, EmptyKeyGivesDefaultsAndEveryValueIsWritten) {
  {
    QMZ_Ini ini(key.c_str());
    // Nothing is stored yet, so each value comes from its default and the object is due for
    // writing.
    EXPECT_EQ(ini.m_bDirty, 1);
    EXPECT_EQ(ini.bTestMode, 0);
    EXPECT_EQ(ini.bAutoStart, 1);
    EXPECT_EQ(ini.nPlayerVolume, 50);
    EXPECT_EQ(ini.CDRIP_Bitrate, 7);
    EXPECT_EQ(ini.CDRIP_VBRCheck, -1);
    EXPECT_EQ(ini.File_Transfer_VBRCheck, -1);
    EXPECT_EQ(ini.sSaveFolder, home + "/Music/BrantelMediaStudio");
    EXPECT_EQ(ini.sSaveVideoFolder, home + "/Videos/BrantelMediaStudio");
    EXPECT_EQ(ini.sSaveImageFolder, home + "/Pictures/BrantelMediaStudio");
    EXPECT_EQ(ini.CDRIP_Path, ini.sSaveImageFolder);
    EXPECT_EQ(ini.File_Transfer_Path, ini.sSaveImageFolder);
    EXPECT_EQ(ini.sLoginPWD, "");
  }
  // The block above has ended, so the destructor has written the defaults. A new setting changes
  // the count of its section here.
  EXPECT_EQ(ValueCount("General"), 9u);
  EXPECT_EQ(ValueCount("Login"), 1u) << "only the user id: the password is not in the registry";
  EXPECT_EQ(ValueCount("Player"), 1u);
  EXPECT_EQ(ValueCount("DownDevice"), 3u);
  EXPECT_EQ(ValueCount("Ripping"), 6u);
  EXPECT_EQ(Stored("Ripping", "sCDDBServer"), "") << "no CD-database server unless the user sets one";
  EXPECT_EQ(ValueCount("Transfer"), 4u);
  EXPECT_EQ(Stored("Player", "nPlayerVolume"), "50");
  EXPECT_EQ(Stored("Ripping", "CDRIP_VBRCheck"), "-1");
  // A second load finds a complete key, so nothing needs writing.
  QMZ_Ini again(key.c_str());
  EXPECT_EQ(again.m_bDirty, 0);
}

// The language picks the last folder name, and the desktop's file picks the parent. The file names
// a music folder alone, so the pictures keep the default parent. $HOME inside the file has to be
// expanded for the first check to hold.
TEST_F(IniTest, KoreanUserAndDesktopFolders) {
  setenv("LANG", "ko_KR.UTF-8", 1);
  ASSERT_TRUE(plat::CreateFolders(home + "/.config"));
  ASSERT_TRUE(plat::WriteFileAtomic(home + "/.config/user-dirs.dirs",
                                    "# written by the desktop\nXDG_MUSIC_DIR=\"$HOME/음악\"\n"));
  QMZ_Ini ini(key.c_str());
  EXPECT_EQ(ini.sSaveFolder, home + "/음악/QuilStudio");
  EXPECT_EQ(ini.sSaveImageFolder, home + "/Pictures/QuilStudio");
}

// An out-of-range or unreadable text gives the default, not the nearest bound: a stored volume of
// 150 loads as 50, sets m_bDirty and is saved as "50". Hexadecimal "0x1A" loads as 26 without
// setting m_bDirty, yet the explicit Save still rewrites it as "26".
TEST_F(IniTest, StoredValuesRangesAndForms) {
  WriteAll();
  struct Case {
    const char* section;
    const char* name;
    const char* stored;
    // A pointer to member lets one loop check a different field for each row.
    int QMZ_Ini::*member;
    int loaded;
    bool dirty;
    const char* written;  // after a save
  } cases[] = {
      {"Player", "nPlayerVolume", "150", &QMZ_Ini::nPlayerVolume, 50, true, "50"},
      {"Player", "nPlayerVolume", "100", &QMZ_Ini::nPlayerVolume, 100, false, "100"},
      {"Player", "nPlayerVolume", "-1", &QMZ_Ini::nPlayerVolume, 50, true, "50"},
      {"Ripping", "CDRIP_VBRCheck", "-1", &QMZ_Ini::CDRIP_VBRCheck, -1, false, "-1"},
      {"Ripping", "CDRIP_VBRCheck", "-2", &QMZ_Ini::CDRIP_VBRCheck, -1, true, "-1"},
      {"Ripping", "CDRIP_Bitrate", "26", &QMZ_Ini::CDRIP_Bitrate, 7, true, "7"},
      {"Transfer", "File_Transfer_MediaType", "2", &QMZ_Ini::File_Transfer_MediaType, 2, false, "2"},
      {"DownDevice", "bDeviceType", "0x1A", &QMZ_Ini::bDeviceType, 26, false, "26"},
      {"DownDevice", "bDeviceType", "0X1a", &QMZ_Ini::bDeviceType, 26, false, "26"},
      {"General", "bAutoStart", "", &QMZ_Ini::bAutoStart, 1, false, "1"},
      {"General", "bAutoStart", "yes", &QMZ_Ini::bAutoStart, 1, true, "1"},
      {"General", "bTestMode", "7", &QMZ_Ini::bTestMode, 7, false, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
    // The previous round saved a valid text for its value, so m_bDirty now depends on this row
    // alone.
    Put(c.section, c.name, c.stored);
    {
      QMZ_Ini ini(key.c_str());
      EXPECT_EQ(ini.*c.member, c.loaded);
      EXPECT_EQ(ini.m_bDirty, c.dirty ? 1 : 0);
      EXPECT_TRUE(ini.Save());
      EXPECT_EQ(ini.m_bDirty, 0);
    }
    EXPECT_EQ(Stored(c.section, c.name), c.written);
  }
}

// Saving treats a bad number differently from loading: 150 set in memory is written as the nearest
// bound, 100, while a stored 150 would load as the default 50. In the same way -9 becomes -1.
TEST_F(IniTest, MembersAreClampedWhenSaved) {
  {
    QMZ_Ini ini(key.c_str());
    ini.nPlayerVolume = 150;
    ini.CDRIP_VBRCheck = -9;
    ini.sDeviceName = "플레이어";
    // Assigning a member does not raise the flag, so code that relies on the destructor to save
    // must set it.
    ini.m_bDirty = 1;
  }
  EXPECT_EQ(Stored("Player", "nPlayerVolume"), "100");
  EXPECT_EQ(Stored("Ripping", "CDRIP_VBRCheck"), "-1");
  QMZ_Ini ini(key.c_str());
  EXPECT_EQ(ini.sDeviceName, "플레이어");
}

TEST_F(IniTest, TextLengthsAndTypes) {
  WriteAll();
  // With the terminating null, 1283 characters take 1284 bytes and still load; one character more
  // counts as missing.
  const std::string fits(1283, 'a'), too_long(1284, 'b');
  Put("General", "sLDBInstallPath", fits);
  Put("DownDevice", "sDeviceName", too_long);
  HKEY k = nullptr;
  ASSERT_EQ(plat::RegCreateKey(HKEY_CURRENT_USER, (key + "\\Player").c_str(), &k), 0);
  // Put writes text only, so the number goes in directly. It differs from the default 50, so a
  // loader that accepted it would be noticed.
  const DWORD volume = 30;
  ASSERT_EQ(plat::RegSetValueEx(k, "nPlayerVolume", 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&volume), 4), 0);
  plat::RegCloseKey(k);
  {
    QMZ_Ini ini(key.c_str());
    EXPECT_EQ(ini.sLDBInstallPath, fits);
    EXPECT_EQ(ini.sDeviceName, "") << "a value longer than the buffer counts as missing";
    EXPECT_EQ(ini.nPlayerVolume, 50) << "a REG_DWORD counts as missing";
    EXPECT_EQ(ini.m_bDirty, 1);
  }
  // The destructor has replaced the number with text; Stored would show "<type 4>" if the old type
  // were still there.
  EXPECT_EQ(Stored("Player", "nPlayerVolume"), "50");
  EXPECT_EQ(Stored("General", "sLDBInstallPath"), fits);
}

TEST_F(IniTest, FailedWritesAreReportedAndKeepTheStoredValue) {
  WriteAll();
  Put("DownDevice", "sDeviceName", "old device");
  QMZ_Ini ini(key.c_str());
  // One value that cannot be written makes Save return false but does not stop it from writing the
  // others.
  ini.sDeviceName = std::string(1284, 'x');  // would not load again
  EXPECT_FALSE(ini.Save());
  EXPECT_EQ(ini.m_bDirty, 1) << "stays dirty, so the destructor tries again";
  EXPECT_EQ(Stored("DownDevice", "sDeviceName"), "old device");
  EXPECT_EQ(Stored("General", "bAutoStart"), "1") << "the other values are written";
  // The same object can be corrected and saved again, which also clears the way for its
  // destructor.
  ini.sDeviceName = "new device";
  EXPECT_TRUE(ini.Save());
  EXPECT_EQ(Stored("DownDevice", "sDeviceName"), "new device");
}

TEST_F(IniTest, PasswordIsKeptOutOfTheRegistry) {
  const std::string password = "Pa55-word-비밀-7Q";
  {
    QMZ_Ini ini(key.c_str());
    ini.sLoginUID = "someone";
    ini.sLoginPWD = password;
    EXPECT_TRUE(ini.Save());
  }
  // The whole hive file is searched, so the plain password would be found under any value name,
  // not just the expected one.
  const std::string hive = *plat::ReadFile(plat::Join(plat::ConfigFolder(), "HKCU.hive"));
  EXPECT_EQ(hive.find(password), std::string::npos);
  EXPECT_EQ(hive.find("sEncryptLoginPWD"), std::string::npos);
  EXPECT_EQ(Stored("Login", "sLoginUID"), "someone");

  const std::string file = secret::FilePath(key, "login-password");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner
  // alone. The folder needs the execute bit as well to be entered, hence 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(plat::Parent(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  {
    QMZ_Ini ini(key.c_str());
    EXPECT_EQ(ini.sLoginPWD, password);
    EXPECT_EQ(ini.m_bDirty, 0);
    // Clearing a password that was loaded means deleting it; compare the test below, where an
    // empty member means that nothing could be read.
    ini.sLoginPWD.clear();
    EXPECT_TRUE(ini.Save());
  }
  EXPECT_FALSE(plat::FileExists(file)) << "an emptied password leaves nothing behind";
  QMZ_Ini ini(key.c_str());
  EXPECT_EQ(ini.sLoginPWD, "");
}

TEST_F(IniTest, UnreadablePasswordIsNeverOverwrittenWithEmpty) {
  // A stored secret that cannot be read (here: a folder in its place).
  const std::string file = secret::FilePath(key, "login-password");
  ASSERT_TRUE(plat::CreateFolders(file));
  {
    QMZ_Ini ini(key.c_str());
    EXPECT_EQ(ini.sLoginPWD, "");
    ini.bAutoLogin = 1;
    // Save succeeds and leaves the unreadable secret in place: the member is empty because reading
    // failed, not because the user cleared it.
    EXPECT_TRUE(ini.Save());
  }
  EXPECT_TRUE(plat::DirectoryExists(file));
  ASSERT_TRUE(plat::RemoveFolder(file));
}

TEST_F(IniTest, PasswordThatCannotBeStoredIsReported) {
  // The secrets folder cannot be made: a file stands in its place.
  const std::string folder = plat::Parent(secret::FilePath(key, "login-password"));
  ASSERT_TRUE(plat::WriteFileAtomic(folder, "not a folder"));
  {
    QMZ_Ini ini(key.c_str());
    ini.sLoginPWD = "something";
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(ini.m_bDirty, 1);
  }
  // The file goes only after the object is gone, because its destructor tries the save again while
  // m_bDirty is set.
  ASSERT_TRUE(plat::DeleteFile(folder));
}

// The first settings object registers the cipher service from the
// program's folder; a password an older version enciphered in the registry
// is moved to the secret store and removed from the registry.
TEST_F(IniTest, EncipheredPasswordIsMovedOutOfTheRegistry) {
  WriteAll();
  HKEY k = nullptr;
  // WriteAll above constructed a settings object, and the class key must exist as a result.
  ASSERT_EQ(plat::RegOpenKeyEx(HKEY_CLASSES_ROOT, "QMZ_Crypto.QMZ_Cryptography\\CLSID", 0,
                               KEY_READ, &k),
            ERROR_SUCCESS)
      << "registered by the settings";
  plat::RegCloseKey(k);

  std::string enciphered;
  {
    QMZ_Ini ini(key.c_str());
    enciphered = ini.EncryptPassword("old-비밀");
    ASSERT_FALSE(enciphered.empty());
    EXPECT_EQ(ini.DecryptPassword(enciphered), "old-비밀");
    EXPECT_EQ(ini.DecryptPassword("not hex!"), "");
  }
  // Recreates the old layout: the enciphered text in the registry and no password in the secret
  // store.
  Put("Login", "sEncryptLoginPWD", enciphered);
  {
    QMZ_Ini ini(key.c_str());
    EXPECT_EQ(ini.sLoginPWD, "old-비밀");
    // Loading deciphers the password and marks the object dirty; the destructor then completes the
    // move, so the registry is checked after the block.
    EXPECT_EQ(ini.m_bDirty, 1);
  }
  EXPECT_EQ(Stored("Login", "sEncryptLoginPWD"), "<missing>");
  const secret::Lookup moved = secret::Load(key, "login-password");
  EXPECT_EQ(moved.found, secret::Found::Yes);
  EXPECT_EQ(moved.value, "old-비밀");
  QMZ_Ini ini(key.c_str());
  EXPECT_EQ(ini.sLoginPWD, "old-비밀");
  EXPECT_EQ(ini.m_bDirty, 0);
}

// Without the cipher service (nothing to register it from), or with a text
// it refuses, the stored value is kept, never replaced by an empty text.
TEST_F(IniTest, EncipheredPasswordIsLeftWhenItCannotBeDeciphered) {
  // The round without the service must come first. The deletes below do not touch
  // HKEY_CLASSES_ROOT, where a registration made by the other round would remain.
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "a text the service refuses" : "no cipher service");
    (void)plat::RegDeleteTree(HKEY_CURRENT_USER, key.c_str());
    (void)plat::DeleteFile(secret::FilePath(key, "login-password"));
    const std::string nowhere = home + "/no-program";
    ASSERT_TRUE(plat::CreateFolders(nowhere));
    setenv("QMZ_PROGRAM_DIR", service ? QMZ_TEST_PROGRAM_DIR : nowhere.c_str(), 1);
    WriteAll();
    // The first text is well-formed hexadecimal, so in that round it is the missing service that
    // prevents deciphering.
    const std::string stored = service ? "not hex!" : "0A1B2C";
    Put("Login", "sEncryptLoginPWD", stored);
    {
      QMZ_Ini ini(key.c_str());
      EXPECT_EQ(ini.sEncryptLoginPWD, stored);
      EXPECT_EQ(ini.sLoginPWD, "");
      ini.m_bDirty = 1;
      EXPECT_TRUE(ini.Save());
    }
    EXPECT_EQ(Stored("Login", "sEncryptLoginPWD"), stored);
  }
}

// Without a secret service the file is used at once, never after a long wait.
TEST_F(IniTest, SecretServiceThatDoesNotAnswerFailsOverToTheFile) {
  // Removes the choice forced by SetUp; the bus address below then names a socket that does not
  // exist.
  unsetenv("QMZ_SECRET_STORE");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
  auto job = std::async(std::launch::async, [&] {
    EXPECT_TRUE(secret::Store(key, "login-password", "pw"));
    return secret::Load(key, "login-password");
  });
  // The wait turns a long delay into a failure. Even then the test cannot leave at once, because
  // the destructor of a future from std::async waits for its thread.
  ASSERT_EQ(job.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const secret::Lookup got = job.get();
  EXPECT_EQ(got.found, secret::Found::Yes);
  EXPECT_EQ(got.value, "pw");
  EXPECT_TRUE(plat::FileExists(secret::FilePath(key, "login-password")));
}

}  // namespace
