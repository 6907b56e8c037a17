// The main program's cold start on the headless display over a library of
// 100,000 items in 300 playlists (the last state on the largest), timed to
// its first complete paint (the info line it logs), against the library
// core's load of the same file in the same run. Median of five starts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/path.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace QMZ::Library;

constexpr unsigned kItems = 100000;
constexpr unsigned kLists = 300;

void Build(QMZ_Manager& m) {
  m.InsertPlaylist("system");
  for (unsigned j = 1; j <= kLists; ++j) m.InsertPlaylist(("Playlist " + std::to_string(j)).c_str());
  auto* no_read = reinterpret_cast<QMZ::Media::QMZ_Media*>(1);
  for (unsigned i = 0; i < kItems; ++i) {
    const std::string artist = "Artist " + std::to_string(i / 120);
    const std::string album = "Album " + std::to_string(i / 12);
    const std::string path = "/home/user/Music/" + artist + "/" + album + "/" + std::to_string(i % 12 + 1) +
                             " - Song " + std::to_string(i) + ".mp3";
    // Playlist 1 is the largest: every fifth item lands there as well.
    m.InsertPlaylistItem(1 + i % kLists, path.c_str(), no_read);
    if (i % 5 == 0) m.InsertPlaylistItem(1, path.c_str(), no_read);
    QMZ_LibraryItem& it = m.m_Library[i];
    it.m_sTitle = "Song " + std::to_string(i);
    it.m_sArtist = artist;
    it.m_sAlbum = album;
    it.m_nFileSize = 4000000 + i;
    it.m_nDuration = 200 + i % 100;
  }
}

// Seconds from the start of the program to its first complete paint; -1
// when it did not report one.
double StartOnce(const std::string& root) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    if (kv.rfind("QMZ_", 0) != 0 && kv.rfind("DISPLAY=", 0) != 0 && kv.rfind("SDL_AUDIODRIVER=", 0) != 0)
      envs.push_back(kv);
  }
  // SDL's dummy audio output: without one the program stops at start to say
  // that nothing can be played.
  for (const char* kv : {"QMZ_DISPLAY=headless", "QMZ_LOG=info", "SDL_AUDIODRIVER=dummy"}) envs.push_back(kv);
  envs.push_back("QMZ_DATA_DIR=" + root + "/data");
  envs.push_back("QMZ_CONFIG_DIR=" + root + "/config");
  envs.push_back("QMZ_STATE_DIR=" + root + "/state");
  envs.push_back("QMZ_RUNTIME_DIR=" + root + "/run");
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = std::string(QMZ_BENCH_PROGRAM_DIR) + "/QMZ_Main";
  char* argv[] = {program.data(), nullptr};
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipe_fd[1], 2);
  posix_spawn_file_actions_adddup2(&fa, pipe_fd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipe_fd[0]);
  pid_t pid = -1;
  const auto start = Clock::now();
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(pipe_fd[1]);
  if (rc != 0) return -1;
  std::string seen;
  double seconds = -1;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0) {
    seen.append(buf, static_cast<std::size_t>(n));
    if (seen.find("first complete paint") != std::string::npos) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
  }
  kill(pid, SIGTERM);
  while (read(pipe_fd[0], buf, sizeof buf) > 0) {
  }
  close(pipe_fd[0]);
  waitpid(pid, nullptr, 0);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string root = *plat::UniqueTempFolder("mainstart");
  for (const char* d : {"data", "config", "state", "run"}) plat::CreateFolders(plat::Join(root, d)).ok();
  const std::string file = plat::Join(root, "data/user.dat");
  {
    QMZ_Manager m(1);
    Build(m);
    if (m.SaveToFile(file.c_str()) != 1) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }
  std::ofstream(plat::Join(root, "data/UserLastInfo.ini"))
      << "[LASTINFO]\nCMD=1\nTREENODE=\nPLAYINDEX=1\n[TESTMODE]\nMODE=0\nENG=1\nLANGID=1042\n";

  std::vector<double> starts, loads;
  for (int i = 0; i < 5; ++i) {
    const double s = StartOnce(root);
    if (s < 0) {
      std::fprintf(stderr, "the program reported no first paint\n");
      return 1;
    }
    starts.push_back(s);
    const auto t0 = Clock::now();
    auto m = std::make_unique<QMZ_Manager>(1);
    if (m->LoadFromFile(file.c_str()) != 1) return 1;
    loads.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  plat::DeleteFolderTree(root).ok();
  const double start = Median(starts), load = Median(loads);
  std::printf("cold start: %.3f s; library load alone: %.3f s; ratio %.2f\n", start, load, start / load);
  return 0;
}
