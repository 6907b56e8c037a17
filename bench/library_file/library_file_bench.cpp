// Saving and loading a library of 100,000 items in 300 playlists, compared
// with a plain read of the same file's bytes in the same run.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/path.h"

using namespace QMZ::Library;

namespace {

constexpr unsigned kItems = 100000;
constexpr unsigned kLists = 300;

std::string& Folder() {
  static std::string* dir = new std::string(*plat::UniqueTempFolder("libbench"));
  return *dir;
}
std::string FilePath() { return plat::Join(Folder(), "user.dat"); }

void Build(QMZ_Manager& m) {
  m.InsertPlaylist("system");
  for (unsigned j = 1; j <= kLists; ++j) m.InsertPlaylist(("Playlist " + std::to_string(j)).c_str());
  auto* no_read = reinterpret_cast<QMZ::Media::QMZ_Media*>(1);
  for (unsigned i = 0; i < kItems; ++i) {
    const std::string artist = (i % 7 == 0 ? "가수 " : "Artist ") + std::to_string(i / 120);
    const std::string album = "Album " + std::to_string(i / 12);
    const std::string path = "/home/user/Music/" + artist + "/" + album + "/" +
                             std::to_string(i % 12 + 1) + " - Song title " + std::to_string(i) +
                             ".mp3";
    const unsigned list = 1 + i % kLists;
    m.InsertPlaylistItem(list, path.c_str(), no_read);
    if (i % 10 == 0) m.InsertPlaylistItem(1 + (i / 10) % kLists, path.c_str(), no_read);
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
  const std::string f = plat::Join(Folder(), "save.dat");
  for (auto _ : state) benchmark::DoNotOptimize(m.SaveToFile(f.c_str()));
  state.counters["items/s"] =
      benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Load(benchmark::State& state) {
  Model();
  const std::string f = FilePath();
  for (auto _ : state) {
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

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

double BestOf(int runs, const std::function<void()>& fn) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Model();
  const std::string f = FilePath();
  // Best of several runs of each, interleaved, so both see the same machine.
  double load = 1e30, plain = 1e30;
  for (int i = 0; i < 15; ++i) {
    auto m = std::make_unique<QMZ_Manager>(1);
    load = std::min(load, BestOf(1, [&] { (void)m->LoadFromFile(f.c_str()); }));
    plain = std::min(plain, BestOf(1, [&] { benchmark::DoNotOptimize(plat::ReadFileBytes(f)->data()); }));
  }
  std::printf("file: %.1f MB, %u items in %u playlists\n", double(*plat::FileSize(f)) / 1e6, kItems,
              kLists);
  std::printf("load %.1f ms, plain read %.1f ms: load / plain read = %.2f\n", load * 1e3,
              plain * 1e3, load / plain);
  (void)plat::DeleteFolderTree(Folder());
  benchmark::Shutdown();
  return 0;
}
