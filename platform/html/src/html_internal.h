// The private machinery of the HTML views: addresses, the litehtml
// container that draws with the drawing layer, the form and script
// elements, one loaded page, and the view's state.
#pragma once
#include <litehtml/litehtml.h>
#include <litehtml/el_script.h>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "plat/html.h"
#include "plat/picture.h"
#include "plat/thread.h"

namespace plat::html {

// ---- addresses (url.cpp) ---------------------------------------------------------------

struct UrlParts {
  std::string scheme, authority, path, query, fragment;
  bool has_scheme = false, has_authority = false, has_query = false, has_fragment = false;
};
UrlParts SplitUrl(std::string_view url);
std::string JoinUrl(const UrlParts& parts);
std::string PercentDecode(std::string_view s, bool plus_is_space = false);
std::string PercentEncodePath(std::string_view s);
inline std::string WithoutFragment(std::string_view url) {
  std::size_t h = url.find('#');
  return std::string(url.substr(0, h));
}

// The page's text as UTF-8: by the charset of its Content-Type, else of its
// meta tag, else by whether its bytes are valid UTF-8 (EUC-KR otherwise).
std::string PageTextToUtf8(const std::string& bytes, const std::string& content_type);

// ---- scripts (script.cpp) -----------------------------------------------------------------

// "javascript:" stripped and blanks trimmed.
std::string ScriptBody(std::string_view script);

// ---- fonts and drawing (container.cpp) ---------------------------------------------------

struct FontHandle {
  HFONT font = nullptr;
  int ascent = 0, descent = 0, height = 0, x_height = 0;
  bool underline = false, strike = false, overline = false;
};

class Page;

// The litehtml container of one page: fonts and text on the drawing layer,
// pictures from the page's resources, form and script elements, and the
// link clicks handed to the page.
class Container final : public litehtml::document_container {
 public:
  explicit Container(Page* page);
  ~Container();

  litehtml::uint_ptr create_font(const char* face, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const char* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                 const litehtml::position& pos) override;
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const char* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
  void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const char* caption) override;
  void set_base_url(const char* base_url) override;
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char* url, const litehtml::element::ptr& el) override;
  void set_cursor(const char* cursor) override;
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

  const std::string& cursor() const { return cursor_; }

 private:
  // Draws f on the DC inside the current clip rectangles.
  template <typename F>
  void Clipped(HDC dc, F&& f);
  std::shared_ptr<const gdi::Picture> PictureOf(const std::string& src, const std::string& baseurl) const;
  void FillColor(HDC dc, const RECT& r, const litehtml::web_color& c);

  Page* page_;
  HDC measure_dc_ = nullptr;
  std::vector<RECT> clips_;
  std::string cursor_ = "auto";
  std::string default_face_;
};

// The default style sheet of every page (default_css.cpp).
const char* DefaultStyleSheet();
// The litehtml context holding it, made once.
litehtml::context* SharedContext();

// ---- elements (elements.cpp) ---------------------------------------------------------------

enum class FieldKind { kText, kPassword, kHidden, kCheckbox, kRadio, kSubmit, kReset, kButton, kSelect, kTextArea };

struct OptionItem {
  std::string value;
  std::string text;
  bool selected = false;
};

// <input>, <select>, <textarea> and <button>: a replaced box of the
// control's size; the control itself is a child window the page places
// over it. The element keeps the field's state while it has no window.
class FormElement final : public litehtml::html_tag {
 public:
  FormElement(const std::shared_ptr<litehtml::document>& doc, const std::string& tag,
              const litehtml::string_map& attributes);
  FieldKind kind() const { return kind_; }
  bool appendChild(const litehtml::element::ptr& el) override;
  void parse_styles(bool is_reparse) override;
  int render(int x, int y, int max_width, bool second_pass) override;
  bool is_replaced() const override { return true; }
  int line_height() const override { return height(); }
  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;
  void get_content_size(litehtml::size& sz, int max_width) override;

  // The field's state: read from its window when it has one.
  std::string Value() const;
  void SetValue(const std::string& value);
  bool Checked() const;
  void SetChecked(bool checked);
  // The caption of a button (its value, or its text, or the default).
  std::string Caption() const;
  std::vector<OptionItem>& options() { return options_; }
  int SelectedIndex() const;
  void ResetToDefault();

  HWND hwnd = nullptr;  // the control, while the page is shown
  int field_index = 0;

 private:
  litehtml::size PreferredSize();
  FieldKind kind_;
  std::string tag_;
  std::string value_;          // hidden fields, and text before the window exists
  std::string default_value_;
  bool checked_ = false, default_checked_ = false;
  std::vector<OptionItem> options_;
  int default_option_ = 0;
  std::string text_;           // <button> and <textarea> content
};

// <script>: keeps its text for the close idioms.
class ScriptElement final : public litehtml::el_script {
 public:
  explicit ScriptElement(const std::shared_ptr<litehtml::document>& doc) : el_script(doc) {}
  bool appendChild(const litehtml::element::ptr& el) override;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// ---- a page --------------------------------------------------------------------------------

struct Resource {
  bool done = false;
  bool failed = false;
  bool is_css = false;
  bool requested = false;
  std::string text;                                  // style sheets
  std::shared_ptr<const gdi::Picture> picture;       // pictures
};

struct ViewImpl;

// One page: its address and text, its resources by address, and once built
// its litehtml document with the form fields. Used on the UI thread.
class Page : public std::enable_shared_from_this<Page> {
 public:
  Page(ViewImpl* view, std::string url);
  ~Page();

  ViewImpl* view() const { return view_; }
  const std::string& url() const { return url_; }
  void set_url(std::string url) { url_ = std::move(url); }
  const std::string& base_url() const { return base_url_; }
  void set_base_url(const std::string& base) { base_url_ = ResolveUrl(url_, base); }
  const std::string& title() const { return title_; }
  void set_title(const std::string& t) { title_ = t; }
  std::string Resolve(std::string_view ref, std::string_view base = {}) const;

  // The page's text arrived: builds the document. While discovering, the
  // style sheets and pictures it names that are not in yet are noted as
  // wanted; the page is built for real once they are in.
  void SetText(std::string utf8) { html_ = std::move(utf8); }
  void Build(bool discover);
  bool discovering() const { return discovering_; }
  std::vector<std::string> TakeWanted();
  void Want(const std::string& url, bool css);
  Resource* Find(const std::string& url);
  Resource& Add(const std::string& url) { return resources_[url]; }
  bool HasPending() const;
  bool CssPending() const;

  litehtml::document::ptr doc() const { return doc_; }
  Container* container() const { return container_.get(); }
  // Lays the page out for the client width; the page's size.
  void Layout(int client_width, int client_height);
  int width() const { return width_; }
  int height() const { return height_; }
  void Draw(HDC dc, int scroll_x, int scroll_y, const RECT& clip);

  // Fields: child windows over the form elements.
  void CreateFields(HWND view);
  void PlaceFields(int scroll_x, int scroll_y);
  void DestroyFields();
  std::vector<std::shared_ptr<FormElement>>& fields() { return fields_; }
  std::shared_ptr<FormElement> FieldOf(HWND hwnd) const;

  // Elements by id or name, in document order.
  litehtml::element::ptr FindByName(std::string_view name, int index) const;
  litehtml::element::ptr Body() const;
  // The form an element belongs to (its <form> ancestor).
  litehtml::element::ptr FormOf(const litehtml::element::ptr& el) const;
  // The request a form's submission makes (submitter: the button used, or null).
  LoadRequest Submission(const litehtml::element::ptr& form, const FormElement* submitter) const;
  std::vector<std::string>& scripts() { return scripts_; }
  // Logs "script ignored" once per page.
  void IgnoreScript(std::string_view where, std::string_view script);

  // The window's event sinks (AdviseWindowEvents).
  std::vector<std::pair<DWORD, WindowEventSink*>>& sinks() { return sinks_; }

  int client_width() const { return client_w_; }
  int client_height() const { return client_h_; }
  HDC drawing_dc() const { return drawing_dc_; }

 private:
  ViewImpl* view_;
  std::string url_, base_url_, title_, html_;
  std::map<std::string, Resource> resources_;
  std::vector<std::string> wanted_;
  bool discovering_ = false;
  std::unique_ptr<Container> container_;
  litehtml::document::ptr doc_;
  std::vector<std::shared_ptr<FormElement>> fields_;
  std::vector<std::string> scripts_;
  bool script_logged_ = false;
  std::vector<std::pair<DWORD, WindowEventSink*>> sinks_;
  int width_ = 0, height_ = 0, client_w_ = 0, client_h_ = 0;
  HDC drawing_dc_ = nullptr;
};

// ---- the view --------------------------------------------------------------------------------

// A fetch running on the view's worker; its answer is kept here until the
// UI thread takes it.
struct FetchJob {
  std::uint64_t id = 0;
  std::uint64_t generation = 0;  // the navigation it belongs to
  LoadRequest request;
  bool main = false;             // the page itself, not one of its resources
  bool css = false;
  // Filled by the worker.
  Result<LoadResponse> answer = Error{};
  std::shared_ptr<const gdi::Picture> picture;
};

struct HistoryEntry {
  std::string url;
  std::string method, body;
  std::vector<std::string> headers;
};

struct ViewImpl {
  ViewImpl(View* v, HWND h);
  ~ViewImpl();

  View* view;
  HWND hwnd;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::shared_ptr<Page> page;     // shown
  std::shared_ptr<Page> loading;  // being fetched or discovered
  std::uint64_t generation = 0;
  std::shared_ptr<plat::net::CancelToken> cancel;
  std::vector<HistoryEntry> history;
  int history_pos = -1;
  int pending_history_pos = -1;
  bool from_history = false;
  std::string fragment;  // where in the page being loaded to scroll
  HistoryEntry pending_entry;
  int scroll_x = 0, scroll_y = 0;
  bool document_complete = false;
  DWORD host_flags = 0;

  // The worker and its queue.
  plat::Thread worker;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::unique_ptr<FetchJob>> queue;  // guarded by mu
  std::vector<std::unique_ptr<FetchJob>> done;   // guarded by mu
  bool quit = false;                             // guarded by mu
  std::uint64_t next_job = 1;

  void StartWorker();
  void Enqueue(std::unique_ptr<FetchJob> job);
  void WorkerLoop();
  void TakeAnswers();

  // Navigation.
  HRESULT Navigate(const HistoryEntry& entry, DWORD flags, const std::string& target, bool reload);
  void OnAnswer(std::unique_ptr<FetchJob> job);
  void ShowPage(std::shared_ptr<Page> p);
  void RequestWanted(Page& p);
  void MaybeComplete();
  void ShowError(const std::string& url, const std::string& why);
  void CancelLoading();

  // Layout, painting and scrolling.
  void Relayout();
  void Paint();
  bool ScrollTo(int x, int y);  // true when it moved; raises Scrolled
  void RaiseWindowEvent(bool scroll);  // the page window's onscroll / onresize
  bool resize_posted = false;          // kMsgResized is on its way
  int MaxScrollX() const;
  int MaxScrollY() const;
  bool ScrollingAllowed() const;
  void ScrollIntoView(const RECT& doc_box);

  // Input.
  void MouseMove(int x, int y);
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);
  bool KeyDown(UINT vk);
  void FieldCommand(HWND control, UINT code);
  void FocusField(int step, HWND from);
  // Link and click actions, run once litehtml has finished its own handling.
  void AnchorClicked(const std::string& href, const litehtml::element::ptr& el);
  void ClickElement(const litehtml::element::ptr& el, bool run_default);
  void RunPendingAction();
  bool CloseIdiom(std::string_view script);
  void FieldActivated(const std::shared_ptr<FormElement>& field);
  void Submit(const litehtml::element::ptr& form, const FormElement* submitter);
  void RequestClose();

  std::string pending_href;  // a link clicked inside litehtml's handling
  std::weak_ptr<litehtml::element> pending_anchor;
  std::weak_ptr<litehtml::element> down_element;  // under the pointer at the button press
  bool in_click = false;
};

struct ElementAccess {
  static Element Make(const std::shared_ptr<Page>& page, const litehtml::element::ptr& el);
  static litehtml::element::ptr Node(const Element& e, std::shared_ptr<Page>* page);
};
inline Element MakeElement(const std::shared_ptr<Page>& page, const litehtml::element::ptr& el) {
  return ElementAccess::Make(page, el);
}
inline litehtml::element::ptr NodeOf(const Element& e, std::shared_ptr<Page>* page) {
  return ElementAccess::Node(e, page);
}

// Window messages of the view.
constexpr UINT kMsgAnswers = 0x8000 + 0x0A10;  // WM_APP + 0xA10: answers are waiting
constexpr UINT kMsgCloseScript = 0x8000 + 0x0A11;  // the page's only script closes it
constexpr UINT kMsgResized = 0x8000 + 0x0A12;      // the window's onresize, after the resizing is over

}  // namespace plat::html
