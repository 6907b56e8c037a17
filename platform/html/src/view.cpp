// The view window: navigation and history, the loading worker, layout,
// painting, scrolling and input.
#include <algorithm>
#include <cstring>
#include <mutex>
#include "html_internal.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "plat/winctrl.h"

namespace plat::html {

// FromWindow compares a window's class with this name before it reads the window's user data as a
// View.
const char* const kViewClass = "QmzHtmlView";

namespace {

LRESULT ViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// Registers the class once per process, however many views are made.
void RegisterViewClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    // Makes the second press of a double click arrive as WM_LBUTTONDBLCLK, which ViewProc handles
    // like a single press.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ViewProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    RegisterClassEx(&wc);
  });
}

// Lets ShowError put an error message into its page as plain text, whatever characters the message
// holds.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Splits a header block into lines: "A: 1\r\nB: 2\r\n" gives "A: 1" and "B: 2". Blank lines are
// dropped, so the closing line break adds no empty header.
std::vector<std::string> SplitHeaders(std::string_view headers) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find('\n', start);
    std::string line(headers.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) out.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// ---- View ------------------------------------------------------------------------------------

View::View(HWND hwnd) : hwnd_(hwnd), impl_(std::make_unique<ViewImpl>(this, hwnd)) {}
View::~View() = default;

// Gives null for a window of another class and for a view whose WM_NCDESTROY has already cleared
// its user data.
View* View::FromWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char cls[64] = {};
  GetClassName(hwnd, cls, sizeof cls);
  if (!EqualsNoCaseAscii(cls, kViewClass)) return nullptr;
  return reinterpret_cast<View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

// The View object is made by ViewProc during WM_NCCREATE and belongs to its window; callers reach
// it with FromWindow and must not delete it. WS_CLIPCHILDREN keeps Paint from drawing over the
// field controls.
HWND CreateView(HWND parent, const RECT& rect, UINT id, DWORD style) {
  RegisterViewClass();
  return CreateWindowEx(0, kViewClass, "", WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP | style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

HRESULT View::Navigate(std::string_view url, DWORD flags, std::string_view target, std::string_view post_data,
                       std::string_view headers) {
  if (url.empty()) return E_INVALIDARG;
  HistoryEntry e;
  std::string cur = impl_->page ? impl_->page->url() : std::string();
  // A relative address is taken from the page shown. If nothing with a scheme comes out, the
  // address is used as it was given.
  e.url = cur.empty() ? std::string(url) : ResolveUrl(cur, url);
  if (SchemeOf(e.url).empty()) e.url = std::string(url);
  e.headers = SplitHeaders(headers);
  // The presence of data alone decides between POST and GET.
  if (!post_data.empty()) {
    e.method = "POST";
    e.body = std::string(post_data);
  } else {
    e.method = "GET";
  }
  impl_->from_history = false;
  return impl_->Navigate(e, flags, std::string(target), false);
}

// history_pos does not move yet: the target waits in pending_history_pos until the answer or an
// error page arrives. A move that is cancelled leaves the position as it was.
HRESULT View::GoBack() {
  if (impl_->history_pos <= 0) return E_FAIL;
  impl_->from_history = true;
  impl_->pending_history_pos = impl_->history_pos - 1;
  return impl_->Navigate(impl_->history[static_cast<std::size_t>(impl_->history_pos - 1)], 0, "", false);
}

HRESULT View::GoForward() {
  if (impl_->history_pos + 1 >= static_cast<int>(impl_->history.size())) return E_FAIL;
  impl_->from_history = true;
  impl_->pending_history_pos = impl_->history_pos + 1;
  return impl_->Navigate(impl_->history[static_cast<std::size_t>(impl_->history_pos + 1)], 0, "", false);
}

// Repeats the current history entry with its method and body, so a page that came from a POST is
// posted again. The position in the history stays.
HRESULT View::Refresh() {
  if (impl_->history_pos < 0) return E_FAIL;
  impl_->from_history = true;
  impl_->pending_history_pos = impl_->history_pos;
  return impl_->Navigate(impl_->history[static_cast<std::size_t>(impl_->history_pos)], 0, "", true);
}

HRESULT View::Stop() {
  impl_->CancelLoading();
  return S_OK;
}

// A page on display still counts as busy until its last resource is in and MaybeComplete has run.
bool View::Busy() const { return impl_->loading || (impl_->page && !impl_->document_complete); }

std::string View::LocationUrl() const { return impl_->page ? impl_->page->url() : std::string(); }

std::string View::LocationName() const {
  if (!impl_->page) return "";
  return impl_->page->title().empty() ? impl_->page->url() : impl_->page->title();
}

// ---- ViewImpl: the worker ------------------------------------------------------------------

ViewImpl::ViewImpl(View* v, HWND h) : view(v), hwnd(h), cancel(std::make_shared<plat::net::CancelToken>()) {}

// Shuts down in a fixed order. Clearing alive tells the methods still on the stack that this
// object is gone. quit and the cancelled token then bring the worker out of its wait or transfer,
// and the join must finish before the members the worker uses are destroyed. The pages go last, as
// they point back to this object.
ViewImpl::~ViewImpl() {
  *alive = false;
  {
    std::lock_guard lock(mu);
    quit = true;
    queue.clear();
  }
  cancel->Cancel();
  cv.notify_all();
  if (worker.started()) worker.Join();
  loading.reset();
  page.reset();
}

// Called from WM_CREATE. The thread works on this object directly, which is why the destructor has
// to join it.
void ViewImpl::StartWorker() {
  worker.Create(
      [this]() -> DWORD {
        WorkerLoop();
        return 0;
      },
      false);
}

void ViewImpl::Enqueue(std::unique_ptr<FetchJob> job) {
  job->id = next_job++;
  // Marks the job with the present generation. CancelLoading raises the number, and TakeAnswers
  // drops the answers of earlier ones.
  job->generation = generation;
  {
    std::lock_guard lock(mu);
    queue.push_back(std::move(job));
  }
  cv.notify_one();
}

void ViewImpl::WorkerLoop() {
  for (;;) {
    std::unique_ptr<FetchJob> job;
    {
      std::unique_lock lock(mu);
      // The condition is checked under the lock, so a job queued before the wait begins is not
      // missed and a wake-up without cause does no harm.
      cv.wait(lock, [&] { return quit || !queue.empty(); });
      if (quit) return;
      job = std::move(queue.front());
      queue.erase(queue.begin());
    }
    // Runs without the lock, so the window thread can queue or cancel while a transfer is under
    // way.
    job->answer = Fetch(job->request);
    // Pictures are decoded here to keep that work off the window thread, and their raw bytes are
    // then freed. If decoding fails, picture stays empty and OnAnswer marks the resource as
    // failed.
    if (job->answer && !job->main && !job->css && job->answer->status < 400) {
      auto pic = gdi::Picture::Decode(job->answer->body.data(), job->answer->body.size());
      if (pic) {
        job->picture = *pic;
      } else {
        LogF(LogLevel::Info, "html", "%s: %s", job->request.url.c_str(), pic.error().message.c_str());
      }
      job->answer->body.clear();
    }
    {
      std::lock_guard lock(mu);
      if (quit) return;
      done.push_back(std::move(job));
    }
    // Pages and events belong to the window thread, so the worker only posts a message.
    // TakeAnswers empties the whole list at once; a later message may find nothing left.
    PostMessage(hwnd, kMsgAnswers, 0, 0);
  }
}

void ViewImpl::TakeAnswers() {
  std::vector<std::unique_ptr<FetchJob>> answers;
  {
    std::lock_guard lock(mu);
    answers.swap(done);
  }
  // A copy of the shared flag outlives the view. An event handler may destroy the view during
  // OnAnswer, and after that only this copy may be read.
  auto still = alive;
  for (auto& job : answers) {
    if (!*still) return;
    // Checked for each job, not once for the list: handling one answer can start a new navigation,
    // which makes the rest of the list stale.
    if (job->generation != generation) continue;
    OnAnswer(std::move(job));
  }
}

// Drops the load in progress. The old token stays cancelled for the jobs that hold it, so later
// jobs need a new one. A job the worker already holds still finishes, but its answer carries the
// old generation.
void ViewImpl::CancelLoading() {
  cancel->Cancel();
  cancel = std::make_shared<plat::net::CancelToken>();
  ++generation;
  {
    std::lock_guard lock(mu);
    queue.clear();
  }
  loading.reset();
  // Pictures still missing from the page shown stay missing.
  if (page && !document_complete) {
    for (const std::string& url : page->TakeWanted()) page->Add(url).done = true;
  }
}

// ---- navigation ------------------------------------------------------------------------------

HRESULT ViewImpl::Navigate(const HistoryEntry& entry, DWORD flags, const std::string& target, bool reload) {
  auto still = alive;
  const std::string& url = entry.url;
  // Script addresses are never loaded. The closing idiom is carried out and anything else is
  // logged, and the caller gets S_OK in both cases.
  if (SchemeOf(url) == "javascript") {
    if (!CloseIdiom(url) && page) page->IgnoreScript("link", url);
    return S_OK;
  }
  // A link to a place in the page shown only scrolls.
  UrlParts parts = SplitUrl(url);
  if (page && parts.has_fragment && !reload && entry.method != "POST" && WithoutFragment(url) == page->url()) {
    bool cancelled = false;
    if (view->events()) view->events()->BeforeNavigate(url, flags, target, entry.body, "", &cancelled);
    if (!*still || cancelled) return S_OK;
    if (auto el = page->FindByName(PercentDecode(parts.fragment), 0)) {
      auto box = MakeElement(page, el).Box();
      // Only the vertical position changes; ScrollTo limits it to the end of the page.
      ScrollTo(scroll_x, box.top);
    } else if (parts.fragment.empty() || parts.fragment == "top") {
      ScrollTo(scroll_x, 0);
    }
    return S_OK;
  }
  bool cancelled = false;
  std::string headers;
  for (const std::string& h : entry.headers) headers += h + "\r\n";
  if (view->events()) view->events()->BeforeNavigate(url, flags, target, entry.body, headers, &cancelled);
  // Nothing has been changed up to here, so a navigation the owner cancels leaves the page and a
  // load in progress alone. If the view is gone, no member may be touched.
  if (!*still || cancelled) return S_OK;
  CancelLoading();
  // Kept until the answer arrives; OnAnswer or ShowError then makes the history entry from it.
  pending_entry = entry;
  loading = std::make_shared<Page>(this, url);
  auto job = std::make_unique<FetchJob>();
  job->main = true;
  // The fragment is not part of the request. It stays in the loading page's address, where
  // OnAnswer picks it up again.
  job->request.url = WithoutFragment(url);
  job->request.method = entry.method.empty() ? "GET" : entry.method;
  job->request.body = entry.body;
  job->request.headers = entry.headers;
  job->request.referrer = page ? page->url() : "";
  job->request.reload = reload;
  // Has to follow CancelLoading, which replaced the token; the earlier one is already cancelled.
  job->request.cancel = cancel;
  Enqueue(std::move(job));
  return S_OK;
}

void ViewImpl::RequestWanted(Page& p) {
  for (const std::string& url : p.TakeWanted()) {
    Resource& r = p.Add(url);
    // Rebuilds list the same addresses again; these flags keep each one to a single request per
    // page.
    if (r.requested || r.done) continue;
    r.requested = true;
    auto job = std::make_unique<FetchJob>();
    job->css = r.is_css;
    job->request.url = url;
    job->request.referrer = p.url();
    job->request.cancel = cancel;
    Enqueue(std::move(job));
  }
}

// Handles one answer on the window thread: the main document, or a style sheet or picture for a
// page already built. The owner's events in between may destroy the view or start another
// navigation, so the flag and the loading page are tested after them.
void ViewImpl::OnAnswer(std::unique_ptr<FetchJob> job) {
  auto still = alive;
  if (job->main) {
    auto p = loading;
    if (!p) return;
    std::string url = p->url();
    if (!job->answer) {
      const Error& e = job->answer.error();
      bool cancelled = false;
      if (view->events()) view->events()->NavigateError(url, e.code, &cancelled);
      if (!*still) return;
      // The owner has dealt with the error itself, so the page shown before stays on display.
      if (cancelled) {
        loading.reset();
        return;
      }
      ShowError(url, e.message);
      return;
    }
    LoadResponse& resp = *job->answer;
    if (resp.status >= 400) {
      bool cancelled = false;
      if (view->events()) view->events()->NavigateError(url, static_cast<DWORD>(resp.status), &cancelled);
      if (!*still) return;
      if (cancelled) {
        loading.reset();
        return;
      }
      // An error answer with a body is shown like any page; only an empty one gets a message of
      // our own.
      if (resp.body.empty()) {
        ShowError(url, "The server answered " + std::to_string(resp.status) + ".");
        return;
      }
    }
    // Redirects move the page; its place in it (the fragment) stays.
    UrlParts asked = SplitUrl(url);
    if (!resp.url.empty() && SchemeOf(url) != "about") {
      std::string moved = resp.url;
      if (asked.has_fragment && moved.find('#') == std::string::npos) moved += "#" + asked.fragment;
      p->set_url(WithoutFragment(moved));
    } else {
      p->set_url(WithoutFragment(url));
    }
    p->SetText(PageTextToUtf8(resp.body, resp.content_type));
    // History: a new entry, or the one the history move asked for.
    if (from_history) {
      history_pos = pending_history_pos;
    } else {
      // A new page after going back drops the entries ahead. With five entries and position 2,
      // three are kept, the new one becomes the fourth and the position is 3.
      if (history_pos + 1 < static_cast<int>(history.size())) history.resize(static_cast<std::size_t>(history_pos + 1));
      HistoryEntry e = pending_entry;
      // The entry records the address after redirects, not the one that was asked for.
      e.url = p->url();
      history.push_back(e);
      history_pos = static_cast<int>(history.size()) - 1;
    }
    from_history = false;
    fragment = asked.has_fragment ? asked.fragment : "";
    if (view->events()) view->events()->NavigateComplete(p->url());
    if (!*still || loading != p) return;
    // This first build finds out which resources the page needs. The page is shown only when no
    // style sheet is missing, so the old page stays visible until then; pictures may arrive later.
    p->Build(true);
    RequestWanted(*p);
    if (!p->CssPending()) ShowPage(p);
    return;
  }
  // Answers from earlier navigations were dropped by their generation. What arrives here belongs
  // to the page being loaded or, once that has been shown, to the page on display.
  std::shared_ptr<Page> p = loading ? loading : page;
  if (!p) return;
  Resource& r = p->Add(job->request.url);
  r.done = true;
  r.failed = !job->answer || job->answer->status >= 400;
  if (job->css) {
    if (!r.failed) r.text = PageTextToUtf8(job->answer->body, job->answer->content_type);
  } else {
    r.picture = job->picture;
    r.failed = r.failed || !r.picture;
  }
  if (p == loading) {
    if (job->css) {
      // A style sheet may import more.
      p->Build(true);
      RequestWanted(*p);
    }
    if (!p->CssPending()) ShowPage(p);
    return;
  }
  // A picture that has arrived can change the size of its element, so the page is laid out again;
  // a failed one changes nothing.
  if (!r.failed) Relayout();
  MaybeComplete();
}

// Puts a loaded page on display. The final build comes after the style sheets are in, the layout
// before CreateFields because the controls take their places from it, and MaybeComplete last
// because its events may destroy the view.
void ViewImpl::ShowPage(std::shared_ptr<Page> p) {
  // The old page's controls are children of this same window and would otherwise stay on top of
  // the new page.
  if (page) page->DestroyFields();
  page = p;
  if (loading == p) loading.reset();
  document_complete = false;
  p->Build(false);
  scroll_x = scroll_y = 0;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  p->Layout(rc.right, rc.bottom);
  p->CreateFields(hwnd);
  p->PlaceFields(scroll_x, scroll_y);
  if (!fragment.empty()) {
    if (auto el = p->FindByName(PercentDecode(fragment), 0)) {
      RECT box = MakeElement(p, el).Box();
      // A place near the end of the page can only be brought as far up as the last scroll position
      // allows.
      scroll_y = std::clamp<int>(box.top, 0, MaxScrollY());
      p->PlaceFields(scroll_x, scroll_y);
    }
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  RequestWanted(*p);
  MaybeComplete();
}

void ViewImpl::MaybeComplete() {
  if (!page || document_complete || page->HasPending()) return;
  // Set before the events, so a handler that leads back here does not report the page twice.
  document_complete = true;
  auto still = alive;
  auto p = page;
  if (view->events()) view->events()->DocumentComplete(p->url());
  // The handler may have closed the view or moved on to another page; the title and scripts of
  // this one no longer matter then.
  if (!*still || page != p) return;
  if (view->events() && !p->title().empty()) view->events()->TitleChange(p->title());
  if (!*still || page != p) return;
  // A page whose only script closes it closes once it is complete.
  const auto& scripts = p->scripts();
  if (scripts.size() == 1 && IsCloseScript(scripts[0])) {
    // Posted, not done at once, so the close runs after the present handling has returned.
    // RequestClose then asks the owner.
    PostMessage(hwnd, kMsgCloseScript, 0, 0);
  } else if (!scripts.empty()) {
    p->IgnoreScript("script element", scripts[0]);
  }
}

// Shows a page of our own in place of one that failed. It goes into the history like a loaded
// page, with the original request, so Refresh tries that request again.
void ViewImpl::ShowError(const std::string& url, const std::string& why) {
  auto p = std::make_shared<Page>(this, WithoutFragment(url));
  loading = p;
  p->SetText("<html><body><h3>This page cannot be shown.</h3><p>" + Escape(why) + "</p></body></html>");
  if (!from_history) {
    if (history_pos + 1 < static_cast<int>(history.size())) history.resize(static_cast<std::size_t>(history_pos + 1));
    history.push_back(pending_entry);
    history_pos = static_cast<int>(history.size()) - 1;
  } else {
    history_pos = pending_history_pos;
  }
  from_history = false;
  fragment.clear();
  auto still = alive;
  if (view->events()) view->events()->NavigateComplete(url);
  if (!*still || loading != p) return;
  ShowPage(p);
}

// ---- layout, painting, scrolling -----------------------------------------------------------

int ViewImpl::MaxScrollX() const {
  if (!page) return 0;
  // A page 1200 wide in a client area of 800 can scroll by 400; a page that fits gives 0, never
  // less.
  return std::max(0, page->width() - page->client_width());
}

int ViewImpl::MaxScrollY() const {
  if (!page) return 0;
  return std::max(0, page->height() - page->client_height());
}

// A body with scroll="no" switches off scrolling by keys and wheel. ScrollTo does not ask, so
// jumps to a fragment and to a focused field still work on such a page.
bool ViewImpl::ScrollingAllowed() const {
  if (!page) return false;
  auto body = page->Body();
  const char* s = body ? body->get_attr("scroll") : nullptr;
  if (!s) return true;
  std::string v = ToLowerAscii(s);
  // For a value of blanks only, this erases everything, and the next line then adds 1 to npos,
  // which gives 0 and leaves the string empty.
  v.erase(0, v.find_first_not_of(" \t"));
  v.erase(v.find_last_not_of(" \t") + 1);
  return v != "no";
}

// Needed after a change of window or picture size. The page may have become shorter, so the scroll
// position is limited again before the controls are placed.
void ViewImpl::Relayout() {
  if (!page) return;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  page->Layout(rc.right, rc.bottom);
  scroll_x = std::clamp(scroll_x, 0, MaxScrollX());
  scroll_y = std::clamp(scroll_y, 0, MaxScrollY());
  page->PlaceFields(scroll_x, scroll_y);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void ViewImpl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  // The window erases no background of its own, so the whole invalid area is painted white before
  // the page is drawn.
  FillRect(dc, &ps.rcPaint, white);
  DeleteObject(white);
  if (page) page->Draw(dc, scroll_x, scroll_y, ps.rcPaint);
  EndPaint(hwnd, &ps);
}

// Limits the target to the page and returns whether the view moved. With a page of 1000 in a
// client area of 600, a y of 700 becomes 400. Without a move no event is raised. The handlers may
// destroy the view, so nothing of it is used after RaiseWindowEvent.
bool ViewImpl::ScrollTo(int x, int y) {
  x = std::clamp(x, 0, MaxScrollX());
  y = std::clamp(y, 0, MaxScrollY());
  if (x == scroll_x && y == scroll_y) return false;
  scroll_x = x;
  scroll_y = y;
  if (page) page->PlaceFields(scroll_x, scroll_y);
  InvalidateRect(hwnd, nullptr, FALSE);
  RaiseWindowEvent(true);
  return true;
}

// Tells the owner first and then the page's sinks. The loop runs over a copy, so handlers may
// connect and disconnect freely.
void ViewImpl::RaiseWindowEvent(bool scroll) {
  auto still = alive;
  auto p = page;
  if (view->events()) {
    if (scroll) {
      view->events()->Scrolled();
    } else {
      view->events()->Resized();
    }
  }
  if (!*still || !p || page != p) return;
  // The sinks connected to the page's window; one may disconnect another.
  auto sinks = p->sinks();
  for (auto& [cookie, sink] : sinks) {
    auto& now = p->sinks();
    bool connected = std::any_of(now.begin(), now.end(), [&](const auto& s) { return s.first == cookie; });
    // The live list decides: a sink that an earlier one disconnected is skipped, and one added
    // meanwhile waits for the next event.
    if (!connected) continue;
    if (scroll) {
      sink->OnScroll();
    } else {
      sink->OnResize();
    }
    if (!*still || page != p) return;
  }
}

// Scrolls just far enough to show the box. In a client area of 300 at position 0, a box from 280
// to 330 moves the view to 30. The top is tested after the bottom, so a box taller than the window
// shows its beginning.
void ViewImpl::ScrollIntoView(const RECT& box) {
  if (!page) return;
  int y = scroll_y, x = scroll_x;
  if (box.bottom > scroll_y + page->client_height()) y = box.bottom - page->client_height();
  if (box.top < y) y = box.top;
  if (box.right > scroll_x + page->client_width()) x = box.right - page->client_width();
  if (box.left < x) x = box.left;
  ScrollTo(x, y);
}

// ---- input -----------------------------------------------------------------------------------

namespace {

// The boxes are in page coordinates; the scroll position is taken off to get window coordinates.
void InvalidateBoxes(HWND hwnd, const litehtml::position::vector& boxes, int sx, int sy) {
  for (const auto& b : boxes) {
    RECT r{b.x - sx, b.y - sy, b.right() - sx, b.bottom() - sy};
    InvalidateRect(hwnd, &r, FALSE);
  }
}

}  // namespace

void ViewImpl::MouseMove(int x, int y) {
  if (!page || !page->doc()) return;
  litehtml::position::vector boxes;
  if (page->doc()->on_mouse_over(x + scroll_x, y + scroll_y, x, y, boxes)) InvalidateBoxes(hwnd, boxes, scroll_x, scroll_y);
  // Windows sends WM_MOUSELEAVE only once per request, so each move asks again; without it an
  // element would stay highlighted after the mouse has left.
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = hwnd;
  TrackMouseEvent(&tme);
}

void ViewImpl::MouseDown(int x, int y) {
  if (!page || !page->doc()) return;
  litehtml::position::vector boxes;
  if (page->doc()->on_lbutton_down(x + scroll_x, y + scroll_y, x, y, boxes))
    InvalidateBoxes(hwnd, boxes, scroll_x, scroll_y);
  // Remembered for MouseUp, which reports a click only if the button is released over the same
  // element.
  down_element = page->doc()->root() ? page->doc()->root()->get_element_by_point(x + scroll_x, y + scroll_y, x, y)
                                     : nullptr;
}

void ViewImpl::MouseUp(int x, int y) {
  if (!page || !page->doc()) return;
  auto p = page;
  litehtml::position::vector boxes;
  pending_href.clear();
  pending_anchor.reset();
  // While this is set, AnchorClicked only notes the link. Navigating at once could replace the
  // document in the middle of its own on_lbutton_up call.
  in_click = true;
  if (p->doc()->on_lbutton_up(x + scroll_x, y + scroll_y, x, y, boxes)) InvalidateBoxes(hwnd, boxes, scroll_x, scroll_y);
  in_click = false;
  auto el = p->doc()->root() ? p->doc()->root()->get_element_by_point(x + scroll_x, y + scroll_y, x, y) : nullptr;
  auto down = down_element.lock();
  down_element.reset();
  auto still = alive;
  // The default action is left out here, since RunPendingAction follows the noted link below.
  if (el && el == down) ClickElement(el, false);
  if (!*still || page != p) return;
  RunPendingAction();
}

void ViewImpl::AnchorClicked(const std::string& href, const litehtml::element::ptr& el) {
  if (in_click) {
    pending_href = href;
    pending_anchor = el;
    return;
  }
  if (!page) return;
  HistoryEntry e;
  e.url = page->Resolve(href);
  // A script address is passed on as written, for Navigate to judge. "#x" is added to the page's
  // own address, not the base address, so it stays a jump within the page.
  if (SchemeOf(href) == "javascript") e.url = href;
  else if (!href.empty() && href[0] == '#') e.url = page->url() + href;
  else e.url = ResolveUrl(page->base_url(), href);
  e.method = "GET";
  from_history = false;
  Navigate(e, 0, "", false);
}

void ViewImpl::RunPendingAction() {
  if (pending_href.empty()) return;
  std::string href;
  // Emptied before the link is followed, so the same click cannot be carried out twice.
  href.swap(pending_href);
  pending_anchor.reset();
  AnchorClicked(href, nullptr);
}

// True means that the close has been requested, not that it has happened.
bool ViewImpl::CloseIdiom(std::string_view script) {
  if (!IsCloseScript(script)) return false;
  // After the handling under way: the view may go away with its window.
  PostMessage(hwnd, kMsgCloseScript, 0, 0);
  return true;
}

// The owner may refuse in WindowClosing; otherwise it gets Quit and the window is destroyed. That
// deletes this object through WM_NCDESTROY, so DestroyWindow must stay the last statement.
void ViewImpl::RequestClose() {
  auto still = alive;
  bool cancelled = false;
  if (view->events()) view->events()->WindowClosing(false, &cancelled);
  if (!*still || cancelled) return;
  if (view->events()) view->events()->Quit();
  if (!*still) return;
  DestroyWindow(hwnd);
}

void ViewImpl::ClickElement(const litehtml::element::ptr& target, bool run_default) {
  auto p = page;
  if (!p || !target) return;
  auto still = alive;
  // Text runs are not elements of the model: start at their tag.
  litehtml::element::ptr el = target;
  while (el && (!el->get_tagName() || !*el->get_tagName())) el = el->parent();
  // The click travels outward from the tag that was hit, one parent at a time, until a handler
  // returns true.
  for (auto e = el; e; e = e->parent()) {
    if (view->events() && view->events()->Clicked(MakeElement(p, e))) break;
    if (!*still || page != p) return;
  }
  // Only the nearest onclick counts; those on elements further out are not looked at.
  for (auto e = el; e; e = e->parent()) {
    if (const char* onclick = e->get_attr("onclick")) {
      if (!CloseIdiom(onclick)) p->IgnoreScript("onclick", onclick);
      break;
    }
  }
  // MouseUp and FieldCommand pass false because they carry out the default action themselves
  // afterwards.
  if (!run_default) return;
  if (auto f = std::dynamic_pointer_cast<FormElement>(el)) {
    FieldActivated(f);
    return;
  }
  for (auto e = el; e; e = e->parent()) {
    if (e->get_tagName() && std::strcmp(e->get_tagName(), "a") == 0) {
      if (const char* href = e->get_attr("href")) AnchorClicked(href, e);
      return;
    }
  }
}

void ViewImpl::FieldActivated(const std::shared_ptr<FormElement>& f) {
  auto p = page;
  if (!p) return;
  switch (f->kind()) {
    case FieldKind::kSubmit: Submit(p->FormOf(f), f.get()); break;
    // Resets each field that belongs to the same form as the button. A button outside a form
    // resets the fields that are outside too.
    case FieldKind::kReset: {
      auto form = p->FormOf(f);
      for (const auto& other : p->fields())
        if (p->FormOf(other) == form) other->ResetToDefault();
      break;
    }
    case FieldKind::kCheckbox:
      if (!f->hwnd) f->SetChecked(!f->Checked());  // a window toggles itself
      if (view->events()) view->events()->Changed(MakeElement(p, f));
      break;
    // A group is the radio buttons with the same form and name. The others are cleared here
    // because the native control does not do it. A button without a name clears no others.
    case FieldKind::kRadio: {
      const char* name = f->get_attr("name");
      auto form = p->FormOf(f);
      for (const auto& other : p->fields()) {
        if (other == f || other->kind() != FieldKind::kRadio || p->FormOf(other) != form) continue;
        const char* on = other->get_attr("name");
        if (name && on && std::strcmp(name, on) == 0) other->SetChecked(false);
      }
      bool was = f->Checked();
      f->SetChecked(true);
      // A click on the button already chosen is not a change and raises no event.
      if (!was && view->events()) view->events()->Changed(MakeElement(p, f));
      break;
    }
    default: break;
  }
}

// Handles the notifications of the field controls; windows that belong to no field of the page are
// ignored.
void ViewImpl::FieldCommand(HWND control, UINT code) {
  auto p = page;
  if (!p) return;
  auto f = p->FieldOf(control);
  if (!f) return;
  auto still = alive;
  if (code == BN_CLICKED) {
    ClickElement(f, false);
    if (!*still || page != p) return;
    // Comes after the click events, and only if these left the view and the page in place.
    FieldActivated(f);
  } else if (code == CBN_SELCHANGE && f->kind() == FieldKind::kSelect) {
    int sel = static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0));
    auto& opts = f->options();
    // Keeps the choice with the element, where it outlives the control. With no selection the
    // index is -1 and no option is marked.
    for (std::size_t i = 0; i < opts.size(); ++i) opts[i].selected = static_cast<int>(i) == sel;
    if (view->events()) view->events()->Changed(MakeElement(p, f));
  } else if (code == EN_SETFOCUS || code == BN_SETFOCUS || code == CBN_SETFOCUS) {
    ScrollIntoView(MakeElement(p, f).Box());
  }
}

void ViewImpl::Submit(const litehtml::element::ptr& form, const FormElement* submitter) {
  // Fields outside a form submit nothing, so Enter in such a field has no effect.
  if (!page || !form) return;
  LoadRequest req = page->Submission(form, submitter);
  HistoryEntry e;
  e.url = req.url;
  e.method = req.method;
  e.body = req.body;
  e.headers = req.headers;
  from_history = false;
  Navigate(e, 0, "", false);
}

// Moves the focus to the next or previous field in document order, leaving out hidden and disabled
// controls. A page without usable fields gives the focus to the view itself.
void ViewImpl::FocusField(int step, HWND from) {
  if (!page) return;
  std::vector<HWND> order;
  for (const auto& f : page->fields())
    if (f->hwnd && IsWindowVisible(f->hwnd) && IsWindowEnabled(f->hwnd)) order.push_back(f->hwnd);
  if (order.empty()) {
    SetFocus(hwnd);
    return;
  }
  int at = -1;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i] == from) at = static_cast<int>(i);
  int n = static_cast<int>(order.size());
  // Wraps around at both ends: with three fields, a step of -1 from the first gives ((0 - 1) % 3 +
  // 3) % 3 = 2, the last. If the focus comes from no field, it starts at the first or last one.
  int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
  SetFocus(order[static_cast<std::size_t>(next)]);
  if (auto f = page->FieldOf(order[static_cast<std::size_t>(next)])) {
    ScrollIntoView(MakeElement(page, f).Box());
    if (f->kind() == FieldKind::kText || f->kind() == FieldKind::kPassword)
      SendMessage(f->hwnd, EM_SETSEL, 0, -1);
  }
}

// Returns true if the key has been used up; otherwise ViewProc hands it to the default procedure.
bool ViewImpl::KeyDown(UINT vk) {
  if (vk == VK_TAB) {
    FocusField(GetKeyState(VK_SHIFT) < 0 ? -1 : 1, nullptr);
    return true;
  }
  if (vk == VK_BACK) return true;  // never goes back
  if (!page || !ScrollingAllowed()) return false;
  // A page step leaves one line of overlap: 560 in a client area of 600. In a very low window it
  // is still one line.
  int line = 40, pagestep = std::max(line, page->client_height() - line);
  switch (vk) {
    case VK_UP: ScrollTo(scroll_x, scroll_y - line); return true;
    case VK_DOWN: ScrollTo(scroll_x, scroll_y + line); return true;
    case VK_LEFT: ScrollTo(scroll_x - line, scroll_y); return true;
    case VK_RIGHT: ScrollTo(scroll_x + line, scroll_y); return true;
    case VK_PRIOR: ScrollTo(scroll_x, scroll_y - pagestep); return true;
    case VK_NEXT:
    case VK_SPACE: ScrollTo(scroll_x, scroll_y + pagestep); return true;
    case VK_HOME: ScrollTo(scroll_x, 0); return true;
    case VK_END: ScrollTo(scroll_x, MaxScrollY()); return true;
    default: return false;
  }
}

// ---- the window procedure ----------------------------------------------------------------------

namespace {

LRESULT ViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  View* v = reinterpret_cast<View*>(GetWindowLongPtr(h, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    // The object exists from the first part of window creation, so the messages that follow find
    // it in the user data.
    v = new View(h);
    SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
    return DefWindowProc(h, msg, wp, lp);
  }
  // True for messages before WM_NCCREATE and after WM_NCDESTROY, when there is no View.
  if (!v) return DefWindowProc(h, msg, wp, lp);
  ViewImpl* impl = v->impl();
  switch (msg) {
    case WM_CREATE: impl->StartWorker(); return 0;
    case WM_NCDESTROY:
      // Cleared before the delete, so neither FromWindow nor a late message can reach the object
      // while it is being destroyed.
      SetWindowLongPtr(h, GWLP_USERDATA, 0);
      delete v;
      return DefWindowProc(h, msg, wp, lp);
    // Cancelling here already ends a running transfer, so the join in the destructor has less to
    // wait for.
    case WM_DESTROY: impl->CancelLoading(); return 0;
    case WM_SIZE:
      impl->Relayout();
      // As a browser does, onresize comes once the resizing is over: an
      // owner that resizes the view while it handles an event hears it.
      if (impl->page && !impl->resize_posted) impl->resize_posted = PostMessage(h, kMsgResized, 0, 0) != FALSE;
      return 0;
    case kMsgResized:
      impl->resize_posted = false;
      if (impl->page) impl->RaiseWindowEvent(false);
      return 0;
    case WM_PAINT: impl->Paint(); return 0;
    // Says the background is done although nothing was erased; Paint fills it, which avoids
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: impl->MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_MOUSELEAVE:
      if (impl->page && impl->page->doc()) {
        litehtml::position::vector boxes;
        if (impl->page->doc()->on_mouse_leave(boxes)) InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(h);
      // With the mouse captured, the release reaches this window even when it happens outside, and
      // down_element is cleared.
      SetCapture(h);
      impl->MouseDown(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      impl->MouseUp(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_MOUSEWHEEL:
      if (impl->ScrollingAllowed()) {
        int notches = GET_WHEEL_DELTA_WPARAM(wp);
        // One notch of 120 moves 48 pixels. Multiplying first keeps the smaller steps of fine
        // wheels: 30 gives 12. Turning towards the user is negative and scrolls down.
        impl->ScrollTo(impl->scroll_x, impl->scroll_y - notches * 48 / WHEEL_DELTA);
      }
      return 0;
    case WM_KEYDOWN:
      if (impl->KeyDown(static_cast<UINT>(wp))) return 0;
      break;
    // In a dialog these keys would otherwise move the focus between controls and never reach
    // KeyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_SETCURSOR:
      // A child window passes this message to its parent first. For those and for the borders the
      // default handling runs, so each field control shows its own cursor.
      if (reinterpret_cast<HWND>(wp) == h && LOWORD(lp) == HTCLIENT) {
        std::string c = impl->page && impl->page->container() ? impl->page->container()->cursor() : "auto";
        SetCursor(LoadCursor(nullptr, c == "pointer" ? IDC_HAND : c == "text" ? IDC_IBEAM : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_COMMAND:
      // lp is the control's handle; it is null for commands from menus and accelerators, which are
      // ignored.
      if (lp) impl->FieldCommand(reinterpret_cast<HWND>(lp), HIWORD(wp));
      return 0;
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
      return 0;  // no context menu
    case kMsgAnswers: impl->TakeAnswers(); return 0;
    case kMsgCloseScript: impl->RequestClose(); return 0;
    default: break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

}  // namespace plat::html
