// The report list with 100,000 songs on the headless back end.
//
// Scrolling: a library list (layout 0) of 100,000 owner-data rows scrolled
// page by page from the top to the bottom and back, each frame repainted
// through the owner draw of the visible rows. The floor is a plain memcpy
// of the list's visible surface bytes per frame, in the same run.
//
// Sorting: a column click on the title column of the 100,000 rows (keys read
// from the cells, locale-aware case-blind texts, rows rewritten in place)
// beside std::stable_sort of the same texts by strcmp.
//
// The skinned list variant (its playlist layout) is measured the same way,
// paging and a column-click sort, and reported beside the others.
//
// Prints the frames per second of both and, last, "ratio <t(list) / t(memcpy)>".
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "QMZ_Controls/QMZ_ListCtrl.h"
#include "QMZ_Controls/QMZ_Skin_ListCtrl.h"
#include "plat/resource.h"

namespace {

using namespace QMZ::Controls;

constexpr int kRows = 100000;
constexpr int kWidth = 800, kHeight = 600;

std::vector<std::string> Titles() {
  std::mt19937 rng(7);
  const char* words[] = {"love", "Night", "blue", "Summer", "rain", "Heart", "road", "Fire", "moon", "Dream"};
  std::vector<std::string> out;
  for (int i = 0; i < kRows; ++i) {
    std::string t = words[rng() % 10];
    t += ' ';
    t += words[rng() % 10];
    t += ' ' + std::to_string(rng() % 1000);
    out.push_back(t);
  }
  return out;
}

class Host : public CWnd {
 public:
  Host() {
    CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight,
             nullptr, nullptr);
  }
  ~Host() override { DestroyWindow(); }
};

struct Library {
  Host host;
  QMZ_ListCtrl list;
  Library() {
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_ALIGNLEFT | LVS_OWNERDATA,
                CRect(0, 0, kWidth, kHeight), &host, 100);
    list.Init_ListType(QMZ_LIST_LIBRARY, 0);
    list.Init_Colors();
    for (int i = 0; i < list.GetColumnItemCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    auto titles = Titles();
    for (int r = 0; r < kRows; ++r) {
      list.InsertField(static_cast<UINT>(r));
      int n = r + 1, state = r % 3;
      list.SetCell(r, 0, CELLTYPE_CHECKBOXNUM, &n, 0);
      list.SetCell(r, 1, CELLTYPE_DOUBLE_IMAGE, &state, r % 2);
      list.SetCell(r, 2, CELLTYPE_TEXT, titles[static_cast<std::size_t>(r)].data(), 0);
      list.SetCell(r, 3, CELLTYPE_TEXT, const_cast<char*>("Some Artist"), 0);
      list.SetCell(r, 4, CELLTYPE_TEXT, const_cast<char*>("An Album Title"), 0);
      list.SetCell(r, 5, CELLTYPE_TEXT, const_cast<char*>("3:45"), 0);
      list.SetCell(r, 6, CELLTYPE_TEXT, const_cast<char*>("Pop"), 0);
    }
    list.UpdateScrollBars();
    host.UpdateWindow();
    list.UpdateWindow();
  }
};

Library* g_lib = nullptr;

// The skinned variant with its playlist layout, the same titles, its bars beside it.
struct Variant {
  Host host;
  QMZ_Skin_ListCtrl list;
  Variant() {
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA,
                CRect(0, 0, kWidth - 12, kHeight - 12), &host, 101);
    list.Init();
    list.Init_SkinListType(QMZC_SKINLIST_PLAYLIST);
    for (int i = 0; i < list.GetColumnCount(); ++i) {
      auto item = list.GetColumnItem(i);
      list.InsertColumn(i, item.title, LVCFMT_LEFT, item.width);
    }
    auto titles = Titles();
    for (int r = 0; r < kRows; ++r) {
      list.InsertField(static_cast<UINT>(r));
      int n = r + 1, state = r % 3;
      list.SetCell(r, 0, SKINLIST_CELL_NUMCHECKBOX, &n, 0);
      list.SetCell(r, 1, SKINLIST_CELL_DOUBLE_IMAGE, &state, r % 2);
      list.SetCell(r, 2, SKINLIST_CELL_TEXT, titles[static_cast<std::size_t>(r)].data(), 0);
      list.SetCell(r, 3, SKINLIST_CELL_TEXT, const_cast<char*>("Some Artist"), 0);
      list.SetCell(r, 4, SKINLIST_CELL_TEXT, const_cast<char*>("An Album Title"), 0);
      list.SetCell(r, 5, SKINLIST_CELL_TEXT, const_cast<char*>("Pop"), 0);
      list.SetCell(r, 6, SKINLIST_CELL_TEXT, const_cast<char*>("3:45"), 0);
    }
    list.UpdateList(-1);
    host.UpdateWindow();
    list.UpdateWindow();
  }
};

Variant* g_variant = nullptr;

// Pages down to the end and back up again, repainting each page.
template <class List>
void PageThrough(benchmark::State& state, List& l) {
  l.SendMessage(WM_VSCROLL, SB_TOP, 0);
  int dir = 1;
  for (auto _ : state) {
    int before = l.GetTopIndex();
    l.SendMessage(WM_VSCROLL, dir > 0 ? SB_PAGEDOWN : SB_PAGEUP, 0);
    if (l.GetTopIndex() == before) {
      dir = -dir;
      l.SendMessage(WM_VSCROLL, dir > 0 ? SB_PAGEDOWN : SB_PAGEUP, 0);
    }
    l.UpdateWindow();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SkinnedListPages(benchmark::State& state) { PageThrough(state, g_variant->list); }

void BM_SkinnedColumnClickSort(benchmark::State& state) {
  QMZ_Skin_ListCtrl& l = g_variant->list;
  for (auto _ : state) {
    // Another column first, so that each click on the title sorts ascending.
    l.SortByColumn(3);
    benchmark::DoNotOptimize(l.SortByColumn(2));
  }
}

void BM_ListPages(benchmark::State& state) { PageThrough(state, g_lib->list); }

void BM_MemcpyFloor(benchmark::State& state) {
  CRect rc;
  g_lib->list.GetClientRect(&rc);
  std::size_t bytes = static_cast<std::size_t>(rc.Width()) * static_cast<std::size_t>(rc.Height()) * 4;
  std::vector<unsigned char> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    src[0] ^= 1;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ColumnClickSort(benchmark::State& state) {
  QMZ_ListCtrl& l = g_lib->list;
  for (auto _ : state) {
    l.SetSortType(SORT_NONE);
    benchmark::DoNotOptimize(l.SortByColumn(2));
  }
}

void BM_StableSortOfTheKeys(benchmark::State& state) {
  auto titles = Titles();
  std::vector<const char*> keys;
  for (auto& t : titles) keys.push_back(t.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    auto v = keys;
    state.ResumeTiming();
    std::stable_sort(v.begin(), v.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
}

// Three rounds each, the fastest kept: the machine's other work only slows.
BENCHMARK(BM_ListPages)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_MemcpyFloor)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_ColumnClickSort)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);
BENCHMARK(BM_StableSortOfTheKeys)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);
BENCHMARK(BM_SkinnedListPages)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_SkinnedColumnClickSort)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times.emplace_back(r.benchmark_name(), r.GetAdjustedRealTime());
  }
  std::vector<std::pair<std::string, double>> times;
};

double Fastest(const RatioReporter& rep, const char* name) {
  double best = 0;
  for (auto& [n, t] : rep.times)
    if (n.rfind(name, 0) == 0 && (best == 0 || t < best)) best = t;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("QMZ_PROGRAM_DIR", QMZ_BENCH_PROGRAM_DIR, 0);
  auto eng = plat::LoadResourceLibrary("QMZ_DllEng.dll");
  if (!eng) {
    std::fprintf(stderr, "the English resource library is missing\n");
    return 1;
  }
  plat::SetResourceHandle(*eng);
  Library lib;
  g_lib = &lib;
  Variant variant;
  g_variant = &variant;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double list = Fastest(reporter, "BM_ListPages"), floor = Fastest(reporter, "BM_MemcpyFloor");
  double sort = Fastest(reporter, "BM_ColumnClickSort"), ref = Fastest(reporter, "BM_StableSortOfTheKeys");
  if (sort > 0 && ref > 0)
    std::printf("\nsort of %d rows: column click %.1f ms, std::stable_sort of the keys %.1f ms (%.1f times)\n", kRows,
                sort, ref, sort / ref);
  double skinned = Fastest(reporter, "BM_SkinnedListPages"), skinned_sort = Fastest(reporter, "BM_SkinnedColumnClickSort");
  if (skinned > 0 && floor > 0)
    std::printf("skinned variant: %.0f frames per second (%.1f times the floor's frame time); two column clicks %.1f ms\n",
                1e9 / skinned, skinned / floor, skinned_sort);
  if (list > 0 && floor > 0) {
    std::printf("frames per second: %.0f for the list, %.0f for the memcpy floor\n", 1e9 / list, 1e9 / floor);
    std::printf("ratio %.3f\n", list / floor);
  }
  g_lib = nullptr;
  g_variant = nullptr;
  benchmark::Shutdown();
  return 0;
}
