// The real program, a child process per start, on the headless display with
// folders of its own: start and quit (by signal and by the close command),
// one copy with the second start's command line handed over, restart, the
// interface language with missing libraries, no display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QMZ_MainMessages.h"
#include "plat/thread.h"
#include "plat/window.h"
#include "plat/windlg.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace QMZ::Main;

class MainProgramEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qmz-main-e2e-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"data", "config", "state", "run", "programs"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    env_ = {{"QMZ_DISPLAY", "headless"},
            {"QMZ_DATA_DIR", (root_ / "data").string()},
            {"QMZ_CONFIG_DIR", (root_ / "config").string()},
            {"QMZ_STATE_DIR", (root_ / "state").string()},
            {"QMZ_RUNTIME_DIR", (root_ / "run").string()},
            {"QMZ_LOG", "info"},
            {"LANG", "en_US.UTF-8"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""}};
    // This process looks for the child's windows in the same place.
    saved_runtime_ = std::getenv("QMZ_RUNTIME_DIR") ? std::getenv("QMZ_RUNTIME_DIR") : "";
    ::setenv("QMZ_RUNTIME_DIR", env_["QMZ_RUNTIME_DIR"].c_str(), 1);
    ::setenv("QMZ_DISPLAY", "headless", 1);
  }
  void TearDown() override {
    for (pid_t p : children_) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    ::setenv("QMZ_RUNTIME_DIR", saved_runtime_.c_str(), 1);
    fs::remove_all(root_);
  }

  // Starts the program with args; its output goes to <name>.log.
  pid_t Start(const std::string& name, std::vector<std::string> args = {}) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      const std::string key = kv.substr(0, kv.find('='));
      if (!env_.count(key) && key != "DISPLAY" && key != "WAYLAND_DISPLAY" && key != "QMZ_DISPLAY") envs.push_back(kv);
    }
    for (const auto& [k, v] : env_)
      if (!(v.empty() && (k == "LC_ALL" || k == "LC_MESSAGES"))) envs.push_back(k + "=" + v);
    if (env_.count("DISPLAY")) envs.push_back("DISPLAY=" + env_["DISPLAY"]);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = program_.empty() ? std::string(QMZ_TEST_PROGRAM_DIR) + "/QMZ_Main" : program_;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (root_ / (name + ".log")).string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0);
    if (rc == 0) children_.push_back(pid);
    return pid;
  }
  // The exit status, or -1000 when it did not end within ms.
  int Wait(pid_t pid, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(children_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -(WTERMSIG(status));
      }
      ::usleep(20000);
    }
    return -1000;
  }
  HWND WaitForWindow(const char* cls, const char* title, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (HWND h = FindWindow(cls, title)) return h;
      ::usleep(20000);
    }
    return nullptr;
  }
  // Runs a command line through the shell; its exit status.
  static int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log(const std::string& name) {
    std::ifstream in(root_ / (name + ".log"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string program_;
  fs::path root_;
  std::map<std::string, std::string> env_;
  std::string saved_runtime_;
  std::vector<pid_t> children_;
};

TEST_F(MainProgramEndToEnd, StartQuitByTheCloseCommandAndRestart) {
  pid_t first = Start("first");
  HWND w = WaitForWindow(kMainWindowClass, nullptr);
  ASSERT_TRUE(w) << Log("first");
  // The close button's command, as a click sends it.
  PostMessage(w, WM_COMMAND, 12004, 0);
  EXPECT_EQ(Wait(first), 0) << Log("first");
  EXPECT_EQ(FindWindow(kMainWindowClass, nullptr), nullptr);
  // The last-state file was written with its defaults at the first start.
  std::ifstream info(root_ / "data" / "UserLastInfo.ini");
  std::stringstream text;
  text << info.rdbuf();
  EXPECT_NE(text.str().find("LANGID=1042"), std::string::npos) << text.str();
  // The restart finds the mutex free and opens its window again.
  pid_t again = Start("again");
  ASSERT_TRUE(WaitForWindow(kMainWindowClass, nullptr)) << Log("again");
  ::kill(again, SIGTERM);
  EXPECT_EQ(Wait(again), 0) << Log("again");
}

TEST_F(MainProgramEndToEnd, SecondStartHandsItsCommandLineToTheFirst) {
  pid_t first = Start("first");
  ASSERT_TRUE(WaitForWindow(kMainWindowClass, nullptr)) << Log("first");
  pid_t second = Start("second", {"/PlayCD"});
  EXPECT_EQ(Wait(second), 0) << Log("second");
  EXPECT_NE(Log("second").find("handed over to the running copy"), std::string::npos) << Log("second");
  // The first copy got it.
  for (int i = 0; i < 200 && Log("first").find("second start: /PlayCD") == std::string::npos; ++i) ::usleep(20000);
  EXPECT_NE(Log("first").find("command line from a second start: /PlayCD"), std::string::npos) << Log("first");
  ::kill(first, SIGINT);
  EXPECT_EQ(Wait(first), 0) << Log("first");
}

TEST_F(MainProgramEndToEnd, InterfaceLanguageWithMissingLibraries) {
  // A program folder holding only the English library.
  const fs::path programs = root_ / "programs";
  fs::create_directory_symlink(fs::path(QMZ_TEST_PROGRAM_DIR) / "QMZ_DllEng", programs / "QMZ_DllEng");
  env_["QMZ_PROGRAM_DIR"] = programs.string();
  struct Case {
    const char* lang;
    bool starts;
  } cases[] = {{"fr_FR.UTF-8", true}, {"de_DE.UTF-8", true}, {"ko_KR.UTF-8", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    env_["LANG"] = c.lang;
    pid_t p = Start(c.lang);
    if (c.starts) {
      ASSERT_TRUE(WaitForWindow(kMainWindowClass, nullptr)) << Log(c.lang);
      ::kill(p, SIGTERM);
      EXPECT_EQ(Wait(p), 0) << Log(c.lang);
      continue;
    }
    // Korean does not fall back to English: the error box, then -1.
    HWND box = WaitForWindow(nullptr, "QMZ_Main");
    ASSERT_TRUE(box) << Log(c.lang);
    EXPECT_EQ(FindWindow(kMainWindowClass, nullptr), nullptr);
    PostMessage(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(Wait(p), 255) << Log(c.lang);
    EXPECT_NE(Log(c.lang).find("QMZ_DLLKor"), std::string::npos) << Log(c.lang);
  }
}

TEST_F(MainProgramEndToEnd, InstalledLauncherDesktopEntryAndIcons) {
  const fs::path prefix = root_ / "prefix";
  ASSERT_EQ(Run(std::string(QMZ_TEST_CMAKE) + " --install '" + QMZ_TEST_BUILD_DIR + "' --prefix '" + prefix.string() +
                "' > '" + (root_ / "install.log").string() + "' 2>&1"),
            0)
      << Log("install");
  const fs::path entry = prefix / "share/applications/quil-studio.desktop";
  EXPECT_EQ(Run("desktop-file-validate '" + entry.string() + "'"), 0);
  for (int size : {16, 32, 48, 64, 128, 256})
    EXPECT_TRUE(fs::exists(prefix / ("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                                     "/apps/quil-studio.png")))
        << size;
  EXPECT_FALSE(fs::exists(prefix / "lib/quil-studio/QMZ_MainProgram_tests")) << "tests are not installed";
  // The launcher starts the installed program.
  program_ = (prefix / "bin/quil-studio").string();
  pid_t p = Start("installed");
  ASSERT_TRUE(WaitForWindow(kMainWindowClass, nullptr)) << Log("installed");
  ::kill(p, SIGTERM);
  EXPECT_EQ(Wait(p), 0) << Log("installed");
}

// The library steps: a folder of songs that ffmpeg wrote with tags is added
// to the first playlist through the File menu (the folder picker answered
// ahead), the rows show their titles, and a restart shows the same playlist
// with the same rows. The WAV file is not among the library's formats and
// stays out.
TEST_F(MainProgramEndToEnd, AddAFolderToThePlaylistQuitAndRestart) {
  const fs::path songs = root_ / "songs" / "Road Songs";
  fs::create_directories(songs);
  struct Song {
    const char* file;
    const char* title;
    bool listed;
  } made[] = {{"01.mp3", "Harbour Lights", true}, {"02.ogg", "Glass Rooms", true}, {"03.wav", "Northern Coast", false}};
  for (const Song& m : made)
    ASSERT_EQ(Run("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 -metadata title='" + std::string(m.title) +
                  "' -metadata artist='Quiet Engines' -y '" + (songs / m.file).string() + "'"),
              0)
        << m.file;
  const fs::path answers = root_ / "answers.txt";
  std::ofstream(answers) << songs.string() << "\n";
  env_["QMZ_PICKER_ANSWERS"] = answers.string();
  env_["QMZ_LOG"] = "debug";

  pid_t first = Start("library");
  HWND w = WaitForWindow(kMainWindowClass, nullptr);
  ASSERT_TRUE(w) << Log("library");
  PostMessage(w, WM_COMMAND, 31002, 0);  // File > Add Folder
  auto shown = [&](const std::string& log) { return log.find("playlist 1 shown: 2 rows") != std::string::npos; };
  for (int i = 0; i < 500 && !shown(Log("library")); ++i) ::usleep(20000);
  const std::string log = Log("library");
  ASSERT_TRUE(shown(log)) << log;
  for (const Song& m : made)
    EXPECT_EQ(log.find(std::string("row title: ") + m.title) != std::string::npos, m.listed) << m.title;
  PostMessage(w, WM_COMMAND, 12004, 0);
  ASSERT_EQ(Wait(first), 0) << Log("library");

  env_.erase("QMZ_PICKER_ANSWERS");
  pid_t again = Start("again");
  ASSERT_TRUE(WaitForWindow(kMainWindowClass, nullptr)) << Log("again");
  for (int i = 0; i < 500 && !shown(Log("again")); ++i) ::usleep(20000);
  const std::string relog = Log("again");
  EXPECT_TRUE(shown(relog)) << "the same playlist is selected at the restart\n" << relog;
  for (const Song& m : made)
    EXPECT_EQ(relog.find(std::string("row title: ") + m.title) != std::string::npos, m.listed) << m.title;
  ::kill(again, SIGTERM);
  EXPECT_EQ(Wait(again), 0) << Log("again");
}

TEST_F(MainProgramEndToEnd, NoDisplaySaysSoAndEnds) {
  env_.erase("QMZ_DISPLAY");
  pid_t p = Start("nodisplay");
  EXPECT_EQ(Wait(p), 1);
  EXPECT_NE(Log("nodisplay").find("there is no display"), std::string::npos) << Log("nodisplay");
}

}  // namespace

namespace {

// The player volume in the settings hive of a run ("" when none).
std::string SavedVolume(const fs::path& config) {
  std::ifstream hive(config / "HKCU.hive");
  std::string line;
  while (std::getline(hive, line))
    if (line.rfind("\"nPlayerVolume\"=sz:\"", 0) == 0) return line.substr(20, line.size() - 21);
  return "";
}

}  // namespace

// The real program on SDL's dummy audio output: the volume keys move the
// player bar's volume, which is kept at the end and comes back at the next
// start (lowered once more there, it is kept again).
TEST_F(MainProgramEndToEnd, PlayerVolumeComesBackAfterARestart) {
  env_["SDL_AUDIODRIVER"] = "dummy";
  pid_t first = Start("first");
  HWND w = WaitForWindow(kMainWindowClass, nullptr);
  ASSERT_TRUE(w) << Log("first");
  for (int i = 0; i < 3; ++i) PostMessage(w, WM_COMMAND, 32307, 0);  // volume down
  PostMessage(w, WM_COMMAND, 32308, 0);                              // volume up
  PostMessage(w, WM_COMMAND, 12004, 0);
  ASSERT_EQ(Wait(first), 0) << Log("first");
  EXPECT_EQ(SavedVolume(root_ / "config"), "30") << Log("first");
  pid_t again = Start("again");
  w = WaitForWindow(kMainWindowClass, nullptr);
  ASSERT_TRUE(w) << Log("again");
  PostMessage(w, WM_COMMAND, 32307, 0);
  PostMessage(w, WM_COMMAND, 12004, 0);
  ASSERT_EQ(Wait(again), 0) << Log("again");
  EXPECT_EQ(SavedVolume(root_ / "config"), "20") << Log("again");
}

namespace {

// The input script of a run (see the window layer's scripted input): one
// command written to the program's FIFO, its answer read back in order.
class Script {
 public:
  explicit Script(const fs::path& fifo) : fifo_(fifo) {
    for (int i = 0; i < 500 && fd_ < 0; ++i) {
      fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until the program reads it
      if (fd_ < 0) ::usleep(20000);
    }
  }
  ~Script() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  std::string operator()(const std::string& line) {
    const std::string l = line + "\n";
    if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "not sent";
    for (int i = 0; i < 500; ++i) {
      std::ifstream out(fifo_.string() + ".out");
      std::vector<std::string> lines;
      for (std::string a; std::getline(out, a);) lines.push_back(a);
      if (lines.size() > answered_) return lines[answered_++];
      ::usleep(20000);
    }
    return "no answer";
  }
  // Whether the named window is visible ("info" answer's first fact).
  bool Visible(const std::string& window) { return (*this)("info " + window).rfind("ok visible=1", 0) == 0; }
  // Whether it comes to be shown (or hidden) within two seconds: the
  // program's thread may still be in the handler that logged the change.
  bool Becomes(const std::string& window, bool visible) {
    for (int i = 0; i < 100; ++i) {
      if (Visible(window) == visible) return true;
      ::usleep(20000);
    }
    return false;
  }
  // A click in the middle of the named window.
  std::string ClickMiddle(const std::string& window) {
    long l = 0, t = 0, r = 0, b = 0;
    const std::string info = (*this)("info " + window);
    const std::size_t at = info.find("rect=");
    if (at == std::string::npos || std::sscanf(info.c_str() + at, "rect=%ld,%ld,%ld,%ld", &l, &t, &r, &b) != 4)
      return info;
    return (*this)("click " + window + " " + std::to_string((r - l) / 2) + " " + std::to_string((b - t) / 2));
  }

 private:
  fs::path fifo_;
  int fd_ = -1;
  std::size_t answered_ = 0;
};

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether two pictures of the spectrum taken a moment apart differ.
bool SpectrumMoves(Script& script, const std::string& spectrum, const fs::path& folder) {
  for (int i = 0; i < 20; ++i) {
    if (script("shot " + spectrum + " " + (folder / "a.png").string()) != "ok") return false;
    ::usleep(150000);
    if (script("shot " + spectrum + " " + (folder / "b.png").string()) != "ok") return false;
    if (FileBytes(folder / "a.png") != FileBytes(folder / "b.png")) return true;
  }
  return false;
}

}  // namespace

// The whole run a user makes: a folder of songs added through the File menu,
// the first row played by a double click, the next song while it plays,
// pause with the bar's button, the next song while paused (it waits for
// Play), quit; the restart brings back the library, the
// selected playlist and the volume. The songs are noise, so the spectrum
// moves while one plays.
TEST_F(MainProgramEndToEnd, AddPlayPauseNextQuitAndRestart) {
  const fs::path songs = root_ / "songs" / "Night Drive";
  fs::create_directories(songs);
  struct Song {
    const char* file;
    const char* title;
  } made[] = {{"01.mp3", "Harbour Lights"}, {"02.ogg", "Glass Rooms"}, {"03.mp3", "Northern Coast"}};
  for (const Song& m : made)
    ASSERT_EQ(Run("ffmpeg -v error -f lavfi -i anoisesrc=d=20:c=pink:a=0.4 -metadata title='" +
                  std::string(m.title) + "' -metadata artist='Quiet Engines' -y '" + (songs / m.file).string() + "'"),
              0)
        << m.file;
  std::ofstream(root_ / "answers.txt") << songs.string() << "\n";
  const fs::path fifo = root_ / "input";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  env_["QMZ_PICKER_ANSWERS"] = (root_ / "answers.txt").string();
  env_["QMZ_INPUT_SCRIPT"] = fifo.string();
  env_["QMZ_LOG"] = "debug";
  env_["SDL_AUDIODRIVER"] = "dummy";
  const std::string main = kMainWindowClass;
  const std::string list = main + "/4000/4000", spectrum = main + "/5000";
  const std::string play = main + "/12032", pause = main + "/12033", next = main + "/12030";
  auto wait_log = [&](const std::string& name, const std::string& text, std::size_t from = 0) {
    for (int i = 0; i < 500; ++i) {
      if (Log(name).find(text, from) != std::string::npos) return true;
      ::usleep(20000);
    }
    return false;
  };

  pid_t first = Start("first");
  HWND w = WaitForWindow(kMainWindowClass, nullptr);
  ASSERT_TRUE(w) << Log("first");
  Script script(fifo);
  ASSERT_TRUE(script.open());
  // File > Add Folder by the keyboard: Alt+F opens the drop-down, O (as
  // the display hands it over: the key, then its text) picks Add Folder.
  ASSERT_TRUE(wait_log("first", "first complete paint")) << Log("first");
  ASSERT_EQ(script("key 0x12+0x46 f"), "ok");
  ASSERT_EQ(script("key 0x4F o"), "ok");
  ASSERT_TRUE(wait_log("first", "playlist 1 shown: 3 rows")) << Log("first");
  PostMessage(w, WM_COMMAND, 32307, 0);  // volume down, to 40
  EXPECT_TRUE(script.Visible(play));
  EXPECT_FALSE(script.Visible(pause));

  // Play: a double click on the first row.
  std::size_t mark = Log("first").size();
  ASSERT_EQ(script("dblclick-item " + list + " 0"), "ok");
  ASSERT_TRUE(wait_log("first", "engine state playing", mark)) << Log("first");
  EXPECT_TRUE(wait_log("first", "bar title: Harbour Lights")) << Log("first");
  EXPECT_TRUE(script.Becomes(play, false));
  EXPECT_TRUE(script.Becomes(pause, true));
  EXPECT_TRUE(SpectrumMoves(script, spectrum, root_)) << "the spectrum shows the song";

  // Next while playing: the second song plays.
  mark = Log("first").size();
  ASSERT_EQ(script.ClickMiddle(next), "ok");
  ASSERT_TRUE(wait_log("first", "bar title: Glass Rooms", mark)) << Log("first");
  ASSERT_TRUE(wait_log("first", "engine state playing", mark)) << Log("first");
  EXPECT_TRUE(script.Becomes(pause, true));
  EXPECT_TRUE(SpectrumMoves(script, spectrum, root_));

  // Pause with the bar's button.
  mark = Log("first").size();
  ASSERT_EQ(script.ClickMiddle(pause), "ok");
  ASSERT_TRUE(wait_log("first", "engine state paused", mark)) << Log("first");
  EXPECT_TRUE(script.Becomes(play, true));
  EXPECT_TRUE(script.Becomes(pause, false));

  // Next while paused: the third song is loaded and waits for Play.
  mark = Log("first").size();
  ASSERT_EQ(script.ClickMiddle(next), "ok");
  ASSERT_TRUE(wait_log("first", "bar title: Northern Coast", mark)) << Log("first");
  ASSERT_TRUE(wait_log("first", "engine state ready", mark)) << Log("first");
  ::usleep(300000);
  EXPECT_EQ(Log("first").find("engine state playing", mark), std::string::npos) << Log("first");
  EXPECT_TRUE(script.Becomes(play, true));
  EXPECT_TRUE(script.Becomes(pause, false));

  PostMessage(w, WM_COMMAND, 12004, 0);
  ASSERT_EQ(Wait(first), 0) << Log("first");
  EXPECT_EQ(SavedVolume(root_ / "config"), "40") << Log("first");

  // The restart: the same playlist with its rows, the volume as it was.
  env_.erase("QMZ_PICKER_ANSWERS");
  env_.erase("QMZ_INPUT_SCRIPT");
  pid_t again = Start("again");
  w = WaitForWindow(kMainWindowClass, nullptr);
  ASSERT_TRUE(w) << Log("again");
  ASSERT_TRUE(wait_log("again", "playlist 1 shown: 3 rows")) << Log("again");
  for (const Song& m : made) EXPECT_NE(Log("again").find(std::string("row title: ") + m.title), std::string::npos);
  PostMessage(w, WM_COMMAND, 12004, 0);
  ASSERT_EQ(Wait(again), 0) << Log("again");
  EXPECT_EQ(SavedVolume(root_ / "config"), "40") << "the volume came back at the restart\n" << Log("again");
}
