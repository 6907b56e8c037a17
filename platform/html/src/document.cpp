// The document model: what the pages' owners call in place of script.
#include <algorithm>
#include <cstring>
#include "html_internal.h"
#include "plat/text.h"

namespace plat::html {

// Wraps a node as a handle that owns nothing: both members are weak references, as the lock()
// calls in Node() show, so keeping an Element does not keep a page or its nodes alive. A null page
// or node gives an empty Element, which lets callers pass on a failed search without a test.
Element ElementAccess::Make(const std::shared_ptr<Page>& page, const litehtml::element::ptr& el) {
  Element e;
  if (!page || !el) return e;
  e.page_ = page;
  e.node_ = std::shared_ptr<void>(el, el.get());
  return e;
}

// Turns a handle back into a node, or null if the page or the node is gone. *page is written only
// on success, so callers must test the node before they use the page.
litehtml::element::ptr ElementAccess::Node(const Element& e, std::shared_ptr<Page>* page) {
  auto p = e.page_.lock();
  auto n = e.node_.lock();
  if (!p || !n) return nullptr;
  // A page replaced by a later build of itself keeps none of its old elements.
  if (!p->doc()) return nullptr;
  if (page) *page = p;
  // The void pointer was made from a litehtml::element*, so it must be cast back to just that
  // type. The result shares ownership with n and keeps the node alive while the caller works on
  // it.
  return std::shared_ptr<litehtml::element>(n, static_cast<litehtml::element*>(n.get()));
}

namespace {

// Null for an element that is not a form field and for a null el, so one test after the call
// covers a stale handle too.
std::shared_ptr<FormElement> FieldOf(const litehtml::element::ptr& el) { return std::dynamic_pointer_cast<FormElement>(el); }

bool IsTag(const litehtml::element::ptr& el, const char* tag) {
  return el && el->get_tagName() && std::strcmp(el->get_tagName(), tag) == 0;
}

}  // namespace

// ---- Element ------------------------------------------------------------------------------------

bool Element::valid() const { return NodeOf(*this, nullptr) != nullptr; }

// Lower-cased, so that IsInput() and other callers can compare with plain literals.
std::string Element::tag() const {
  auto n = NodeOf(*this, nullptr);
  return n && n->get_tagName() ? ToLowerAscii(n->get_tagName()) : "";
}

std::string Element::id() const { return GetAttribute("id").value_or(""); }
std::string Element::name() const { return GetAttribute("name").value_or(""); }

// An attribute that is present but empty gives an empty string. nullopt means that it is missing,
// the name is empty or the handle is stale; id() and name() turn these cases into "".
std::optional<std::string> Element::GetAttribute(std::string_view name) const {
  auto n = NodeOf(*this, nullptr);
  if (!n || name.empty()) return std::nullopt;
  // The parser keeps attribute names in lower case.
  const char* v = n->get_attr(ToLowerAscii(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

bool Element::IsInput() const { return tag() == "input"; }

// *out is left untouched on failure. E_FAIL covers both a stale handle and an element that is not
// a form field.
HRESULT Element::GetValue(std::string* out) const {
  if (!out) return E_INVALIDARG;
  auto f = FieldOf(NodeOf(*this, nullptr));
  if (!f) return E_FAIL;
  *out = f->Value();
  return S_OK;
}

HRESULT Element::SetValue(std::string_view value) {
  std::shared_ptr<Page> page;
  auto f = FieldOf(NodeOf(*this, &page));
  if (!f) return E_FAIL;
  f->SetValue(std::string(value));
  return S_OK;
}

HRESULT Element::GetChecked(bool* out) const {
  if (!out) return E_INVALIDARG;
  auto f = FieldOf(NodeOf(*this, nullptr));
  if (!f || (f->kind() != FieldKind::kCheckbox && f->kind() != FieldKind::kRadio)) return E_FAIL;
  *out = f->Checked();
  return S_OK;
}

HRESULT Element::SetChecked(bool checked) {
  std::shared_ptr<Page> page;
  auto f = FieldOf(NodeOf(*this, &page));
  if (!f || (f->kind() != FieldKind::kCheckbox && f->kind() != FieldKind::kRadio)) return E_FAIL;
  // FormElement::SetChecked() changes this one field and no other button of its group, so checking
  // a radio button goes through the view when there is one. Unchecking, and check boxes, take the
  // direct way below.
  if (checked && f->kind() == FieldKind::kRadio && page->view()) {
    page->view()->FieldActivated(f);
    return S_OK;
  }
  f->SetChecked(checked);
  return S_OK;
}

HRESULT Element::Focus() {
  std::shared_ptr<Page> page;
  auto n = NodeOf(*this, &page);
  // A page can still have a view that has moved on to another page; focus must not be moved on
  // behalf of a page that is not shown.
  if (!n || !page->view() || page->view()->page != page) return E_FAIL;
  ViewImpl* v = page->view();
  auto f = FieldOf(n);
  // A field with a control gets the focus in its own window. For other elements the view's window
  // takes it.
  SetFocus(f && f->hwnd ? f->hwnd : v->hwnd);
  v->ScrollIntoView(Box());
  return S_OK;
}

HRESULT Element::Click() {
  std::shared_ptr<Page> page;
  auto n = NodeOf(*this, &page);
  if (!n || !page->view() || page->view()->page != page) return E_FAIL;
  page->view()->ClickElement(n, true);
  return S_OK;
}

std::string Element::InnerText() const {
  auto n = NodeOf(*this, nullptr);
  if (!n) return "";
  std::string t;
  n->get_text(t);
  return t;
}

Element Element::Parent() const {
  std::shared_ptr<Page> page;
  auto n = NodeOf(*this, &page);
  if (!n) return Element();
  auto p = n->parent();
  return p ? MakeElement(page, p) : Element();
}

// Gives the border box, without margins, or an empty rectangle for a stale handle.
RECT Element::Box() const {
  auto n = NodeOf(*this, nullptr);
  if (!n) return RECT{};
  litehtml::position p = n->get_placement();
  if (n->get_display() == litehtml::display_inline && !std::dynamic_pointer_cast<FormElement>(n)) {
    // An inline element has no box of its own: the union of its line boxes,
    // which lie in its block's space.
    litehtml::position::vector boxes;
    n->get_inline_boxes(boxes);
    if (!boxes.empty()) {
      const litehtml::position& own = n->get_position();
      // The placement includes the offsets of the parents and the own position does not, so the
      // difference is the origin of the block. With a placement x of 120 and an own x of 20, ox is
      // 100, and a line box from 20 to 60 ends up at 120 to 160.
      int ox = p.x - own.x, oy = p.y - own.y;
      // Starts from the first box, since a zero rectangle would pull the point 0,0 into the union.
      RECT r{boxes[0].left(), boxes[0].top(), boxes[0].right(), boxes[0].bottom()};
      for (const auto& b : boxes) {
        r.left = std::min(r.left, b.left());
        r.top = std::min(r.top, b.top());
        r.right = std::max(r.right, b.right());
        r.bottom = std::max(r.bottom, b.bottom());
      }
      OffsetRect(&r, ox, oy);
      return r;
    }
  }
  // Each step grows the content box outwards. Content at 50,50 of 100 by 20 with padding 5 and
  // border 1 gives 44,44 to 156,76.
  p += n->get_paddings();
  p += n->get_borders();
  return RECT{p.left(), p.top(), p.right(), p.bottom()};
}

// A stale or empty handle equals nothing, not even itself.
bool Element::operator==(const Element& o) const {
  auto a = ElementAccess::Node(*this, nullptr), b = ElementAccess::Node(o, nullptr);
  return a && a == b;
}

// ---- Document ----------------------------------------------------------------------------------

namespace {

// The shared pointer holds the page for the length of the caller's work, even if the view changes
// pages meanwhile.
std::shared_ptr<Page> Shown(const View* v) { return v && v->impl() ? v->impl()->page : nullptr; }

}  // namespace

bool Document::HasPage() const { return Shown(view_) != nullptr; }

std::string Document::Url() const {
  auto p = Shown(view_);
  return p ? p->url() : "";
}

std::string Document::Title() const {
  auto p = Shown(view_);
  return p ? p->title() : "";
}

Element Document::All(std::string_view name, int index) const {
  auto p = Shown(view_);
  if (!p || index < 0) return Element();
  return MakeElement(p, p->FindByName(name, index));
}

Element Document::Body() const {
  auto p = Shown(view_);
  return p ? MakeElement(p, p->Body()) : Element();
}

// Falls back to the body when the focus is in no field of this page, which includes the focus
// being outside the view.
Element Document::ActiveElement() const {
  auto p = Shown(view_);
  if (!p) return Element();
  HWND focus = GetFocus();
  if (auto f = p->FieldOf(focus)) return MakeElement(p, f);
  return Body();
}

long Document::ScrollTop() const { return HasPage() ? view_->impl()->scroll_y : 0; }
long Document::ScrollLeft() const { return HasPage() ? view_->impl()->scroll_x : 0; }

HRESULT Document::SetScrollTop(long y) {
  if (!HasPage()) return E_FAIL;
  // ScrollTo() takes both axes, so the current x is passed along to leave it unchanged.
  view_->impl()->ScrollTo(view_->impl()->scroll_x, static_cast<int>(y));
  return S_OK;
}

HRESULT Document::SetScrollLeft(long x) {
  if (!HasPage()) return E_FAIL;
  view_->impl()->ScrollTo(static_cast<int>(x), view_->impl()->scroll_y);
  return S_OK;
}

long Document::ScrollHeight() const {
  auto p = Shown(view_);
  // A page 300 high in a 500 high window reports 500, so the result is not less than
  // ClientHeight().
  return p ? std::max(p->height(), p->client_height()) : 0;
}

long Document::ScrollWidth() const {
  auto p = Shown(view_);
  return p ? std::max(p->width(), p->client_width()) : 0;
}

long Document::ClientHeight() const {
  auto p = Shown(view_);
  return p ? p->client_height() : 0;
}

long Document::ClientWidth() const {
  auto p = Shown(view_);
  return p ? p->client_width() : 0;
}

std::string Document::BodyScroll() const {
  auto p = Shown(view_);
  auto body = p ? p->Body() : nullptr;
  const char* s = body ? body->get_attr("scroll") : nullptr;
  return s ? s : "";
}

DWORD Document::AdviseWindowEvents(WindowEventSink* sink) {
  // One counter serves the documents of the whole process. 0 is the failure result, so it is
  // skipped when the counter wraps.
  static std::atomic<DWORD> next{1};
  auto p = Shown(view_);
  if (!p || !sink) return 0;
  DWORD cookie = next++;
  if (cookie == 0) cookie = next++;
  p->sinks().emplace_back(cookie, sink);
  return cookie;
}

// Looks in the list of the page shown now. A cookie handed out by an earlier page is not found
// there and gives CONNECT_E_NOCONNECTION.
HRESULT Document::UnadviseWindowEvents(DWORD cookie) {
  auto p = Shown(view_);
  if (!p) return E_FAIL;
  auto& sinks = p->sinks();
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (it->first == cookie) {
      sinks.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// Runs no script: the function name is looked up as the name of an element, and the first match is
// submitted if it is a form, else clicked.
HRESULT Document::CallScript(std::string_view function) {
  auto p = Shown(view_);
  if (!p) return E_FAIL;
  auto el = p->FindByName(function, 0);
  if (!el) return DISP_E_UNKNOWNNAME;
  if (IsTag(el, "form")) {
    p->view()->Submit(el, nullptr);
  } else {
    p->view()->ClickElement(el, true);
  }
  return S_OK;
}

}  // namespace plat::html
