// Saving and loading a library of 100,000 items in 300 playlists, compared
// with a plain read of the same file's bytes in the same run.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>
#include <string>
#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/path.h"

using namespace QMZ::Library;

namespace {

// Builds one made-up library, saves it in a temporary folder and times saving, loading and plainly
// reading it, first as registered benchmarks and then in a hand-timed comparison that prints the
// ratios. The folder and the model are made on first use and shared from then on. Making the model
// also writes the file, so code that reads the file calls Model first. The folder is deleted after
// the last read.
constexpr unsigned kItems = 100000;
constexpr unsigned kLists = 300;

// The string is never freed, so the path stays valid until the process ends.
std::string& Folder() {
  static std::string* dir = new std::string(*plat::UniqueTempFolder("libbench"));
  return *dir;
}
std::string FilePath() { return plat::Join(Folder(), "user.dat"); }

// Fills list 0 with nothing and spreads the items over lists 1 to 300. Tags are set directly on
// the library items, so no song file has to exist.
void Build(QMZ_Manager& m) {
  m.InsertPlaylist("system");
  for (unsigned j = 1; j <= kLists; ++j) m.InsertPlaylist(("Playlist " + std::to_string(j)).c_str());
  // A non-null marker only: no object lives at this address, so it must never be dereferenced.
  auto* no_read = reinterpret_cast<QMZ::Media::QMZ_Media*>(1);
  for (unsigned i = 0; i < kItems; ++i) {
    // 120 songs share an artist number and 12 an album, so ten albums go to each number. The
    // prefix is chosen per song: song 7 is by "가수 0", song 8 by "Artist 0".
    const std::string artist = (i % 7 == 0 ? "가수 " : "Artist ") + std::to_string(i / 120);
    const std::string album = "Album " + std::to_string(i / 12);
    const std::string path = "/home/user/Music/" + artist + "/" + album + "/" +
                             std::to_string(i % 12 + 1) + " - Song title " + std::to_string(i) +
                             ".mp3";
    const unsigned list = 1 + i % kLists;
    m.InsertPlaylistItem(list, path.c_str(), no_read);
    // Every tenth path is inserted a second time, 10,000 extra entries in all. Item 10 goes to
    // list 11 and then to list 2.
    if (i % 10 == 0) m.InsertPlaylistItem(1 + (i / 10) % kLists, path.c_str(), no_read);
    // Finding item i by its number works only if each new path adds one library item at the end
    // and the repeated path above adds none.
    QMZ_LibraryItem& it = m.m_Library[i];
    it.m_sTitle = "Song title " + std::to_string(i);
    it.m_sArtist = artist;
    it.m_sAlbum = album;
    it.m_sGenre = "Rock";
    it.m_sYear = "2003";
    it.m_sTrack = std::to_string(i % 12 + 1);
    it.m_sChannel = "Joint Stereo";
    it.m_nFileSize = 4000000 + i;
    it.m_nBitRate = 192000;
    it.m_nSampleRate = 44100;
    it.m_nDuration = 200 + i % 100;
  }
}

// The initialiser runs once, on the first call, and aborts if the save doesn't answer 1, so a
// returned model always has its file on disk.
QMZ_Manager& Model() {
  static QMZ_Manager* m = [] {
    auto* p = new QMZ_Manager(1);
    Build(*p);
    if (p->SaveToFile(FilePath().c_str()) != 1) std::abort();
    return p;
  }();
  return *m;
}

void BM_Save(benchmark::State& state) {
  QMZ_Manager& m = Model();
  // A file of its own, so that saving never rewrites the one the loads read.
  const std::string f = plat::Join(Folder(), "save.dat");
  for (auto _ : state) benchmark::DoNotOptimize(m.SaveToFile(f.c_str()));
  state.counters["items/s"] =
      benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Load(benchmark::State& state) {
  // Called for its side effect: the file exists afterwards.
  Model();
  const std::string f = FilePath();
  for (auto _ : state) {
    // Creating the empty manager is kept out of the time, like freeing it below.
    state.PauseTiming();
    auto m = std::make_unique<QMZ_Manager>(1);
    state.ResumeTiming();
    if (m->LoadFromFile(f.c_str()) != 1) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(m->m_Library.Count());
    state.PauseTiming();
    m.reset();  // freeing the model is not part of loading
    state.ResumeTiming();
  }
  state.counters["items/s"] =
      benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}

// The reference: the same file's bytes read into memory.
void BM_PlainRead(benchmark::State& state) {
  Model();
  const std::string f = FilePath();
  for (auto _ : state) {
    auto bytes = plat::ReadFileBytes(f);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["MB/s"] = benchmark::Counter(double(*plat::FileSize(f)) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}

// Real time counts waiting for the disk, which processor time would miss; the per-second counters
// are then based on it too.
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

double Seconds(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times of repeated runs, in seconds. The figures need at least one run: with none, Best would
// dereference the end iterator.
struct Times {
  std::vector<double> runs;
  double Mean() const { return std::accumulate(runs.begin(), runs.end(), 0.0) / double(runs.size()); }
  double Best() const { return *std::min_element(runs.begin(), runs.end()); }
  // Works on a copy, so runs keeps its order. With an even count it takes the upper of the two
  // middle values: 4, 1, 3, 2 gives 3, and 30 runs give the sixteenth smallest.
  double Median() const {
    std::vector<double> v = runs;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  }
};

void Print(const char* what, const Times& t) {
  std::printf("%-36s mean %6.1f ms  median %6.1f ms  best %6.1f ms\n", what, t.Mean() * 1e3,
              t.Median() * 1e3, t.Best() * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // A command-line filter may have skipped every benchmark, so this makes sure the file exists.
  Model();
  const std::string f = FilePath();
  // The same number of runs of each, interleaved, so all see the same
  // machine. A load goes into a fresh model (freeing it afterwards is not
  // timed); a reload replaces a loaded model, and freeing the one it
  // replaces is part of it.
  constexpr int kRuns = 30;
  Times load, plain, reload;
  auto loaded = std::make_unique<QMZ_Manager>(1);
  // Loaded once untimed, so that even the first timed reload replaces a full model.
  if (loaded->LoadFromFile(f.c_str()) != 1) std::abort();
  for (int i = 0; i < kRuns; ++i) {
    auto m = std::make_unique<QMZ_Manager>(1);
    load.runs.push_back(Seconds([&] {
      if (m->LoadFromFile(f.c_str()) != 1) std::abort();
    }));
    // The buffer is a temporary that dies inside the call, so freeing it counts in the plain read.
    plain.runs.push_back(Seconds([&] { benchmark::DoNotOptimize(plat::ReadFileBytes(f)->data()); }));
    m.reset();
    reload.runs.push_back(Seconds([&] {
      if (loaded->LoadFromFile(f.c_str()) != 1) std::abort();
    }));
  }
  std::printf("file: %.1f MB, %u items in %u playlists, %d runs of each\n",
              double(*plat::FileSize(f)) / 1e6, kItems, kLists, kRuns);
  Print("load into a fresh model", load);
  Print("plain read of the file", plain);
  Print("reload over a loaded model", reload);
  // Ratios of times, so higher means slower: a 30 ms load against a 10 ms read prints 3.00.
  std::printf("load / plain read: %.2f (means), %.2f (medians), %.2f (best)\n",
              load.Mean() / plain.Mean(), load.Median() / plain.Median(), load.Best() / plain.Best());
  std::printf("reload / plain read: %.2f (means)\n", reload.Mean() / plain.Mean());
  (void)plat::DeleteFolderTree(Folder());
  benchmark::Shutdown();
  return 0;
}
