// One page: its text, its resources, its litehtml document, its fields.
#include <algorithm>
#include <cstring>
#include "html_internal.h"
#include "plat/debug.h"
#include "plat/text.h"
#include "plat/winctrl.h"

namespace plat::html {
namespace {

// Reads the charset name out of a Content-Type value or a meta tag, in lower case. 'text/html;
// charset="EUC-KR"' gives "euc-kr": the equals sign and quote are skipped and the closing quote
// ends the name. Returns an empty string when no charset is named.
std::string CharsetOf(std::string_view text) {
  std::string lower = ToLowerAscii(text);
  std::size_t at = lower.find("charset");
  if (at == std::string::npos) return "";
  at += 7;
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '=' || lower[at] == '"' || lower[at] == '\''))
    ++at;
  std::size_t end = at;
  while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' ||
                                lower[end] == '_'))
    ++end;
  return lower.substr(at, end - at);
}

// Compares exactly, so the name must already be in lower case, as CharsetOf returns it.
bool IsKoreanCharset(const std::string& cs) {
  return cs == "euc-kr" || cs == "ks_c_5601-1987" || cs == "cp949" || cs == "x-windows-949" || cs == "uhc" ||
         cs == "windows-949";
}

// Window property that holds a control's original window procedure while FieldProc stands in front
// of it.
const char* kFieldProp = "QmzHtmlFieldProc";

// The fields' own key handling: Tab moves between the page's fields, Enter
// in a one-line field submits its form.
LRESULT FieldProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetProp(h, kFieldProp));
  HWND view = GetParent(h);
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT r = old ? CallWindowProc(old, h, msg, wp, lp) : 0;
      auto* m = reinterpret_cast<const MSG*>(lp);
      // Inside a dialog, Tab and Enter would go to the dialog's own navigation; asking for the
      // message brings them to WM_KEYDOWN here.
      if (m && m->message == WM_KEYDOWN && (m->wParam == VK_TAB || m->wParam == VK_RETURN)) r |= DLGC_WANTMESSAGE;
      return r;
    }
    case WM_KEYDOWN:
      if (wp == VK_TAB || wp == VK_RETURN) {
        if (View* v = View::FromWindow(view)) {
          if (wp == VK_TAB) {
            v->impl()->FocusField(GetKeyState(VK_SHIFT) < 0 ? -1 : 1, h);
            return 0;
          }
          auto page = v->impl()->page;
          auto field = page ? page->FieldOf(h) : nullptr;
          // Other kinds fall through to the control's own procedure, so Enter still makes a new
          // line in a text area.
          if (field && (field->kind() == FieldKind::kText || field->kind() == FieldKind::kPassword)) {
            v->impl()->Submit(page->FormOf(field), nullptr);
            return 0;
          }
        }
      }
      break;
    case WM_CHAR:
      // The Tab and Enter that the keys above took make no character.
      if (wp == '\t') return 0;
      // A one-line edit control beeps on a carriage return, so the character is dropped for every
      // field but a text area.
      if (wp == '\r') {
        auto* v = View::FromWindow(view);
        auto page = v ? v->impl()->page : nullptr;
        auto field = page ? page->FieldOf(h) : nullptr;
        if (field && field->kind() != FieldKind::kTextArea) return 0;
      }
      break;
    case WM_NCDESTROY: {
      // The last message of the window: the property must be removed before the window is gone.
      // The old procedure was read at the top, so it still gets this message below.
      RemoveProp(h, kFieldProp);
      SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      break;
    }
    default: break;
  }
  return old ? CallWindowProc(old, h, msg, wp, lp) : DefWindowProc(h, msg, wp, lp);
}

// Visits the tree in document order, parent before children. A false result from f skips only that
// element's children, not its siblings, so a search must keep returning false once it has its
// match.
void Walk(const litehtml::element::ptr& el, const std::function<bool(const litehtml::element::ptr&)>& f) {
  if (!el || !f(el)) return;
  for (std::size_t i = 0; i < el->get_children_count(); ++i) Walk(el->get_child(static_cast<int>(i)), f);
}

}  // namespace

// Turns the bytes of a page or style sheet into UTF-8. The charset in content_type wins over a
// meta tag, and a byte order mark wins over both. With no charset named, bytes that are not valid
// UTF-8 are taken as CP949. Any other named charset causes no conversion of its own: valid UTF-8
// passes unchanged, the rest takes the lossy route at the end.
std::string PageTextToUtf8(const std::string& bytes, const std::string& content_type) {
  std::string cs = CharsetOf(content_type);
  if (cs.empty()) {
    // Only the first 2048 bytes are searched, and the search stops at the first meta tag that
    // names a charset.
    std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 2048));
    std::string lower = ToLowerAscii(head);
    std::size_t meta = lower.find("<meta");
    while (meta != std::string::npos && cs.empty()) {
      std::size_t end = lower.find('>', meta);
      cs = CharsetOf(std::string_view(lower).substr(meta, end == std::string::npos ? std::string::npos : end - meta));
      meta = lower.find("<meta", meta + 5);
    }
  }
  std::string text = bytes;
  // A byte order mark says UTF-8 whatever else does.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    return text.substr(3);
  if (IsKoreanCharset(cs) || (cs.empty() && !IsValidUtf8(text))) {
    auto utf8 = Cp949ToUtf8(text);
    // If the conversion fails, the text goes on to the UTF-8 check below instead of being lost.
    if (utf8) return *utf8;
  }
  if (!IsValidUtf8(text)) return Utf16ToUtf8Lossy(Utf8ToUtf16Lossy(text));
  return text;
}

Page::Page(ViewImpl* view, std::string url) : view_(view), url_(std::move(url)), base_url_(url_) {}

Page::~Page() {
  // Must come first: it copies what the controls hold back into elements that the document still
  // owns.
  DestroyFields();
  doc_.reset();  // its fonts go back to the container first
  container_.reset();
}

// Without a base the page's base address is used. The fragment is dropped, so "a.css#x" and
// "a.css" give the same address.
std::string Page::Resolve(std::string_view ref, std::string_view base) const {
  return WithoutFragment(ResolveUrl(base.empty() ? std::string_view(base_url_) : base, ref));
}

// Notes that the document needs a resource. The entry counts as pending from this moment, before
// anything is requested. A discovering build also lists addresses already loaded; RequestWanted
// sorts those out.
void Page::Want(const std::string& url, bool css) {
  Resource& r = resources_[url];
  r.is_css = css;
  if (discovering_ || !r.done) {
    if (std::find(wanted_.begin(), wanted_.end(), url) == wanted_.end()) wanted_.push_back(url);
  }
}

// Unlike Want, makes no entry for an unknown address, so a lookup cannot leave the page pending.
Resource* Page::Find(const std::string& url) {
  auto it = resources_.find(url);
  return it == resources_.end() ? nullptr : &it->second;
}

std::vector<std::string> Page::TakeWanted() {
  std::vector<std::string> w;
  // The swap empties the list, so each listed address is handed out once and later calls to Want
  // start a new list.
  w.swap(wanted_);
  return w;
}

bool Page::HasPending() const {
  for (const auto& [url, r] : resources_)
    if (!r.done) return true;
  return false;
}

// Holds back the first showing of a page until its style sheets have arrived or failed; pictures
// do not count here.
bool Page::CssPending() const {
  for (const auto& [url, r] : resources_)
    if (r.is_css && !r.done) return true;
  return false;
}

// Makes the document anew from the page's text. resources_ is kept, so a rebuild can use the style
// sheets that arrived since the last one. The field list is dropped without destroying any
// windows, so it must run before CreateFields or after DestroyFields.
void Page::Build(bool discover) {
  discovering_ = discover;
  wanted_.clear();
  fields_.clear();
  scripts_.clear();
  // The document works with a raw pointer to the container, so it has to go before the container
  // is replaced.
  doc_.reset();
  container_ = std::make_unique<Container>(this);
  title_.clear();
  base_url_ = url_;
  std::string text = html_.empty() ? std::string("<html><body></body></html>") : html_;
  doc_ = litehtml::document::createFromUTF8(text.c_str(), container_.get(), SharedContext());
  if (!doc_ || !doc_->root()) return;
  Walk(doc_->root(), [&](const litehtml::element::ptr& el) {
    if (auto f = std::dynamic_pointer_cast<FormElement>(el)) {
      // The index is the field's place in document order; CreateFields makes the control's id from
      // it.
      f->field_index = static_cast<int>(fields_.size());
      fields_.push_back(f);
    } else if (auto s = std::dynamic_pointer_cast<ScriptElement>(el)) {
      scripts_.push_back(s->text());
    }
    return true;
  });
}

// Lays the page out for the given client area. The document is rendered at least one pixel wide
// even in an empty window, while client_w_ and client_h_ keep the true size for the scroll range.
void Page::Layout(int client_width, int client_height) {
  client_w_ = std::max(0, client_width);
  client_h_ = std::max(0, client_height);
  if (!doc_) return;
  doc_->render(std::max(1, client_w_));
  width_ = doc_->width();
  height_ = doc_->height();
}

void Page::Draw(HDC dc, int scroll_x, int scroll_y, const RECT& clip) {
  if (!doc_) return;
  drawing_dc_ = dc;
  litehtml::position c(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  // Scrolling is a negative offset: with scroll_y at 480, something at 500 on the page is drawn at
  // 20 in the window.
  doc_->draw(reinterpret_cast<litehtml::uint_ptr>(dc), -scroll_x, -scroll_y, &c);
  drawing_dc_ = nullptr;
}

litehtml::element::ptr Page::Body() const {
  if (!doc_ || !doc_->root()) return nullptr;
  litehtml::element::ptr found;
  Walk(doc_->root(), [&](const litehtml::element::ptr& el) {
    if (found) return false;
    if (el->get_tagName() && std::strcmp(el->get_tagName(), "body") == 0) found = el;
    return !found;
  });
  return found;
}

// Finds the element with the given id or name; index counts the matches in document order from 0.
// An element whose id and name both match counts once. An index past the last match gives null.
litehtml::element::ptr Page::FindByName(std::string_view name, int index) const {
  if (!doc_ || !doc_->root() || name.empty()) return nullptr;
  litehtml::element::ptr found;
  int seen = 0;
  Walk(doc_->root(), [&](const litehtml::element::ptr& el) {
    if (found) return false;
    const char* id = el->get_attr("id");
    const char* nm = el->get_attr("name");
    if ((id && name == id) || (nm && name == nm)) {
      if (seen++ == index) found = el;
    }
    return !found;
  });
  return found;
}

litehtml::element::ptr Page::FormOf(const litehtml::element::ptr& el) const {
  if (!el) return nullptr;
  // A field may name its form; otherwise it is the <form> around it.
  if (const char* id = el->get_attr("form")) {
    // If the named element does not exist or is not a form, the search goes on with the enclosing
    // form.
    if (auto f = FindByName(id, 0); f && f->get_tagName() && std::strcmp(f->get_tagName(), "form") == 0) return f;
  }
  for (auto p = el->parent(); p; p = p->parent())
    if (p->get_tagName() && std::strcmp(p->get_tagName(), "form") == 0) return p;
  return nullptr;
}

// Collects the form's data in document order and turns it into a request. Fields without a name
// and disabled ones are left out, as are unchecked boxes and selects with no choice. A submit
// button is sent only if it is the submitter, so a null submitter sends no button.
LoadRequest Page::Submission(const litehtml::element::ptr& form, const FormElement* submitter) const {
  std::vector<std::pair<std::string, std::string>> data;
  for (const auto& f : fields_) {
    if (FormOf(f) != form) continue;
    const char* name = f->get_attr("name");
    if (!name || !*name || f->get_attr("disabled")) continue;
    switch (f->kind()) {
      case FieldKind::kCheckbox:
      case FieldKind::kRadio:
        if (f->Checked()) data.emplace_back(name, f->Value());
        break;
      case FieldKind::kSubmit:
        if (f.get() == submitter) data.emplace_back(name, f->Caption());
        break;
      case FieldKind::kReset:
      case FieldKind::kButton: break;
      case FieldKind::kSelect:
        if (f->SelectedIndex() >= 0) data.emplace_back(name, f->Value());
        break;
      default: data.emplace_back(name, f->Value()); break;
    }
  }
  LoadRequest req;
  const char* action = form ? form->get_attr("action") : nullptr;
  // A form without an action goes to the page's own address, less its fragment.
  std::string target = Resolve(action && *action ? action : url_);
  const char* method = form ? form->get_attr("method") : nullptr;
  std::string encoded = FormUrlEncode(data);
  if (method && EqualsNoCaseAscii(method, "post")) {
    req.method = "POST";
    req.url = target;
    req.body = encoded;
    req.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  } else {
    // The data replaces a query the action already has: "/find?x=1" with q=a becomes "/find?q=a".
    std::size_t q = target.find('?');
    req.url = (q == std::string::npos ? target : target.substr(0, q)) + "?" + encoded;
  }
  req.referrer = url_;
  return req;
}

void Page::IgnoreScript(std::string_view where, std::string_view script) {
  // One message per page is enough; later scripts of the same page are ignored silently.
  if (script_logged_) return;
  script_logged_ = true;
  std::string s(script.substr(0, 80));
  LogF(LogLevel::Info, "html", "%s: a script (%s) is ignored: \"%s\"; pages here run no scripts", url_.c_str(),
       std::string(where).c_str(), s.c_str());
}

// The handle must not be null: fields without a window hold a null one, and the first of them
// would match.
std::shared_ptr<FormElement> Page::FieldOf(HWND hwnd) const {
  for (const auto& f : fields_)
    if (f->hwnd == hwnd) return f;
  return nullptr;
}

// Makes a native control for each visible field that has none yet. Layout must have run, since
// size and place come from the elements. The controls are placed as if unscrolled; PlaceFields
// then applies the scroll position.
void Page::CreateFields(HWND view) {
  for (const auto& f : fields_) {
    if (f->hwnd || f->kind() == FieldKind::kHidden || f->get_display() == litehtml::display_none) continue;
    const char* cls = "EDIT";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    DWORD ex = 0;
    std::string text;
    switch (f->kind()) {
      case FieldKind::kText:
      case FieldKind::kPassword:
        style |= ES_AUTOHSCROLL | WS_BORDER | (f->kind() == FieldKind::kPassword ? ES_PASSWORD : 0);
        text = f->Value();
        break;
      case FieldKind::kTextArea:
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER;
        text = f->Value();
        break;
      case FieldKind::kSelect:
        cls = "COMBOBOX";
        style |= CBS_DROPDOWNLIST;
        break;
      case FieldKind::kCheckbox:
        cls = "BUTTON";
        style |= BS_AUTOCHECKBOX;
        break;
      case FieldKind::kRadio:
        cls = "BUTTON";
        // Not the automatic style: FieldActivated clears the other buttons of the group itself, by
        // form and name.
        style |= BS_RADIOBUTTON;
        break;
      default:
        cls = "BUTTON";
        style |= BS_PUSHBUTTON;
        text = f->Caption();
        break;
    }
    if (f->get_attr("disabled")) style |= WS_DISABLED;
    // The state the element holds, read before the window answers for it.
    int selected = f->SelectedIndex();
    bool checked = f->Checked();
    litehtml::position p = f->get_placement();
    HWND h = CreateWindowEx(ex, cls, text.c_str(), style, p.x, p.y, std::max(1, p.width), std::max(1, p.height), view,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1000 + f->field_index)), nullptr, nullptr);
    if (!h) continue;
    f->hwnd = h;
    auto* font = reinterpret_cast<FontHandle*>(f->get_font());
    if (font) SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font->font), FALSE);
    if (f->kind() == FieldKind::kSelect) {
      for (const OptionItem& o : f->options()) SendMessage(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(o.text.c_str()));
      if (selected >= 0) SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    } else if (f->kind() == FieldKind::kCheckbox || f->kind() == FieldKind::kRadio) {
      f->SetChecked(checked);
    } else if (f->kind() == FieldKind::kText || f->kind() == FieldKind::kPassword) {
      // A missing, zero or unreadable maxlength leaves the control's own limit in force.
      if (const char* max = f->get_attr("maxlength"); max && std::atoi(max) > 0)
        SendMessage(h, EM_LIMITTEXT, static_cast<WPARAM>(std::atoi(max)), 0);
    }
    if (f->get_attr("readonly")) SendMessage(h, EM_SETREADONLY, TRUE, 0);
    // The property is set before the procedure is swapped, because FieldProc needs it from its
    // first message on.
    SetProp(h, kFieldProp, reinterpret_cast<HANDLE>(GetWindowLongPtr(h, GWLP_WNDPROC)));
    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc));
  }
}

// Moves the controls to where the scrolled page shows their elements. Must be called after each
// change of layout or scroll position, as the controls do not move by themselves.
void Page::PlaceFields(int scroll_x, int scroll_y) {
  for (const auto& f : fields_) {
    if (!f->hwnd) continue;
    litehtml::position p = f->get_placement();
    int h = p.height;
    // A drop-down list is sized with room for its list; it keeps its field's height.
    if (f->kind() == FieldKind::kSelect) h += 200;
    SetWindowPos(f->hwnd, nullptr, p.x - scroll_x, p.y - scroll_y, std::max(1, p.width), std::max(1, h),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Page::DestroyFields() {
  for (const auto& f : fields_) {
    if (!f->hwnd) continue;
    // Keep what the user entered with the element.
    HWND h = f->hwnd;
    if (f->kind() == FieldKind::kCheckbox || f->kind() == FieldKind::kRadio) {
      bool c = f->Checked();
      // With hwnd cleared, the next call stores the state in the element and no longer in the
      // window. Selects need no such step, since FieldCommand records their choice at each change.
      f->hwnd = nullptr;
      f->SetChecked(c);
    } else if (f->kind() == FieldKind::kText || f->kind() == FieldKind::kPassword ||
               f->kind() == FieldKind::kTextArea) {
      std::string v = f->Value();
      f->hwnd = nullptr;
      f->SetValue(v);
    }
    f->hwnd = nullptr;
    // When the view itself is being destroyed, its child windows are already gone by now. hwnd was
    // cleared first, so FieldOf no longer finds this field for messages sent during the
    // destruction.
    if (IsWindow(h)) DestroyWindow(h);
  }
}

}  // namespace plat::html
