// The form elements (replaced boxes of their control's size, holding the
// field's state) and the script element.
#include <algorithm>
#include "html_internal.h"
#include "plat/text.h"
#include "plat/winctrl.h"

namespace plat::html {
namespace {

// Gives "" both for a missing and for an empty attribute. Code that must tell them apart uses
// count() or get_attr() instead.
std::string Attr(const litehtml::string_map& a, const char* name) {
  auto it = a.find(name);
  return it == a.end() ? std::string() : it->second;
}

// A type that is missing or not listed makes an input a text field: "EMAIL" is lower-cased to
// "email", matches nothing and gives kText. A button element without a known type is a submit
// button.
FieldKind KindOf(const std::string& tag, const litehtml::string_map& a) {
  if (tag == "select") return FieldKind::kSelect;
  if (tag == "textarea") return FieldKind::kTextArea;
  std::string type = ToLowerAscii(Attr(a, "type"));
  if (tag == "button") {
    if (type == "reset") return FieldKind::kReset;
    if (type == "button") return FieldKind::kButton;
    return FieldKind::kSubmit;
  }
  if (type == "password") return FieldKind::kPassword;
  if (type == "hidden") return FieldKind::kHidden;
  if (type == "checkbox") return FieldKind::kCheckbox;
  if (type == "radio") return FieldKind::kRadio;
  if (type == "submit" || type == "image") return FieldKind::kSubmit;
  if (type == "reset") return FieldKind::kReset;
  if (type == "button") return FieldKind::kButton;
  return FieldKind::kText;
}

// Text with its runs of blanks made one space and trimmed, as an option shows it.
std::string Collapse(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing blanks vanish: "  Red \n wine " becomes "Red wine".
      space = !out.empty();
    } else {
      if (space) out.push_back(' ');
      space = false;
      out.push_back(c);
    }
  }
  return out;
}

// Appends in document order. Groups are flattened by recursion, their labels are dropped, and
// other tags are skipped.
void CollectOptions(const litehtml::element::ptr& el, std::vector<OptionItem>* out) {
  std::string tag = el->get_tagName() ? el->get_tagName() : "";
  if (tag == "option") {
    OptionItem o;
    std::string text;
    el->get_text(text);
    o.text = Collapse(text);
    const char* v = el->get_attr("value");
    // Only a missing value falls back to the shown text; value="" stays empty.
    o.value = v ? v : o.text;
    o.selected = el->get_attr("selected") != nullptr;
    out->push_back(o);
  } else if (tag == "optgroup") {
    for (std::size_t i = 0; i < el->get_children_count(); ++i) CollectOptions(el->get_child(static_cast<int>(i)), out);
  }
}

}  // namespace

// Takes the starting state from the attributes. Children come later through appendChild(), so the
// value of a textarea and the chosen option of a select are settled in parse_styles(). Once hwnd
// is set, the getters ask the control for what the user can change, and the members serve as the
// state without a control.
FormElement::FormElement(const std::shared_ptr<litehtml::document>& doc, const std::string& tag,
                         const litehtml::string_map& attributes)
    : html_tag(doc), kind_(KindOf(tag, attributes)), tag_(tag) {
  m_display = litehtml::display_inline_block;
  value_ = default_value_ = Attr(attributes, "value");
  checked_ = default_checked_ = attributes.count("checked") != 0;
}

bool FormElement::appendChild(const litehtml::element::ptr& el) {
  if (!el) return false;
  if (kind_ == FieldKind::kSelect) {
    CollectOptions(el, &options_);
  } else if (tag_ == "textarea" || tag_ == "button") {
    std::string t;
    el->get_text(t);
    // The text can come in several children, so the pieces are joined.
    text_ += t;
  }
  return true;  // the children show through the control, not as boxes
}

void FormElement::parse_styles(bool is_reparse) {
  // The base class goes first because it works out the display from the styles; the line after it
  // then keeps a hidden field hidden whatever the page's styles say.
  html_tag::parse_styles(is_reparse);
  if (kind_ == FieldKind::kHidden) m_display = litehtml::display_none;
  // Skipped on a reparse, which would otherwise put the starting text back over a value set since.
  if (tag_ == "textarea" && !is_reparse) {
    // A line break right after <textarea> is not part of the value.
    if (!text_.empty() && text_[0] == '\n') text_.erase(0, 1);
    else if (text_.size() > 1 && text_[0] == '\r' && text_[1] == '\n') text_.erase(0, 2);
    value_ = default_value_ = text_;
  }
  if (kind_ == FieldKind::kSelect && !options_.empty()) {
    // One option chosen: the last marked selected, else the first.
    int chosen = 0;
    for (std::size_t i = 0; i < options_.size(); ++i)
      if (options_[i].selected) chosen = static_cast<int>(i);
    // Leaves exactly one option marked: with options 0 and 2 of three marked, chosen ends at 2 and
    // option 0 is cleared. SelectedIndex() relies on this, as it returns the first marked one.
    for (std::size_t i = 0; i < options_.size(); ++i) options_[i].selected = static_cast<int>(i) == chosen;
    default_option_ = chosen;
  }
}

// A value attribute counts even when it is empty, so value="" gives a blank button and a missing
// one gives the default word.
std::string FormElement::Caption() const {
  if (tag_ == "button") return Collapse(text_);
  if (const char* v = get_attr("value")) return v;
  switch (kind_) {
    case FieldKind::kSubmit: return "Submit";
    case FieldKind::kReset: return "Reset";
    default: return "";
  }
}

litehtml::size FormElement::PreferredSize() {
  litehtml::size sz;
  auto doc = get_document();
  litehtml::font_metrics fm;
  litehtml::uint_ptr font = get_font(&fm);
  auto* c = doc->container();
  // At least 1, so that a font without measurements cannot shrink a field to its fixed edges.
  int avg = std::max(1, c->text_width("0", font));
  int line = std::max(1, fm.height);
  // Missing, zero, negative and non-numeric attributes give the default, and large ones are
  // capped: "30" gives 30, "abc" gives def, "5000" gives 1000.
  auto number = [&](const char* name, int def) {
    const char* v = get_attr(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? std::min(n, 1000) : def;
  };
  switch (kind_) {
    case FieldKind::kText:
    case FieldKind::kPassword:
      // With digits 7 wide and no size attribute this is 20 * 7 + 8 = 148.
      sz.width = number("size", 20) * avg + 8;
      sz.height = line + 8;
      break;
    case FieldKind::kCheckbox:
    case FieldKind::kRadio:
      sz.width = sz.height = 15;
      break;
    case FieldKind::kSubmit:
    case FieldKind::kReset:
    case FieldKind::kButton: {
      std::string caption = Caption();
      sz.width = c->text_width(caption.c_str(), font) + 20;
      sz.height = line + 10;
      break;
    }
    case FieldKind::kSelect: {
      int widest = 0;
      for (const OptionItem& o : options_) widest = std::max(widest, c->text_width(o.text.c_str(), font));
      // Room for the longest option plus the drop-down arrow, which is as wide as a scroll bar: 60
      // + 8 + 17 + 8 = 93 for a 17 wide bar.
      sz.width = widest + 8 + GetSystemMetrics(SM_CXVSCROLL) + 8;
      sz.height = line + 8;
      break;
    }
    case FieldKind::kTextArea:
      sz.width = number("cols", 20) * avg + 8 + GetSystemMetrics(SM_CXVSCROLL);
      // Two rows of a 16 high line give 2 * 16 + 8 = 40.
      sz.height = number("rows", 2) * line + 8;
      break;
    case FieldKind::kHidden: break;
  }
  return sz;
}

void FormElement::get_content_size(litehtml::size& sz, int) { sz = PreferredSize(); }

// Places the box at x, y and returns the full width it takes up, margins, borders and padding
// included. Sizes from the styles win over the control's preferred size.
int FormElement::render(int x, int y, int max_width, bool) {
  calc_outlines(max_width);
  m_pos.move_to(x, y);
  litehtml::size pref = PreferredSize();
  auto doc = get_document();
  m_pos.width = m_css_width.is_predefined() ? pref.width : doc->cvt_units(m_css_width, m_font_size, max_width);
  m_pos.height = m_css_height.is_predefined() ? pref.height : doc->cvt_units(m_css_height, m_font_size, 0);
  // Percentages are taken of 0 here, so "height: 50%" comes out as 0 and falls back to the
  // preferred height.
  if (m_pos.height <= 0) m_pos.height = pref.height;
  // Must follow the width, since automatic margins share out what the width leaves of max_width.
  calc_auto_margins(max_width);
  // Moves m_pos from the outer corner to the content box, which is what Box() and drawing start
  // from.
  m_pos.x += content_margins_left();
  m_pos.y += content_margins_top();
  return m_pos.width + content_margins_left() + content_margins_right();
}

void FormElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
  // The control draws itself; the box keeps the page's own background and borders.
  litehtml::position pos = m_pos;
  pos.x += x;
  pos.y += y;
  if (!pos.does_intersect(clip)) return;
  html_tag::draw(hdc, x, y, clip);
}

int FormElement::SelectedIndex() const {
  // With a control, the user's choice lives in the combo box. CB_GETCURSEL gives CB_ERR, which is
  // -1, for no choice, the same as the loop below.
  if (hwnd && kind_ == FieldKind::kSelect) return static_cast<int>(SendMessage(hwnd, CB_GETCURSEL, 0, 0));
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (options_[i].selected) return static_cast<int>(i);
  return -1;
}

std::string FormElement::Value() const {
  switch (kind_) {
    case FieldKind::kText:
    case FieldKind::kPassword:
    case FieldKind::kTextArea:
      // The user types into the control and value_ does not follow, so the control is asked while
      // it exists.
      return hwnd ? GetWindowTextString(hwnd) : value_;
    case FieldKind::kSelect: {
      int i = SelectedIndex();
      // The index from the control is used on options_, so the control's items must be in the same
      // order. No choice (-1) gives "".
      return i >= 0 && i < static_cast<int>(options_.size()) ? options_[static_cast<std::size_t>(i)].value : "";
    }
    case FieldKind::kCheckbox:
    case FieldKind::kRadio:
      // A box without a value attribute reports "on"; one with value="" reports the empty string.
      return value_.empty() && !get_attr("value") ? "on" : value_;
    default: return value_;
  }
}

void FormElement::SetValue(const std::string& value) {
  switch (kind_) {
    case FieldKind::kText:
    case FieldKind::kPassword:
    case FieldKind::kTextArea:
      value_ = value;
      if (hwnd) SetWindowText(hwnd, value.c_str());
      break;
    case FieldKind::kSelect:
      for (std::size_t i = 0; i < options_.size(); ++i) {
        // The first option with this value is chosen and the loop ends. If none matches, the
        // choice stays as it was.
        if (options_[i].value != value) continue;
        for (std::size_t k = 0; k < options_.size(); ++k) options_[k].selected = k == i;
        if (hwnd) SendMessage(hwnd, CB_SETCURSEL, i, 0);
        break;
      }
      break;
    case FieldKind::kSubmit:
    case FieldKind::kReset:
    case FieldKind::kButton:
      value_ = value;
      // Caption() reads the attribute and not value_, so both must change for the new text to
      // count in the button's size.
      set_attr("value", value.c_str());
      if (hwnd) SetWindowText(hwnd, value.c_str());
      break;
    default: value_ = value; break;
  }
}

bool FormElement::Checked() const {
  if (hwnd && (kind_ == FieldKind::kCheckbox || kind_ == FieldKind::kRadio))
    return SendMessage(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void FormElement::SetChecked(bool checked) {
  // Stored as well as sent, so the state holds whether or not the control exists.
  checked_ = checked;
  if (hwnd) SendMessage(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Goes through the setters so that the controls follow. Buttons and hidden fields keep their
// current value.
void FormElement::ResetToDefault() {
  SetChecked(default_checked_);
  if (kind_ == FieldKind::kText || kind_ == FieldKind::kPassword || kind_ == FieldKind::kTextArea)
    SetValue(default_value_);
  if (kind_ == FieldKind::kSelect && !options_.empty()) {
    for (std::size_t i = 0; i < options_.size(); ++i) options_[i].selected = static_cast<int>(i) == default_option_;
    if (hwnd) SendMessage(hwnd, CB_SETCURSEL, static_cast<WPARAM>(default_option_), 0);
  }
}

// Collects the script's text and still passes the child to the base class, unlike FormElement,
// which keeps its children to itself.
bool ScriptElement::appendChild(const litehtml::element::ptr& el) {
  if (!el) return false;
  el->get_text(text_);
  return el_script::appendChild(el);
}

}  // namespace plat::html
