// Registration, creation by ProgID and class id, refusal and unloading,
// with the test server built beside the tests.
#include <gtest/gtest.h>

#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "greeter.h"
#include "plat/com_server.h"
#include "plat/file.h"
#include "plat/library.h"
#include "plat/path.h"
#include "plat/registry.h"
#include "plat/text.h"

extern char** environ;

using namespace plat;

namespace {

// True when a shared object with this file name is mapped into the process.
bool IsMapped(const std::string& file_name) {
  // The callback gets only one untyped pointer, so the name sought and the answer travel together
  // in this struct.
  struct Query {
    std::string name;
    bool found = false;
  } q{file_name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* q = static_cast<Query*>(data);
        // Compares file names without folders, so a copy loaded from another folder counts as
        // well. Returning 0 makes the iteration go on.
        if (info->dlpi_name && FileName(info->dlpi_name) == q->name) q->found = true;
        return 0;
      },
      &q);
  return q.found;
}

const std::string kServerFile = FileName(COM_TEST_SERVER);

// Runs the helper tool; its exit code (or -1 after a timeout) and output.
int RunTool(std::vector<std::string> args, std::string* out, int timeout_s = 60) {
  // The program path becomes argv[0]. It goes in before the pointers are collected, because
  // inserting later could move the strings they point to.
  args.insert(args.begin(), COM_TEST_TOOL);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // posix_spawn needs a null pointer at the end of the list.
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe. Its copy of the read end is closed, as only
  // the parent reads.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, COM_TEST_TOOL, &actions, nullptr, argv.data(), environ);
  // After this the parent closes its own write end; while that stayed open, read would never
  // report the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  char buf[256];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 100 ms at a time so that the deadline is checked even when the child prints
    // nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    // Zero means that the child has closed its output, a negative value that reading failed.
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  // The end of output does not prove that the child has exited, so it is polled against the same
  // deadline. A child that overruns is killed and then waited for, which leaves no zombie.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal has no exit code and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ComTest : public ::testing::Test {
 protected:
  // Gives each test a fresh configuration folder, set in the environment before COM is
  // initialised. Tools started by RunTool receive the same environment and so the same folder.
  void SetUp() override {
    auto dir = UniqueTempFolder("comtest");
    ASSERT_TRUE(dir.ok());
    folder_ = *dir;
    ::setenv("QMZ_CONFIG_DIR", folder_.c_str(), 1);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  // Undoes the one CoInitialize of SetUp before the folder goes. A test that uninitialises further
  // must initialise again before it ends.
  void TearDown() override {
    CoUninitialize();
    (void)DeleteFolderTree(folder_);
  }

  // Loads the server by its full path and calls one of its exports.
  HRESULT CallServer(const char* export_name) {
    // The library object is local to the call; ServerStaysLoadedWhileItsObjectsLive relies on the
    // server being unmapped again once this returns.
    Library lib;
    if (!lib.Load(COM_TEST_SERVER)) return E_FAIL;
    // One function type serves both exports used here, since registering and unregistering take no
    // arguments and return an HRESULT.
    auto fn = lib.Function<DllRegisterServerFn>(export_name);
    return fn ? fn() : E_FAIL;
  }

  // Sets the default value of HKCR\<path> (created when missing).
  void SetClassesText(const std::string& path, const std::string& text, DWORD type = REG_SZ) {
    HKEY k;
    // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, path.c_str(), &k), 0);
    ASSERT_EQ(RegSetValueEx(k, nullptr, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              0);
    RegCloseKey(k);
  }
  std::string ClassesText(const std::string& path, const char* name = nullptr) {
    HKEY k;
    // The two marker texts let a test tell a missing key from a key without the value, and both
    // from an empty value.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &k) != 0) return "<no key>";
    char buf[512];
    DWORD size = sizeof buf;
    LONG r = RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    // The stored size may include the terminator, so the text ends at the first zero within size.
    return r == 0 ? std::string(buf, strnlen(buf, size)) : "<no value>";
  }

  // Creates a greeter from a ProgID and greets; the HRESULT on failure.
  std::string GreetVia(const char* prog_id, const char* name) {
    CLSID clsid;
    // Runs the whole client path: ProgID to class id, class id to object, then the call. Success
    // and failure both come back as text, so a test needs one comparison.
    HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
    if (FAILED(hr)) return Format("0x%08X", static_cast<unsigned>(hr));
    ComPtr<ITestGreeter> g;
    hr = g.CreateInstance(clsid, IID_ITestGreeter);
    if (FAILED(hr)) return Format("0x%08X", static_cast<unsigned>(hr));
    ComBstr out;
    // The temporary BSTR lives until the end of this statement, which is long enough for the call.
    hr = g->Greet(ComBstr::FromUtf8(name).get(), out.Receive());
    if (FAILED(hr)) return Format("0x%08X", static_cast<unsigned>(hr));
    return out.ToUtf8();
  }

  std::string folder_;
  const std::string clsid_ = GuidToString(CLSID_TestGreeter);
};

TEST_F(ComTest, RegistrationWritesTheClassAndItsProgIds) {
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  const std::string c = "CLSID\\" + clsid_;
  // An empty expected text means that the value exists and is empty, as for AppID. Programmable
  // expects "<no value>": its key must exist but hold no default value.
  struct Entry {
    std::string key;
    const char* value;
    std::string expect;
  } entries[] = {
      {c, nullptr, "Test Greeter Object"},
      {c, "AppID", ""},
      {c + "\\ProgID", nullptr, kGreeterProgId},
      {c + "\\VersionIndependentProgID", nullptr, kGreeterIndependentProgId},
      {c + "\\Programmable", nullptr, "<no value>"},
      {c + "\\InprocServer32", nullptr, COM_TEST_SERVER},
      {c + "\\InprocServer32", "ThreadingModel", "Both"},
      {c + "\\TypeLib", nullptr, "{11223344-5566-7788-99AA-BBCCDDEEFF00}"},
      {kGreeterProgId, nullptr, "Test Greeter Object"},
      {std::string(kGreeterProgId) + "\\CLSID", nullptr, clsid_},
      {kGreeterIndependentProgId, nullptr, "Test Greeter Object"},
      {std::string(kGreeterIndependentProgId) + "\\CLSID", nullptr, clsid_},
      {std::string(kGreeterIndependentProgId) + "\\CurVer", nullptr, kGreeterProgId},
  };
  for (const Entry& e : entries) {
    // "@" stands for the default value in failure messages.
    SCOPED_TRACE(e.key + " " + (e.value ? e.value : "@"));
    EXPECT_EQ(ClassesText(e.key, e.value), e.expect);
  }
}

TEST_F(ComTest, CreatedByProgIdAfterRegistrationAndRefusedAfterRemoval) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(kGreeterIndependentProgId, &clsid), CO_E_CLASSSTRING);
  // Starts as a non-null pointer, so the check below proves that a failed creation clears it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);

  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  EXPECT_EQ(GreetVia(kGreeterIndependentProgId, "World"), "Hello, World!");
  EXPECT_EQ(GreetVia(kGreeterProgId, "\xec\x9d\x8c\xec\x95\x85"), "Hello, \xec\x9d\x8c\xec\x95\x85!");
  EXPECT_EQ(GreetVia("plattest.GREETER", "case"), "Hello, case!");  // ProgIDs ignore case
  // The overload taking UTF-16 text must find the same class.
  ASSERT_EQ(CLSIDFromProgID(u"PlatTest.Greeter.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestGreeter);

  ComPtr<IUnknown> unk;
  ASSERT_EQ(unk.CreateInstance(CLSID_TestGreeter, IID_IUnknown, CLSCTX_INPROC_SERVER), S_OK);
  ComPtr<IClassFactory> wrong;
  // The greeter is no class factory, and a refused query must leave the receiving pointer empty.
  EXPECT_EQ(unk.As(IID_IClassFactory, &wrong), E_NOINTERFACE);
  EXPECT_FALSE(wrong);
  unk.Reset();

  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
  // The text of CO_E_CLASSSTRING as GreetVia prints it: the ProgID lookup fails before any
  // creation is tried.
  EXPECT_EQ(GreetVia(kGreeterIndependentProgId, "x"), "0x800401F3");
  EXPECT_EQ(GreetVia(kGreeterProgId, "x"), "0x800401F3");
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ClassesText("CLSID\\" + clsid_), "<no key>");
  EXPECT_EQ(ClassesText(kGreeterProgId), "<no key>");
}

TEST_F(ComTest, CurVerLeadsToTheVersionedProgId) {
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  // With its CLSID subkey gone, the independent ProgID keeps only CurVer, so the lookup has to go
  // on to PlatTest.Greeter.1.
  ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "PlatTest.Greeter\\CLSID"), 0);
  EXPECT_EQ(GreetVia(kGreeterIndependentProgId, "CurVer"), "Hello, CurVer!");

  // CurVer pointing nowhere, or round in a circle, or out of the ProgID's key.
  SetClassesText("Loop.A\\CurVer", "Loop.B");
  SetClassesText("Loop.B\\CurVer", "Loop.A");
  SetClassesText("Stray\\CurVer", "Nowhere.1");
  // This CurVer names an existing class key rather than a ProgID; the backslash in it must get it
  // refused.
  SetClassesText("Sneaky\\CurVer", "CLSID\\" + clsid_);
  // A class id without braces is malformed, so finding the CLSID key is not enough.
  SetClassesText("BadId\\CLSID", "E70B0BD1-B1CE-41B6-AE14-38B63DD87F55");
  for (const char* id : {"Loop.A", "Stray", "Sneaky", "BadId", "", "CLSID\\x"}) {
    SCOPED_TRACE(id);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(id, &clsid), CO_E_CLASSSTRING);
  }
}

TEST_F(ComTest, ServerStaysLoadedWhileItsObjectsLive) {
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  // Registration loaded the server for a moment. It must be gone by now, or the checks below would
  // prove nothing about creation.
  ASSERT_FALSE(IsMapped(kServerFile));
  ComPtr<ITestGreeter> g;
  ASSERT_EQ(g.CreateInstance(CLSID_TestGreeter, IID_ITestGreeter), S_OK);
  EXPECT_TRUE(IsMapped(kServerFile));
  // The greeter keeps the server's live count above zero, so DllCanUnloadNow answers S_FALSE and
  // the library stays.
  CoFreeUnusedLibraries();
  ASSERT_TRUE(IsMapped(kServerFile));
  ComBstr out;
  // A null BSTR counts as an empty name, which leaves nothing between the comma and the
  // exclamation mark.
  EXPECT_EQ(g->Greet(nullptr, out.Receive()), S_OK);  // still callable
  EXPECT_EQ(out.ToUtf8(), "Hello, !");
  g.Reset();
  // With the last object released the count is zero, and the same call now unloads the server.
  CoFreeUnusedLibraries();
  EXPECT_FALSE(IsMapped(kServerFile));

  // The last CoUninitialize of the thread lets go of it too.
  ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
  ASSERT_EQ(g.CreateInstance(CLSID_TestGreeter, IID_ITestGreeter), S_OK);
  g.Reset();
  // Takes the count from 2 to 1, which must not unload even an unused server; the next call takes
  // it to 0.
  CoUninitialize();
  EXPECT_TRUE(IsMapped(kServerFile));  // still initialised once
  CoUninitialize();
  EXPECT_FALSE(IsMapped(kServerFile));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);  // for TearDown
}

TEST_F(ComTest, ServerPathsThatAreNotLoaded) {
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  const std::string key = "CLSID\\" + clsid_ + "\\InprocServer32";
  // Each row replaces the registered path and names the result of creating the class. Paths that
  // are not absolute are refused although the file exists, an empty path counts as no
  // registration, and only the last row, whose variable is expanded because of its type, loads the
  // server.
  struct Case {
    std::string path;
    DWORD type;
    HRESULT expect;
  } cases[] = {
      {kServerFile, REG_SZ, CO_E_DLLNOTFOUND},  // a bare name: never searched for
      {"./" + kServerFile, REG_SZ, CO_E_DLLNOTFOUND},
      {"tests/../" + kServerFile, REG_SZ, CO_E_DLLNOTFOUND},
      {"/nonexistent/" + kServerFile, REG_SZ, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {COM_NOT_A_SERVER, REG_SZ, CO_E_ERRORINDLL},
      {"", REG_SZ, REGDB_E_CLASSNOTREG},
      {"%COM_TEST_SERVER_DIR%/" + kServerFile, REG_EXPAND_SZ, S_OK},
  };
  ::setenv("COM_TEST_SERVER_DIR", Parent(COM_TEST_SERVER).c_str(), 1);
  // The program's folder is the current folder: a search would find the server.
  std::string here = Absolute(".");
  // The current folder belongs to the whole process, so it is put back after the loop for the
  // tests that follow.
  ASSERT_EQ(::chdir(Parent(COM_TEST_SERVER).c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetClassesText(key, c.path, c.type);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), c.expect);
    // Only the row that succeeds yields an object. It must be released before the unload, or the
    // server would stay mapped into the next row.
    if (p) static_cast<IUnknown*>(p)->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsMapped(kServerFile));
  }
  ASSERT_EQ(::chdir(here.c_str()), 0);

  // The class key itself remains, but without InprocServer32 the class counts as not registered.
  ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str()), 0);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

TEST_F(ComTest, OnlyInProcessServersExist) {
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  void* p = nullptr;
  // The class is registered, yet asking for a local server alone must not fall back to the
  // in-process one.
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
  ComPtr<IUnknown> outer;
  ASSERT_EQ(outer.CreateInstance(CLSID_TestGreeter, IID_IUnknown), S_OK);
  // The outer object is a real one, so the refusal comes from asking for aggregation and not from
  // a bad pointer.
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, outer.get(), CLSCTX_ALL, IID_IUnknown, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ComTest, AnotherProcessSeesTheRegistration) {
  std::string out;
  // The tool exits with 1 and prints the HRESULT when the ProgID is unknown, so both are checked.
  EXPECT_EQ(RunTool({kGreeterIndependentProgId, "child"}, &out), 1);
  EXPECT_EQ(out, "0x800401F3");
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  // RunTool appends to the text, so each run needs it cleared.
  out.clear();
  EXPECT_EQ(RunTool({kGreeterIndependentProgId, "child"}, &out), 0);
  EXPECT_EQ(out, "Hello, child!");
  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
  out.clear();
  EXPECT_EQ(RunTool({kGreeterProgId, "child"}, &out), 1);
  EXPECT_EQ(out, "0x800401F3");
}

TEST_F(ComTest, UnregisteringLeavesAProgIdAnotherClassTookOver) {
  ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  // Makes the independent ProgID name another class, while the versioned one still names the
  // greeter.
  SetClassesText("PlatTest.Greeter\\CLSID", "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}");
  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
  // UnregisterInprocServer compares the class each ProgID names with its own: this one differs and
  // stays, the versioned one matches and goes.
  EXPECT_EQ(ClassesText("PlatTest.Greeter\\CLSID"), "{E70B0BD1-B1CE-41B6-AE14-38B63DD87F55}");
  EXPECT_EQ(ClassesText(kGreeterProgId), "<no key>");
}

// Initialisation is counted per thread.
TEST(ComInit, CountedPerThreadAndModelIsKept) {
  // Runs on a new thread, whose count starts at zero whatever the test's main thread has done.
  std::thread t([] {
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // The same model again gives S_FALSE but still counts, so the thread now needs two
    // CoUninitialize calls.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // A refused change of model adds nothing to the count, which stays at 2.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    std::thread other([] {
      void* q = nullptr;
      // The initialisation of the enclosing thread does not carry over, and this thread is free to
      // choose the other model.
      EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &q), CO_E_NOTINITIALIZED);
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
      CoUninitialize();
    });
    other.join();
    CoUninitialize();
    // The count is 1 here. Only the "not initialised" error is ruled out, because the class need
    // not be registered in this test.
    EXPECT_NE(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    CoUninitialize();
    // The second CoUninitialize brought the count to 0, so creation is refused as at the start.
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
    CoUninitialize();  // one too many: ignored
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // a new model after the end
    CoUninitialize();
  });
  t.join();
}

}  // namespace
