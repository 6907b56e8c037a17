// Scrolling an owner-data list view page by page on the headless back end:
// a list of 100,000 rows against the same list with 100 rows, in the same
// run. Each frame scrolls one page (back to the top at the end) and paints
// the list at once, its rows drawn by their owner as the suite's lists draw
// them (a fill and a text per cell, of the same length in both lists). The list asks only for the rows it
// shows, so the two should run at the same speed. The program prints the
// frames per second of both and, last, "ratio <t(100000) / t(100)>".
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>
#include "plat/gdi.h"
#include "plat/listview.h"
#include "plat/window.h"
#include "plat/winsys.h"

namespace {

LRESULT HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 20;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    RECT r = d->rcItem;
    HBRUSH b = CreateSolidBrush(d->itemID % 2 ? RGB(247, 247, 247) : RGB(255, 255, 255));
    FillRect(d->hDC, &r, b);
    DeleteObject(b);
    SetBkMode(d->hDC, TRANSPARENT);
    char text[64];
    for (int c = 0; c < 4; ++c) {
      RECT cell{r.left + c * 150 + 5, r.top, r.left + (c + 1) * 150 - 5, r.bottom};
      int n = std::snprintf(text, sizeof text, "Song %06u, column %d", d->itemID, c);
      DrawText(d->hDC, text, n, &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    return TRUE;
  }
  return DefWindowProc(h, msg, wp, lp);
}

struct ListWindow {
  HWND host = nullptr, list = nullptr;
  explicit ListWindow(int rows) {
    static const bool registered = [] {
      WNDCLASSEX wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = HostProc;
      wc.lpszClassName = "ListScrollBenchHost";
      return RegisterClassEx(&wc) != 0;
    }();
    (void)registered;
    host = CreateWindowEx(0, "ListScrollBenchHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                          nullptr, nullptr);
    list = CreateWindowEx(0, WC_LISTVIEW, "",
                          WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_ALIGNLEFT, 0, 0,
                          640, 480, host, reinterpret_cast<HMENU>(4000), nullptr, nullptr);
    for (int c = 0; c < 4; ++c) {
      std::string title = "Column " + std::to_string(c);
      LVCOLUMN col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = title.data();
      col.cx = 150;
      SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    SendMessage(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    UpdateWindow(host);
    UpdateWindow(list);
  }
  ~ListWindow() { DestroyWindow(host); }
  // One frame: a page down (back to the top at the end) and the repaint.
  void Frame() {
    int before = static_cast<int>(SendMessage(list, LVM_GETTOPINDEX, 0, 0));
    SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    if (SendMessage(list, LVM_GETTOPINDEX, 0, 0) == before) SendMessage(list, WM_VSCROLL, SB_TOP, 0);
    UpdateWindow(list);
  }
};

void BM_ScrollPages(benchmark::State& state) {
  ListWindow w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.Frame();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Three rounds each, the fastest kept: the machine's other work only slows.
BENCHMARK(BM_ScrollPages)->Arg(100)->Arg(100000)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(false);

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double small = 0, large = 0;
  for (auto& [name, t] : reporter.times) {
    double& slot = name.find("/100000") != std::string::npos ? large : small;
    if (slot == 0 || t < slot) slot = t;
  }
  if (small > 0 && large > 0) {
    std::printf("\nframes per second: %.0f with 100 rows, %.0f with 100000 rows\n", 1e9 / small, 1e9 / large);
    std::printf("ratio %.3f\n", large / small);
  }
  benchmark::Shutdown();
  return 0;
}
