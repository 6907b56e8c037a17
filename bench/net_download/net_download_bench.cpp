// Downloading a 200 MB file from the loopback server: the curl program
// against our download to a file (plat::net::DownloadFile), alternating, into
// the same folder; and, for information, the file queue downloader with its
// notify window on another thread (one report per 1,024-byte block).
// Last line: "net download / curl: <ratio>" of the median speeds.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "QMZ_HttpDown/QMZ_HttpDown_File.h"
#include "plat/file.h"
#include "plat/loopback_server.h"
#include "plat/net.h"
#include "plat/path.h"
#include "plat/window.h"

extern char** environ;

namespace {

// 209,715,200 bytes. The speeds count a megabyte as 1e6 bytes, so the report says 210 MB.
constexpr std::size_t kSize = 200u << 20;
constexpr int kRuns = 7;

// Wall time, because the curl download runs in another process, whose CPU time would not show
// here.
double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy. The middle of seven runs is index 3 and of three runs index 1; the list must
// not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Waits for curl to exit, so the time includes starting and ending the process. The strings are
// local copies because argv wants writable characters.
void Curl(const std::string& url, const std::string& out) {
  std::string a0 = "curl", a1 = "-s", a2 = "-o";
  std::string o = out, u = url;
  char* argv[] = {a0.data(), a1.data(), a2.data(), o.data(), u.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  // Without its fail option curl also exits with 0 on an HTTP error reply; the size test in Check
  // catches that case.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// Called outside the timing. It compares the size, not the content, and deletes the file so that
// the next download starts without one.
void Check(const std::string& path) {
  auto size = plat::FileSize(path);
  if (!size || *size != kSize) std::abort();
  (void)plat::DeleteFile(path);
}

// The file queue downloader, reporting to a window on a thread of its own.
double QueueDownload(const std::string& url, const std::string& out) {
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> done{false};
  // The window is created on the thread that pumps its messages, since a window's messages go to
  // the thread that made it.
  std::thread ui([&] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = "BenchNotify";
    // A window procedure is a plain function pointer, so this lambda can capture nothing; it
    // leaves its result as a property on the window, where the loop below finds it.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // An error ends the wait too, or the loop would never finish.
      if (m == QMZ::HttpDown::WM_QMZ_HTTPDOWN_COMPLETE || m == QMZ::HttpDown::WM_QMZ_HTTPDOWN_ERROR)
        plat::SetProp(h, "done", reinterpret_cast<HANDLE>(1));
      return plat::DefWindowProc(h, m, w, l);
    };
    plat::RegisterClassEx(&wc);
    HWND h = plat::CreateWindowEx(0, "BenchNotify", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    window = h;
    MSG m;
    while (!plat::GetProp(h, "done")) {
      while (plat::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) plat::DispatchMessage(&m);
      plat::WaitForMessage(5);
    }
    // Set before the window is destroyed, so the timed wait does not include taking it down.
    done = true;
    plat::DestroyWindow(h);
  });
  while (!window) std::this_thread::yield();
  QMZ::HttpDown::QMZ_HttpDown_File d;
  d.AddItem(url.c_str(), out.c_str(), static_cast<DWORD>(kSize));
  // The window already exists when the clock starts. The end is noticed by polling with sleeps of
  // 1 ms, which is little beside a transfer of this size.
  const double s = Seconds([&] {
    d.Start(window);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // The thread uses `window` and `done` by reference, so it has to end before they go out of
  // scope.
  ui.join();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plat::net::testing::LoopbackServer server;
  if (!server.Start()) std::abort();
  auto body = std::make_shared<std::string>(kSize, '\0');
  // Marks one byte in every 4,096 with its block number, kept to eight bits: offset 4096 gets 1,
  // and offset 1,048,576 is back at 0.
  for (std::size_t i = 0; i < kSize; i += 4096) (*body)[i] = static_cast<char>(i >> 12);
  plat::net::testing::Reply reply;
  reply.body = body;
  server.Serve("/big", reply);
  const std::string url = server.Url("/big");
  const std::string folder = *plat::UniqueTempFolder("netbench");
  const std::string curl_out = plat::Join(folder, "curl.bin"), our_out = plat::Join(folder, "ours.bin");

  std::vector<double> curl_s, ours_s, queue_s;
  // One session serves all of our downloads and is made outside the timing, while curl starts
  // afresh each time.
  plat::net::Session session;
  // Taking turns lets a slow spell of the machine touch both sides.
  for (int i = 0; i < kRuns; ++i) {
    curl_s.push_back(Seconds([&] { Curl(url, curl_out); }));
    Check(curl_out);
    ours_s.push_back(Seconds([&] {
      if (!plat::net::DownloadFile(session, url, our_out)) std::abort();
    }));
    Check(our_out);
  }
  for (int i = 0; i < 3; ++i) {
    queue_s.push_back(QueueDownload(url, our_out));
    Check(our_out);
  }
  const double mb = double(kSize) / 1e6;
  const double curl_speed = mb / Median(curl_s), our_speed = mb / Median(ours_s);
  std::printf("%.0f MB from the loopback server, %d runs each, medians\n", mb, kRuns);
  std::printf("curl -s -o:                    %8.1f MB/s\n", curl_speed);
  std::printf("net download to file:          %8.1f MB/s\n", our_speed);
  std::printf("file queue downloader (info):  %8.1f MB/s (1,024-byte blocks, each reported)\n",
              mb / Median(queue_s));
  // The size cancels out, leaving the median times: 0.20 s for curl against 0.16 s for ours gives
  // 1.25.
  std::printf("net download / curl: %.2f\n", our_speed / curl_speed);
  (void)plat::DeleteFolderTree(folder);
  benchmark::Shutdown();
  return 0;
}
