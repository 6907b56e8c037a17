// Keys, values, enumeration and damage handling, through the Win32-style calls.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include "plat/file.h"
#include "plat/text.h"
#include "reg_fixture.h"

using namespace plat;

namespace {

// Drives the registry calls against the fixture's fresh hive folder and checks codes, sizes and
// bytes, and in the later cases the hive files themselves. The calls answer a LONG, so L converts
// an expected code to that type before the two are compared. The damage cases write broken bytes
// straight to a hive path, then expect the next call to answer ERROR_BADDB and the bytes to
// survive, moved aside or left in place. They capture stderr around those calls because the damage
// is reported there.
LONG L(DWORD code) { return static_cast<LONG>(code); }

TEST_F(RegistryTest, CreateAndOpenIgnoreCaseAndKeepTheFirstSpelling) {
  DWORD disp = 0;
  HKEY a = Create("Software\\Korvel\\Quil Studio", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  // Differs in case and ends in a backslash, yet must reach the same key; the value set through a
  // is then read through b.
  HKEY b = Create("SOFTWARE\\korvel\\QUIL STUDIO\\", KEY_ALL_ACCESS, &disp);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(SetText(a, "Name", "one"), 0);
  EXPECT_EQ(GetText(b, "NAME"), "one");

  HKEY c = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\KORVEL", 0, KEY_READ, &c), 0);
  char name[64];
  // Goes in as the size of the buffer and comes back as the length without the zero, 11 for "Quil
  // Studio".
  DWORD len = sizeof name;
  ASSERT_EQ(RegEnumKeyEx(c, 0, name, &len, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "Quil Studio");
  EXPECT_EQ(len, 11u);
  RegCloseKey(c);

  // Letters outside ASCII, and ASCII letters in a name that is not UTF-8.
  HKEY u = Create("Software\\\xc3\x89t\xc3\xa9");  // "Été"
  // Spells the same name as "éTÉ", so it is found only if the two-byte letters are folded as well
  // as the ASCII one.
  HKEY u2 = Create("software\\\xc3\xa9T\xc3\x89");
  ASSERT_EQ(SetText(u, "x", "1"), 0);
  EXPECT_EQ(GetText(u2, "X"), "1");
  HKEY raw = Create("Software\\Raw\xff");
  HKEY raw2 = Create("software\\RAW\xff");
  ASSERT_EQ(SetText(raw, "y", "2"), 0);
  EXPECT_EQ(GetText(raw2, "Y"), "2");

  // Starts as a non-null value so that the last check proves a failed open sets the handle to null
  // and does not just leave it alone.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &missing),
            L(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing, nullptr);
}

TEST_F(RegistryTest, SubkeyPathsAreChecked) {
  // An empty component at the front or in the middle is refused, but a single trailing backslash
  // is accepted. A component of 255 letters is the longest allowed here; one more gives
  // ERROR_INVALID_PARAMETER, not ERROR_BAD_PATHNAME.
  struct Case {
    std::string path;
    DWORD expect;
  } cases[] = {
      {"\\Leading", ERROR_BAD_PATHNAME},
      {"a\\\\b", ERROR_BAD_PATHNAME},
      {"Trailing\\", ERROR_SUCCESS},
      {std::string(255, 'k'), ERROR_SUCCESS},
      {std::string(256, 'k'), ERROR_INVALID_PARAMETER},
      {"\xec\x9d\x8c\xec\x95\x85", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Calls the registry directly because the fixture's Create expects success, and so has to
    // close the handle itself.
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &k, nullptr),
              L(c.expect));
    if (k) RegCloseKey(k);
  }
}

TEST_F(RegistryTest, QueryValueReportsTheSizeItNeeds) {
  HKEY k = Create("Sizes");
  ASSERT_EQ(SetText(k, "Text", "hello"), 0);
  DWORD type = 0, size = 0;
  // No buffer: the size needed.
  ASSERT_EQ(RegQueryValueEx(k, "Text", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_SZ);
  // Too small: ERROR_MORE_DATA, the size needed, the buffer untouched.
  char buf[16] = "xxxxxxxxxxxxxxx";
  size = 3;
  EXPECT_EQ(RegQueryValueEx(k, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            L(ERROR_MORE_DATA));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buf[0], 'x');
  // Exact.
  size = 6;
  ASSERT_EQ(RegQueryValueEx(k, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), 0);
  EXPECT_STREQ(buf, "hello");
  // A buffer without its size, a reserved pointer, a missing value.
  EXPECT_EQ(RegQueryValueEx(k, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buf), nullptr),
            L(ERROR_INVALID_PARAMETER));
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueEx(k, "Text", &reserved, &type, nullptr, &size), L(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegQueryValueEx(k, "Absent", nullptr, &type, nullptr, &size), L(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
  HKEY k = Create("Types");
  // Eight different bytes, so a shortened or reordered copy cannot compare equal.
  const std::uint64_t q = 0x0102030405060708ull;
  const BYTE blob[] = {0, 1, 0xff};
  ASSERT_EQ(SetDword(k, "Dword", 42), 0);
  ASSERT_EQ(RegSetValueEx(k, "Qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&q), 8), 0);
  ASSERT_EQ(RegSetValueEx(k, "Blob", 0, REG_BINARY, blob, 3), 0);
  // Eight characters and the zero make 9 bytes; the table below expects %HOME% back unexpanded.
  ASSERT_EQ(RegSetValueEx(k, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%HOME%/x"), 9), 0);
  // Stored without a closing zero: the query must return the same 3 bytes and add nothing.
  ASSERT_EQ(RegSetValueEx(k, "NoZero", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), 0);
  // Null data is valid only with a length of 0; the same pointer with a length of 4 is refused on
  // the next line.
  ASSERT_EQ(RegSetValueEx(k, "Empty", 0, REG_BINARY, nullptr, 0), 0);
  EXPECT_EQ(RegSetValueEx(k, "Bad", 0, REG_BINARY, nullptr, 4), L(ERROR_INVALID_PARAMETER));

  // The names differ in case from the ones written. Data holding zero bytes is built with an
  // explicit length, as a plain literal would end at the first zero: 42 is 0x2a followed by three
  // zeros, lowest byte first.
  struct Expect {
    const char* name;
    DWORD type;
    std::string data;
  } expected[] = {
      {"dword", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"QWORD", REG_QWORD, std::string(reinterpret_cast<const char*>(&q), 8)},
      {"blob", REG_BINARY, std::string("\0\1\xff", 3)},
      {"expand", REG_EXPAND_SZ, std::string("%HOME%/x\0", 9)},
      {"nozero", REG_SZ, "abc"},
      {"empty", REG_BINARY, ""},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    BYTE buf[64];
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, e.name, nullptr, &type, buf, &size), 0);
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), e.data);
  }
}

TEST_F(RegistryTest, DefaultValueIsTheUnnamedOne) {
  HKEY k = Create("Default");
  // Null and "" must name the same value, so it is written by one and read by the other, in both
  // directions.
  ASSERT_EQ(SetText(k, nullptr, "by null"), 0);
  EXPECT_EQ(GetText(k, ""), "by null");
  ASSERT_EQ(SetText(k, "", "by empty"), 0);
  EXPECT_EQ(GetText(k, nullptr), "by empty");
  EXPECT_EQ(RegDeleteValue(k, nullptr), 0);
  EXPECT_EQ(GetText(k, ""), "<missing>");
}

TEST_F(RegistryTest, EnumerationOrderAndSizes) {
  HKEY k = Create("Enum");
  for (const char* sub : {"beta", "Alpha", "gamma", "ALPHA2"}) {
    HKEY s = Create((std::string("Enum\\") + sub).c_str());
    ASSERT_NE(s, nullptr);
  }
  ASSERT_EQ(SetDword(k, "Zulu", 1), 0);
  ASSERT_EQ(SetDword(k, "alpha", 2), 0);
  ASSERT_EQ(SetDword(k, "Mike", 3), 0);
  ASSERT_EQ(SetDword(k, "ZULU", 4), 0);  // replaces, keeps its place

  std::vector<std::string> keys;
  // The loop has no bound of its own: ERROR_NO_MORE_ITEMS ends it, and the assert leaves on any
  // other code. The length is set again on each pass because the call overwrites it.
  for (DWORD i = 0;; ++i) {
    char name[32];
    DWORD len = sizeof name;
    LONG r = RegEnumKeyEx(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == L(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(r, 0);
    keys.push_back(name);
  }
  // Sorted without regard to case, whatever the order of creation. A plain byte order would put
  // "ALPHA2" before "Alpha", since 'L' sorts before 'l'.
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));

  std::vector<std::pair<std::string, DWORD>> values;
  for (DWORD i = 0;; ++i) {
    char name[32];
    DWORD len = sizeof name, type = 0, v = 0, size = 4;
    LONG r = RegEnumValue(k, i, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    if (r == L(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(r, 0);
    EXPECT_EQ(len, std::strlen(name));
    values.emplace_back(name, v);
  }
  // Values stay in the order they were first set, unlike subkeys. Writing "ZULU" changed the data
  // from 1 to 4 but kept both the first place and the spelling "Zulu".
  EXPECT_EQ(values, (std::vector<std::pair<std::string, DWORD>>{{"Zulu", 4}, {"alpha", 2}, {"Mike", 3}}));

  // Buffers too small: ERROR_MORE_DATA with the sizes needed.
  char small[3];
  DWORD len = sizeof small;
  // Index 2 is "beta". On ERROR_MORE_DATA the length includes the zero, 4 + 1 = 5, while on
  // success it does not.
  EXPECT_EQ(RegEnumKeyEx(k, 2, small, &len, nullptr, nullptr, nullptr, nullptr), L(ERROR_MORE_DATA));
  EXPECT_EQ(len, 5u);
  DWORD data_len = 1;
  BYTE data[1];
  len = sizeof small;
  // Index 1 is "alpha": both buffers are too small, and one call reports both needs, 5 + 1 for the
  // name and 4 for the data.
  EXPECT_EQ(RegEnumValue(k, 1, small, &len, nullptr, nullptr, data, &data_len), L(ERROR_MORE_DATA));
  EXPECT_EQ(len, 6u);
  EXPECT_EQ(data_len, 4u);

  DWORD subkeys = 0, max_sub = 0, nvalues = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKey(k, &subkeys, &max_sub, &nvalues, &max_name, &max_data), 0);
  EXPECT_EQ(subkeys, 4u);
  // These maxima leave out the zero: 6 is "ALPHA2", and the 5 below is "alpha".
  EXPECT_EQ(max_sub, 6u);
  EXPECT_EQ(nvalues, 3u);
  EXPECT_EQ(max_name, 5u);
  EXPECT_EQ(max_data, 4u);
}

TEST_F(RegistryTest, DeletingKeysAndTrees) {
  HKEY top = Create("Del");
  HKEY leaf = Create("Del\\Mid\\Leaf");
  ASSERT_EQ(SetText(leaf, "v", "x"), 0);
  ASSERT_EQ(SetText(top, "keep", "x"), 0);

  EXPECT_EQ(RegDeleteKey(top, "Mid"), L(ERROR_ACCESS_DENIED));  // has a subkey
  EXPECT_EQ(RegDeleteKey(top, "Nothing"), L(ERROR_FILE_NOT_FOUND));
  // Only the last component of the path is deleted, so Mid stays and is now without subkeys.
  EXPECT_EQ(RegDeleteKey(top, "mid\\LEAF"), 0);
  // The open handle now names a deleted key.
  EXPECT_EQ(GetText(leaf, "v"), "<error " + std::to_string(ERROR_KEY_DELETED) + ">");
  EXPECT_EQ(SetText(leaf, "v", "y"), L(ERROR_KEY_DELETED));

  // Gives Mid two new levels, which RegDeleteTree must remove along with it, where RegDeleteKey
  // refused a key with a subkey.
  Create("Del\\Mid\\Again\\Deeper");
  EXPECT_EQ(RegDeleteTree(top, "Mid"), 0);
  HKEY k;
  EXPECT_EQ(RegOpenKeyEx(top, "Mid", 0, KEY_READ, &k), L(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetText(top, "keep"), "x");

  // With no subkey: empties the key and keeps it.
  Create("Del\\Child");
  EXPECT_EQ(RegDeleteTree(top, nullptr), 0);
  // Both start at 9, so a zero can only have come from the call.
  DWORD subkeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKey(top, &subkeys, nullptr, &values, nullptr, nullptr), 0);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);

  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, nullptr), L(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteValue(top, "absent"), L(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, HandlesCarryTheirRights) {
  // The key has to exist first, because RegOpenKeyEx does not create it.
  Create("Rights");
  HKEY r = nullptr, w = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Rights", 0, KEY_READ, &r), 0);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Rights", 0, KEY_WRITE, &w), 0);
  EXPECT_EQ(SetText(r, "x", "1"), L(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetText(w, "x", "1"), 0);
  // Rights belong to the handle, not the key: w may write x but not read it back, while r reads
  // what w wrote.
  EXPECT_EQ(GetText(w, "x"), "<error " + std::to_string(ERROR_ACCESS_DENIED) + ">");
  EXPECT_EQ(GetText(r, "x"), "1");
  EXPECT_EQ(RegCloseKey(r), 0);
  EXPECT_EQ(RegCloseKey(w), 0);
  // A closed handle is recognised and answered with an error, both on a second close and on a
  // query.
  EXPECT_EQ(RegCloseKey(r), L(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetText(r, "x"), "<error " + std::to_string(ERROR_INVALID_HANDLE) + ">");
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), 0);
}

TEST_F(RegistryTest, HivesAreSeparateFilesPrivateToTheUser) {
  HKEY lm = nullptr;
  // The fixture's Create works only under HKEY_CURRENT_USER, so this handle is opened and closed
  // by hand.
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\X", &lm), 0);
  ASSERT_EQ(SetText(lm, "where", "machine"), 0);
  HKEY cu = Create("Software\\X");
  EXPECT_EQ(GetText(cu, "where"), "<missing>");
  RegCloseKey(lm);

  auto text = ReadFile(HivePath("HKLM.hive"));
  ASSERT_TRUE(text.ok());
  // The parent Software was never created by name, yet has its own line ahead of its child. No
  // flush is asked for: the text must be in the file once the set and the close have returned.
  EXPECT_EQ(*text, "#QMZ-HIVE 1\n[Software]\n[Software\\X]\n\"where\"=sz:\"machine\"\n");
  struct stat st;
  ASSERT_EQ(::stat(HivePath("HKLM.hive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, DamagedHiveIsReportedAndKeptAside) {
  // The bad value stands on the third line, after the header and the key, and the log must name
  // that line.
  const std::string damaged = "#QMZ-HIVE 1\n[Software]\n\"Volume\"=dword:xyz\n";
  ASSERT_TRUE(WriteFileAtomic(HivePath(), damaged).ok());

  testing::internal::CaptureStderr();
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), L(ERROR_BADDB));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(HivePath() + ", line 3"), std::string::npos) << log;
  EXPECT_NE(log.find(".damaged-"), std::string::npos) << log;

  auto aside = ListFolder(folder_, "HKCU.hive.damaged-*");
  ASSERT_TRUE(aside.ok());
  // Asserted before the element is used, and it also shows that one failed open makes one copy.
  ASSERT_EQ(aside->size(), 1u);
  EXPECT_EQ(*ReadFile((*aside)[0].path), damaged);

  // The hive then starts empty; the damaged bytes stay where they were put.
  HKEY fresh = Create("Software");
  ASSERT_EQ(SetDword(fresh, "Volume", 5), 0);
  EXPECT_EQ(*ReadFile((*aside)[0].path), damaged);
  // Creating the key and writing to it must not set a second file aside.
  EXPECT_EQ(ListFolder(folder_, "HKCU.hive.damaged-*")->size(), 1u);
}

TEST_F(RegistryTest, DamageFoundByAWriteIsNotOverwritten) {
  HKEY k = Create("Software");
  ASSERT_EQ(SetText(k, "a", "1"), 0);
  // The handle was opened while the hive was good. A write that saved remembered contents without
  // looking at the file again would wipe out these bytes.
  const std::string damaged = "not a hive at all\n";
  ASSERT_TRUE(WriteFileAtomic(HivePath(), damaged).ok());  // someone else broke it
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetText(k, "b", "2"), L(ERROR_BADDB));
  // Ends the capture; the text itself is not checked here.
  testing::internal::GetCapturedStderr();
  auto aside = ListFolder(folder_, "HKCU.hive.damaged-*");
  ASSERT_TRUE(aside.ok());
  ASSERT_EQ(aside->size(), 1u);
  EXPECT_EQ(*ReadFile((*aside)[0].path), damaged);
  // The bytes were moved, not copied, and the refused write put no new hive in their place.
  EXPECT_FALSE(FileExists(HivePath()));
}

// Opens and creates on a damaged hive in a folder this process cannot change:
// 0 when both are refused and the file stays as it was, else the failing step.
int TryDamagedInLockedFolder(const std::string& hive, const std::string& damaged) {
  // Reports by number instead of by test assertions because it also runs in a forked child, which
  // can only hand back an exit code. The second call shows that the refusal lasts: the hive must
  // not start empty while the damaged file is still in place.
  HKEY k = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "", 0, KEY_READ, &k) != L(ERROR_BADDB)) return 1;
  if (RegCreateKey(HKEY_CURRENT_USER, "Software", &k) != L(ERROR_BADDB)) return 2;
  auto now = ReadFile(hive);
  if (!now.ok() || *now != damaged) return 3;
  return 0;
}

TEST_F(RegistryTest, DamagedHiveThatCannotBeMovedIsRefusedAndLeftAlone) {
  const std::string damaged = "garbage";
  int result = -1;
  std::string log;
  // Permission bits do not hold root back, so locking the test's own folder works only for an
  // ordinary user.
  if (::geteuid() != 0) {
    ASSERT_TRUE(WriteFileAtomic(HivePath(), damaged).ok());
    // The lock file is made beforehand, as no file can be created once the folder is 0500. That
    // mode also forbids renaming the hive; 0700 is restored afterwards so that TearDown can delete
    // the folder.
    ASSERT_TRUE(WriteFileAtomic(HivePath() + ".lock", "").ok());
    ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
    testing::internal::CaptureStderr();
    result = TryDamagedInLockedFolder(HivePath(), damaged);
    log = testing::internal::GetCapturedStderr();
    ::chmod(folder_.c_str(), 0700);
  } else {
    // Root may rename anything: the check runs in a child that gives up root,
    // in a folder that belongs to root.
    char tmpl[] = "/tmp/regtest-root-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string hive = dir + "/HKCU.hive";
    // mkdtemp makes the folder 0700. With 0755 the child can enter and read it but cannot rename
    // anything in it.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileAtomic(hive, damaged).ok());
    ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
    ASSERT_TRUE(WriteFileAtomic(hive + ".lock", "").ok());
    // The child runs as another user and needs to open the lock file, even for writing.
    ASSERT_EQ(::chmod((hive + ".lock").c_str(), 0666), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(fds[1], 2);
      ::setenv("QMZ_CONFIG_DIR", dir.c_str(), 1);
      // The group goes first, because after setuid the process may no longer change it. Exit code
      // 10 stays apart from the steps 1 to 3, and _exit keeps the child from running the test
      // program's exit handlers.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
      ::_exit(TryDamagedInLockedFolder(hive, damaged));
    }
    ::close(fds[1]);
    char buf[4096];
    // The parent has closed its write end, so the read returns 0 once the child is gone. Reading
    // comes before waitpid because a child blocked on a full pipe would never exit.
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) log.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 0 is success, 1 to 3 the failing step, 10 a failure to give up root, and -1 a child ended by
    // a signal.
    result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_EQ(*ReadFile(hive), damaged);
    (void)DeleteFolderTree(dir);
  }
  EXPECT_EQ(result, 0);
  // Holds for both branches: log comes from the capture in one and from the child's pipe in the
  // other.
  EXPECT_NE(log.find("refused"), std::string::npos) << log;
}

}  // namespace
