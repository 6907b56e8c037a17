// The editing engine of the edit and rich edit controls (see edit_core.h).
#include "edit_core.h"
#include <algorithm>
#include <cstring>
#include "drawing.h"

namespace plat::win {
namespace {

// Runs the text, selection, layout, painting and input of a plain or rich edit control. The text
// is one UTF-8 string, and the selection is the byte range between anchor_ and caret_. Handle
// turns window messages into calls; edits go through Insert or DeleteRange, which save one undo
// state, change the text and call Changed to lay out, scroll, repaint and notify the parent.
// Layout fills lines_, which hit testing, caret placement, scrolling and painting all read, so it
// has to run after a change of text, font, style or size and before they do. top_ scrolls in whole
// lines, while xoff_ scrolls in pixels.
constexpr std::size_t kEditDefaultLimit = 30000;
constexpr std::size_t kRichDefaultLimit = 32767;
constexpr std::size_t kNoLimit = 0x7FFFFFFE;
constexpr char32_t kBullet = 0x25CF;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }
// GetKeyState sets the high bit while a key is down, which makes its signed result negative.
bool Shift() { return GetKeyState(VK_SHIFT) < 0; }
bool Ctrl() { return GetKeyState(VK_CONTROL) < 0; }

// The longest prefix of t of at most n bytes that ends on a character boundary.
std::size_t FitBytes(std::string_view t, std::size_t n) {
  if (n >= t.size()) return t.size();
  // For "aé", three bytes long, n = 2 gives 1, so half of the é is not kept.
  return CharStart(t, n);
}

}  // namespace

EditCore::EditCore(HWND h, bool rich) : h_(h), rich_(rich), limit_(rich ? kRichDefaultLimit : kEditDefaultLimit) {
  if (StyleOf(h) & ES_PASSWORD) password_char_ = kBullet;
  if (rich) {
    text_color_ = GetSysColor(COLOR_WINDOWTEXT);
    back_color_ = GetSysColor(COLOR_WINDOW);
  }
}

// ---- layout -------------------------------------------------------------------

RECT EditCore::TextRect() const {
  RECT rc;
  GetClientRect(h_, &rc);
  rc.left += left_margin_ + (rich_ ? 1 : 1);
  rc.right -= right_margin_ + 1;
  if (multiline()) rc.top += 1;
  // A control narrower than its margins gets an empty rectangle, not a negative width. Layout then
  // sees a width of 0 and does not wrap.
  if (rc.right < rc.left) rc.right = rc.left;
  return rc;
}

// Gives the text as it appears on screen. Offsets past the end are clamped, and b below a yields
// an empty string. In password mode there is one bullet per character, so byte offsets into the
// result do not match offsets into text_; callers measure the returned string instead.
std::string EditCore::Shown(std::size_t a, std::size_t b) const {
  a = std::min(a, text_.size());
  b = std::min(std::max(a, b), text_.size());
  if (!password()) return text_.substr(a, b - a);
  std::string out;
  std::string bullet = EncodeUtf8(password_char_);
  for (std::size_t i = a; i < b; i = NextChar(text_, i)) out += bullet;
  return out;
}

// Splits text_ into rows and leaves at least one row even for empty text, which lets other methods
// index lines_ directly. In a row, start to end is what gets drawn and next is where the following
// row begins. "ab\r\ncd" gives {0, 2, 4} and {4, 6, 6}. At a soft wrap end equals next; at a real
// break next lies beyond it.
void EditCore::Layout() {
  lines_.clear();
  RECT tr = TextRect();
  int width = tr.right - tr.left;
  HFONT f = font();
  int lh = LineHeight(f);
  if (rich_) {
    // With a 16 pixel font line, rule 1 gives 24 and rule 2 gives 32. Rules 3 and 4 take 15 twips
    // to the pixel, so 300 twips is 20 pixels, as a minimum for rule 3 and as the exact height for
    // rule 4. Rule 5 counts in twentieths of a line, so 30 gives 24. Other rules keep the font's
    // height.
    switch (spacing_rule_) {
      case 1: lh = lh * 3 / 2; break;
      case 2: lh = lh * 2; break;
      case 3: lh = std::max(lh, spacing_twips_ / 15); break;
      case 4: lh = std::max(1, spacing_twips_ / 15); break;
      case 5: lh = spacing_twips_ > 0 ? std::max(1, lh * spacing_twips_ / 20) : lh; break;
    }
  }
  // ScrollToCaret repeats this test to decide whether xoff_ may be non-zero, so the two have to
  // stay the same.
  bool wrap = multiline() && !(style() & ES_AUTOHSCROLL) && !(style() & WS_HSCROLL);
  int y = 0;
  // first and last mark the edges of a paragraph, so the extra spacing goes around a paragraph and
  // not between its wrapped rows. Since the space before is added ahead of storing y, y is the top
  // of the row's text.
  auto add = [&](std::size_t s, std::size_t e, std::size_t next, bool first, bool last) {
    if (first) y += space_before_;
    lines_.push_back(EditLine{s, e, next, y, lh});
    y += lh;
    if (last) y += space_after_;
  };
  // The whole text is one row here, even if SetText stored line breaks in it, and paragraph
  // spacing is not applied.
  if (!multiline()) {
    add(0, text_.size(), text_.size(), false, false);
    return;
  }
  std::size_t p = 0;
  for (;;) {
    std::size_t e = p;
    while (e < text_.size() && !IsBreak(text_[e])) ++e;
    // "\r", "\n" and "\r\n" each count as one break, while "\n\r" counts as two.
    std::size_t next = e;
    if (next < text_.size() && text_[next] == '\r') ++next;
    if (next < text_.size() && text_[next] == '\n') ++next;
    if (!wrap || width <= 0) {
      add(p, e, next, true, true);
    } else {
      std::size_t s = p;
      bool first = true;
      while (true) {
        // Fit as many characters as the width takes; break after a space.
        std::size_t fit = s, last_space = std::string::npos;
        int w = 0;
        while (fit < e) {
          std::size_t n = NextChar(text_, fit);
          int cw = TextWidth(f, std::string_view(text_).substr(fit, n - fit));
          // The first character of a row is accepted even if it is wider than the control.
          // Otherwise cut would equal s and the loop would never advance.
          if (w + cw > width && fit > s) break;
          w += cw;
          // Stores the offset after the space, so the space stays at the end of the upper row and
          // the next row starts with the word.
          if (IsSpace(text_[fit])) last_space = n;
          fit = n;
        }
        if (fit >= e) {
          // The final piece of a paragraph carries next past the line break. An empty paragraph
          // also ends here at once, since fit starts out equal to e.
          add(s, e, next, first, true);
          break;
        }
        // With "one two" and room for five characters, fit stops at 5 and last_space is 4, so the
        // rows are "one " and "two". A word with no space before it in the row is cut at fit.
        std::size_t cut = (last_space != std::string::npos && last_space > s) ? last_space : fit;
        add(s, cut, cut, first, false);
        first = false;
        s = cut;
      }
    }
    if (next >= text_.size()) {
      if (next > e) add(next, next, next, true, true);  // the empty line after a final break
      break;
    }
    p = next;
  }
  if (lines_.empty()) add(0, 0, 0, true, true);
}

// Used when geometry, font or style changes but the text does not. Unlike Changed, it leaves
// modified_ alone, sends no change notifications and does not bring the caret into view.
void EditCore::Relayout() {
  Layout();
  if (top_ >= static_cast<int>(lines_.size())) top_ = std::max(0, static_cast<int>(lines_.size()) - 1);
  UpdateScrollBars();
  InvalidateRect(h_, nullptr, TRUE);
  PlaceCaret();
}

// A position on a soft wrap belongs to the lower row, because next is exclusive. A position inside
// a break belongs to the row before it: in "ab\r\ncd", 3 is on row 0 and 4 is on row 1. Anything
// past the end falls on the last row.
int EditCore::LineOf(std::size_t pos) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const EditLine& l = lines_[i];
    bool last = i + 1 == lines_.size();
    if (pos < l.next || last) return static_cast<int>(i);
    if (pos == l.next && l.end == l.next && i + 1 < lines_.size() && lines_[i + 1].start != pos) return static_cast<int>(i);
  }
  return 0;
}

// Gives the row's left edge relative to the text rectangle, before scrolling; 1 aligns right and 2
// centres. In a width of 100, a row of 40 starts at 60 or at 30.
int EditCore::LineStartX(const EditLine& l) const {
  RECT tr = TextRect();
  int width = tr.right - tr.left;
  int align = rich_ ? align_ : ((style() & ES_CENTER) ? 2 : (style() & ES_RIGHT) ? 1 : 0);
  if (align == 0) return 0;
  int w = TextWidth(font(), Shown(l.start, l.end));
  // A single line that overflows starts at 0, whatever its alignment, so that xoff_ scrolls it
  // from its first character.
  if (w >= width && !multiline()) return 0;
  return align == 2 ? (width - w) / 2 : width - w;
}

int EditCore::XOf(const EditLine& l, std::size_t pos) const {
  // A position inside the line break is measured at the end of the visible text.
  pos = std::clamp(pos, l.start, l.end);
  return LineStartX(l) + TextWidth(font(), Shown(l.start, pos));
}

// Gives the top left of the caret at pos in client coordinates, with both scroll offsets applied.
// Multiline rows are placed relative to row top_, so that row sits at the top of the rectangle. A
// single line is centred vertically.
POINT EditCore::PointOf(std::size_t pos) const {
  RECT tr = TextRect();
  int li = LineOf(pos);
  const EditLine& l = lines_[static_cast<std::size_t>(li)];
  int top_y = lines_.empty() ? 0 : lines_[static_cast<std::size_t>(std::min<int>(top_, static_cast<int>(lines_.size()) - 1))].y;
  int y = multiline() ? tr.top + l.y - top_y : tr.top + (tr.bottom - tr.top - l.height) / 2;
  // A font taller than the control is cut off at the bottom and not at the top.
  if (!multiline() && y < tr.top) y = tr.top;
  return POINT{tr.left + XOf(l, pos) - xoff_, y};
}

// The reverse of PointOf: undoes the scrolling, picks the row, then walks its characters adding up
// widths.
std::size_t EditCore::PosAt(POINT p) const {
  RECT tr = TextRect();
  int li = 0;
  if (multiline()) {
    int top_y = lines_[static_cast<std::size_t>(std::min<int>(top_, static_cast<int>(lines_.size()) - 1))].y;
    int y = p.y - tr.top + top_y;
    // Points below the text keep this default, the last row.
    li = static_cast<int>(lines_.size()) - 1;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (y < lines_[i].y + lines_[i].height) {
        li = static_cast<int>(i);
        break;
      }
    if (y < 0) li = 0;
  }
  const EditLine& l = lines_[static_cast<std::size_t>(li)];
  int x = p.x - tr.left + xoff_ - LineStartX(l);
  int acc = 0;
  for (std::size_t i = l.start; i < l.end;) {
    std::size_t n = NextChar(text_, i);
    int cw = TextWidth(font(), Shown(i, n));
    // The caret goes to the nearer side of a character. With characters 10 wide and x = 14, the
    // first fails (14 < 5) and the second succeeds (14 < 15), so the caret lands between them.
    if (x < acc + cw / 2) return i;
    acc += cw;
    i = n;
  }
  return l.end;
}

int EditCore::VisibleLines() const {
  RECT tr = TextRect();
  // Layout gives the rows one common height, so the first stands for the rest. Paragraph spacing
  // is not counted.
  int lh = lines_.empty() ? LineHeight(font()) : lines_[0].height;
  // The minimum of 1 makes page moves advance even in a control shorter than one line.
  return std::max(1, (tr.bottom - tr.top) / std::max(1, lh));
}

void EditCore::UpdateScrollBars() {
  DWORD st = style();
  if (!multiline()) return;
  if (st & WS_VSCROLL) {
    // The vertical bar counts rows and the horizontal one pixels, matching top_ and xoff_.
    // SIF_DISABLENOSCROLL greys out an unneeded bar instead of removing it, which would change the
    // client width and so the wrapping.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                  std::max(0, static_cast<int>(lines_.size()) - 1), static_cast<UINT>(VisibleLines()), top_, 0};
    SetScrollInfo(h_, SB_VERT, &si, TRUE);
  }
  if (st & WS_HSCROLL) {
    int widest = 0;
    // Measures every row each time, so the cost grows with the length of the text.
    for (const EditLine& l : lines_) widest = std::max(widest, TextWidth(font(), Shown(l.start, l.end)));
    RECT tr = TextRect();
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, widest,
                  static_cast<UINT>(std::max<LONG>(1, tr.right - tr.left)), xoff_, 0};
    SetScrollInfo(h_, SB_HORZ, &si, TRUE);
  }
}

// Moves the view by the least number of rows that shows the caret, and sends scroll notifications
// only if something moved. lines_ must already match the text.
void EditCore::ScrollToCaret() {
  if (lines_.empty()) return;
  RECT tr = TextRect();
  int old_top = top_, old_x = xoff_;
  int li = LineOf(caret_);
  if (multiline()) {
    int vis = VisibleLines();
    if (li < top_) top_ = li;
    // With 10 visible rows and the caret on row 12, top_ becomes 3, which makes row 12 the last
    // one shown.
    if (li >= top_ + vis) top_ = li - vis + 1;
  }
  bool wrap = multiline() && !(style() & ES_AUTOHSCROLL) && !(style() & WS_HSCROLL);
  if (!wrap) {
    int width = tr.right - tr.left;
    int x = XOf(lines_[static_cast<std::size_t>(li)], caret_);
    // Jumps a quarter of the width past the caret, so typing at the edge does not scroll on every
    // character. With width 100, xoff_ 80 and x 50, xoff_ becomes 25.
    if (x < xoff_) xoff_ = std::max(0, x - width / 4);
    if (x >= xoff_ + width) xoff_ = x - width + std::max(1, width / 4);
    int total = TextWidth(font(), Shown(lines_[static_cast<std::size_t>(li)].start, lines_[static_cast<std::size_t>(li)].end));
    // After a deletion this pulls the text back so no unused space is left on the right. With
    // total 150, width 100 and xoff_ 90, xoff_ becomes 51; the extra pixel leaves room for the
    // caret at the end.
    if (!multiline() && total - xoff_ < width) xoff_ = std::max(0, total - width + 1);
  } else {
    xoff_ = 0;
  }
  if (old_top != top_ || old_x != xoff_) {
    UpdateScrollBars();
    InvalidateRect(h_, nullptr, TRUE);
    if (old_top != top_) Notify(EN_VSCROLL);
    if (old_x != xoff_) Notify(EN_HSCROLL);
  }
}

void EditCore::PlaceCaret() {
  // The system caret is shared between windows, so it is moved only while this control has the
  // focus.
  if (!focused_ || lines_.empty()) return;
  POINT p = PointOf(caret_);
  std::string comp = GetImeComposition();
  // Paint draws the composition text at the caret position, so the caret belongs after it.
  if (!comp.empty()) p.x += TextWidth(font(), comp);
  SetCaretPos(p.x, p.y);
}

// ---- painting --------------------------------------------------------------------

void EditCore::Paint(HDC dc) {
  RECT rc;
  GetClientRect(h_, &rc);
  bool disabled = !IsWindowEnabled(h_);
  COLORREF fore;
  if (rich_) {
    FillSolid(dc, rc, auto_back_ ? GetSysColor(COLOR_WINDOW) : back_color_);
    fore = auto_text_ ? GetSysColor(COLOR_WINDOWTEXT) : text_color_;
  } else {
    HBRUSH bg = ControlColor(h_, dc, (readonly() || disabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &rc, bg);
    // Read after ControlColor, so that a text colour set on the DC during that call is used.
    fore = GetTextColor(dc);
  }
  if (disabled) fore = GetSysColor(COLOR_GRAYTEXT);
  // A paint can arrive before anything has caused a layout, and the code below indexes lines_.
  if (lines_.empty()) Layout();
  RECT tr = TextRect();
  int saved = SaveDC(dc);
  // A single line is clipped to the text rectangle so that scrolled text does not run into the
  // margins.
  IntersectClipRect(dc, multiline() ? rc.left : tr.left, rc.top, multiline() ? rc.right : tr.right, rc.bottom);
  HGDIOBJ old = SelectObject(dc, font());
  SetBkMode(dc, TRANSPARENT);
  bool show_sel = (focused_ || (style() & ES_NOHIDESEL)) && !hide_selection_ && anchor_ != caret_;
  // Composition text is not part of text_ until it arrives as characters, so it is only drawn
  // here.
  std::string comp = focused_ ? GetImeComposition() : std::string();
  int top_y = lines_[static_cast<std::size_t>(std::min<int>(top_, static_cast<int>(lines_.size()) - 1))].y;
  for (std::size_t i = multiline() ? static_cast<std::size_t>(top_) : 0; i < lines_.size(); ++i) {
    const EditLine& l = lines_[i];
    POINT at = PointOf(l.start);
    at.x = tr.left + LineStartX(l) - xoff_;
    if (multiline()) at.y = tr.top + l.y - top_y;
    if (at.y >= rc.bottom) break;
    std::string shown = Shown(l.start, l.end);
    bool caret_here = !comp.empty() && static_cast<int>(i) == LineOf(caret_);
    SetTextColor(dc, fore);
    if (!caret_here) {
      TextOut(dc, at.x, at.y, shown.data(), static_cast<int>(shown.size()));
    } else {
      // The input method's text is shown at the caret, underlined.
      std::string before = Shown(l.start, caret_), after = Shown(caret_, l.end);
      int x = at.x;
      TextOut(dc, x, at.y, before.data(), static_cast<int>(before.size()));
      x += TextWidth(font(), before);
      int cw = TextWidth(font(), comp);
      TextOut(dc, x, at.y, comp.data(), static_cast<int>(comp.size()));
      FillSolid(dc, RECT{x, at.y + l.height - 2, x + cw, at.y + l.height - 1}, fore);
      TextOut(dc, x + cw, at.y, after.data(), static_cast<int>(after.size()));
    }
    if (show_sel) {
      std::size_t a = std::max(sel_min(), l.start), b = std::min(sel_max(), l.end);
      // True when the selection covers this row's real line break; a soft wrap has none, since
      // next equals end there.
      bool through_break = sel_max() > l.end && sel_min() <= l.end && l.next > l.end;
      // On an empty row a equals b, so only a selected break makes it show, as a bar 4 pixels
      // wide.
      if (a < b || (a == b && through_break && a >= l.start)) {
        int x1 = at.x + XOf(l, a) - LineStartX(l), x2 = at.x + XOf(l, b) - LineStartX(l);
        if (through_break) x2 += 4;
        // The row has already been drawn in normal colours; the selected part is painted over it
        // and its text drawn again.
        FillSolid(dc, RECT{x1, at.y, x2, at.y + l.height}, GetSysColor(COLOR_HIGHLIGHT));
        std::string sel = Shown(a, b);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOut(dc, x1, at.y, sel.data(), static_cast<int>(sel.size()));
      }
    }
    if (!multiline()) break;
  }
  SelectObject(dc, old);
  RestoreDC(dc, saved);
}

// ---- editing ------------------------------------------------------------------------

void EditCore::Notify(WORD code) {
  if (rich_) {
    if (code == EN_CHANGE && !(event_mask_ & ENM_CHANGE)) return;
    if (code == EN_UPDATE && !(event_mask_ & ENM_UPDATE)) return;
    if ((code == EN_HSCROLL || code == EN_VSCROLL) && !(event_mask_ & ENM_SCROLL)) return;
  }
  NotifyParent(h_, code);
}

// Keeps a single level of undo as a full copy of the text, so it must run before the text or
// selection is altered.
void EditCore::SaveUndo() {
  undo_text_ = text_;
  undo_anchor_ = anchor_;
  undo_caret_ = caret_;
  can_undo_ = true;
}

// Shared last step of every edit. Layout comes first because scrolling and caret placement read
// lines_. The notifications come last, so a parent that reads the text or selection while handling
// them sees the finished state.
void EditCore::Changed() {
  modified_ = true;
  Layout();
  if (top_ >= static_cast<int>(lines_.size())) top_ = std::max(0, static_cast<int>(lines_.size()) - 1);
  ScrollToCaret();
  UpdateScrollBars();
  InvalidateRect(h_, nullptr, TRUE);
  PlaceCaret();
  Notify(EN_UPDATE);
  Notify(EN_CHANGE);
}

// Replaces the selection with t and returns false if nothing was changed. user is true for typed
// and pasted text; program text skips the read-only, digit and letter case rules, but still obeys
// the single line, length and width limits.
bool EditCore::Insert(std::string t, bool user) {
  if (user && readonly()) {
    MessageBeep(0);
    return false;
  }
  if (user) {
    DWORD st = style();
    if (st & ES_NUMBER) {
      // One character that is not a digit rejects the whole string, so pasting "12a" inserts
      // nothing.
      for (char c : t)
        if (c < '0' || c > '9') {
          MessageBeep(0);
          return false;
        }
    }
    if (st & ES_UPPERCASE)
      for (char& c : t) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (st & ES_LOWERCASE)
      for (char& c : t) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (!multiline()) {
    // A single-line control keeps only what comes before the first break: "ab\r\ncd" becomes "ab".
    std::size_t br = t.find_first_of("\r\n");
    if (br != std::string::npos) t.resize(br);
  }
  // The selected bytes are about to go, so they do not count. With a limit of 10, 9 bytes of text
  // and 4 selected, keep is 5 and room is 5. A limit lowered below the current length gives a room
  // of 0, not an unsigned wrap.
  std::size_t keep = text_.size() - (sel_max() - sel_min());
  std::size_t room = limit_ > keep ? limit_ - keep : 0;
  bool cut = false;
  if (t.size() > room) {
    t.resize(FitBytes(t, room));
    cut = true;
  }
  if (!multiline() && !(style() & ES_AUTOHSCROLL)) {
    // Without horizontal scrolling the text must fit the control.
    RECT tr = TextRect();
    std::string rest = text_.substr(0, sel_min()) + text_.substr(sel_max());
    auto width_of = [&](const std::string& all) {
      if (!password()) return TextWidth(font(), all);
      std::string bullets;
      std::string b = EncodeUtf8(password_char_);
      for (int i = CountChars(all); i > 0; --i) bullets += b;
      return TextWidth(font(), bullets);
    };
    // Drops whole characters from the end of t until the result fits. Passwords are measured as
    // bullets, because that is what is drawn.
    while (!t.empty() && width_of(rest + t) > tr.right - tr.left) {
      t.resize(PrevChar(t, t.size()));
      cut = true;
    }
  }
  // Sent even when part of the text still goes in.
  if (cut) Notify(EN_MAXTEXT);
  // Empty text over a selection is not a failure: it goes on and deletes the selection.
  if (t.empty() && anchor_ == caret_) return false;
  SaveUndo();
  std::size_t a = sel_min();
  text_.replace(a, sel_max() - a, t);
  anchor_ = caret_ = a + t.size();
  // A negative want_x_ means no column is remembered; the next vertical move measures it again.
  want_x_ = -1;
  Changed();
  return true;
}

// Both offsets must lie within the text and on character boundaries. An empty range does nothing,
// so it neither replaces the undo state nor notifies.
void EditCore::DeleteRange(std::size_t a, std::size_t b) {
  if (a >= b) return;
  SaveUndo();
  text_.erase(a, b - a);
  anchor_ = caret_ = a;
  want_x_ = -1;
  Changed();
}

// Loads new content rather than editing: the length limit and input filters are not applied, undo
// is dropped, the modified flag is cleared and the view returns to the start.
void EditCore::SetText(std::string_view t, bool notify) {
  text_.assign(t);
  anchor_ = caret_ = 0;
  xoff_ = 0;
  top_ = 0;
  modified_ = false;
  can_undo_ = false;
  Layout();
  UpdateScrollBars();
  InvalidateRect(h_, nullptr, TRUE);
  PlaceCaret();
  if (notify) {
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
  }
}

void EditCore::ReplaceSelection(std::string_view t, bool can_undo, bool user) {
  bool undo_before = can_undo_;
  std::string saved = undo_text_;
  if (!Insert(std::string(t), user) && anchor_ != caret_) DeleteRange(sel_min(), sel_max());
  if (!can_undo) {
    can_undo_ = undo_before;
    undo_text_ = saved;
  }
}

void EditCore::SetSel(long long a, long long b) {
  long long n = static_cast<long long>(text_.size());
  if (a < 0) {
    // Start -1 takes the selection away and leaves the caret where it is.
    anchor_ = caret_;
  } else {
    // (0, -1) selects everything, as Ctrl+A does. a may be larger than b, which leaves the caret
    // at the front of the selection.
    if (b < 0 || b > n) b = n;
    if (a > n) a = n;
    // Offsets from other programs may fall inside a multi-byte character, and later edits would
    // split it.
    anchor_ = CharStart(text_, static_cast<std::size_t>(a));
    caret_ = CharStart(text_, static_cast<std::size_t>(b));
  }
  want_x_ = -1;
  ScrollToCaret();
  InvalidateRect(h_, nullptr, TRUE);
  PlaceCaret();
}

// Leaves want_x_ alone, since vertical moves depend on it. Callers that move horizontally reset it
// themselves.
void EditCore::MoveCaret(std::size_t pos, bool extend) {
  caret_ = std::min(pos, text_.size());
  if (!extend) anchor_ = caret_;
  ScrollToCaret();
  InvalidateRect(h_, nullptr, TRUE);
  PlaceCaret();
}

// Skips spaces, then the word before them: in "one two", 7 goes to 4 and 4 goes to 0.
std::size_t EditCore::WordLeft(std::size_t p) const {
  while (p > 0 && IsSpace(text_[PrevChar(text_, p)])) p = PrevChar(text_, p);
  while (p > 0 && !IsSpace(text_[PrevChar(text_, p)]) && !IsBreak(text_[PrevChar(text_, p)])) p = PrevChar(text_, p);
  return p;
}

// Skips the rest of the word, then the spaces and line breaks after it: in "one two", 0 goes to 4.
std::size_t EditCore::WordRight(std::size_t p) const {
  while (p < text_.size() && !IsSpace(text_[p]) && !IsBreak(text_[p])) p = NextChar(text_, p);
  while (p < text_.size() && (IsSpace(text_[p]) || IsBreak(text_[p]))) p = NextChar(text_, p);
  return p;
}

void EditCore::Copy() {
  // A password is never handed to the clipboard.
  if (password() || anchor_ == caret_) return;
  SetClipboardText(std::string_view(text_).substr(sel_min(), sel_max() - sel_min()));
}

void EditCore::Cut() {
  if (password() || readonly() || anchor_ == caret_) return;
  // Copy reads the selection, which DeleteRange collapses, so this order matters.
  Copy();
  DeleteRange(sel_min(), sel_max());
}

void EditCore::Paste() {
  if (readonly()) return;
  std::string t;
  if (!GetClipboardText(&t) || t.empty()) return;
  Insert(std::move(t), true);
}

// Swaps the current state with the saved one instead of discarding it, and can_undo_ stays set, so
// a second Undo brings the edit back.
void EditCore::Undo() {
  if (!can_undo_) return;
  std::swap(text_, undo_text_);
  std::swap(anchor_, undo_anchor_);
  std::swap(caret_, undo_caret_);
  anchor_ = std::min(anchor_, text_.size());
  caret_ = std::min(caret_, text_.size());
  Changed();
}

void EditCore::SetFont(HFONT f, bool owned) {
  // Only a font handed over with owned set is deleted here; WM_SETFONT passes false, so that font
  // stays with its sender.
  if (font_owned_ && font_) DeleteObject(font_);
  font_ = f;
  font_owned_ = owned;
  if (focused_) {
    // A caret's height is fixed when it is created, so a new font needs a new caret.
    CreateCaret(h_, nullptr, 1, LineHeight(font()));
    ShowCaret(h_);
  }
  Relayout();
}

void EditCore::SetColors(COLORREF text, bool auto_text, COLORREF back, bool auto_back) {
  text_color_ = text;
  auto_text_ = auto_text;
  back_color_ = back;
  auto_back_ = auto_back;
  InvalidateRect(h_, nullptr, TRUE);
}

void EditCore::SetParagraph(int before_px, int after_px, int rule, int twips, int align) {
  space_before_ = std::max(0, before_px);
  space_after_ = std::max(0, after_px);
  spacing_rule_ = rule;
  spacing_twips_ = twips;
  align_ = align;
  Relayout();
}

// ---- keys and characters ------------------------------------------------------------

bool EditCore::OnKey(WPARAM vk) {
  // Returns true if the key was used. The left and right helpers step over "\r\n" as one unit, so
  // the caret does not stop between the two bytes.
  bool shift = Shift(), ctrl = Ctrl();
  auto left = [&](std::size_t p) {
    std::size_t q = PrevChar(text_, p);
    if (q > 0 && text_[q] == '\n' && text_[q - 1] == '\r') --q;
    return q;
  };
  auto right = [&](std::size_t p) {
    if (p < text_.size() && text_[p] == '\r' && p + 1 < text_.size() && text_[p + 1] == '\n') return p + 2;
    return NextChar(text_, p);
  };
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow key collapses the selection to its near edge and does not move
      // further.
      if (anchor_ != caret_ && !shift) MoveCaret(sel_min(), false);
      else MoveCaret(ctrl ? WordLeft(caret_) : left(caret_), shift);
      want_x_ = -1;
      return true;
    case VK_RIGHT:
      if (anchor_ != caret_ && !shift) MoveCaret(sel_max(), false);
      else MoveCaret(ctrl ? WordRight(caret_) : right(caret_), shift);
      want_x_ = -1;
      return true;
    case VK_HOME:
      MoveCaret(ctrl || !multiline() ? 0 : lines_[static_cast<std::size_t>(LineOf(caret_))].start, shift);
      want_x_ = -1;
      return true;
    case VK_END:
      MoveCaret(ctrl || !multiline() ? text_.size() : lines_[static_cast<std::size_t>(LineOf(caret_))].end, shift);
      want_x_ = -1;
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multiline()) {
        if (vk == VK_UP || vk == VK_PRIOR) MoveCaret(left(caret_), shift);
        else MoveCaret(right(caret_), shift);
        return true;
      }
      int li = LineOf(caret_);
      const EditLine& cur = lines_[static_cast<std::size_t>(li)];
      // Remembers the column where a run of vertical moves began, so passing through a short row
      // does not lose it.
      if (want_x_ < 0) want_x_ = XOf(cur, caret_);
      int step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines();
      int target = (vk == VK_UP || vk == VK_PRIOR) ? li - step : li + step;
      target = std::clamp(target, 0, static_cast<int>(lines_.size()) - 1);
      const EditLine& tl = lines_[static_cast<std::size_t>(target)];
      std::size_t best = tl.start;
      // Finds the last position not beyond want_x_: with characters 10 wide and want_x_ 35, that
      // is after the third. The loop ends at tl.end, because another step would enter the break or
      // the next row.
      for (std::size_t i = tl.start; i <= tl.end; i = NextChar(text_, i)) {
        if (XOf(tl, i) > want_x_) break;
        best = i;
        if (i == tl.end) break;
      }
      int keep = want_x_;
      MoveCaret(best, shift);
      want_x_ = keep;
      return true;
    }
    case VK_DELETE:
      if (shift) {
        Cut();
      } else if (!readonly()) {
        if (anchor_ != caret_) DeleteRange(sel_min(), sel_max());
        else if (caret_ < text_.size()) DeleteRange(caret_, right(caret_));
      }
      return true;
    case VK_INSERT:
      if (ctrl) Copy();
      else if (shift) Paste();
      return true;
  }
  if (ctrl && !shift) {
    switch (vk) {
      case 'A': SetSel(0, -1); return true;
      case 'C': Copy(); return true;
      case 'X': Cut(); return true;
      case 'V': Paste(); return true;
      case 'Z': Undo(); return true;
    }
  }
  return false;
}

void EditCore::OnChar(char32_t c) {
  // AltGr is reported as Ctrl plus Alt, so characters typed with it are let through.
  if (Ctrl() && c >= 0x20 && c < 0x7F && !(GetKeyState(VK_MENU) < 0)) return;  // Ctrl+letter is a key, not text
  if (c == 8) {
    if (readonly()) return;
    if (anchor_ != caret_) {
      DeleteRange(sel_min(), sel_max());
    } else if (caret_ > 0) {
      std::size_t q = PrevChar(text_, caret_);
      // Backspace removes "\r\n" as a pair, leaving no stray half of a break.
      if (q > 0 && text_[q] == '\n' && text_[q - 1] == '\r') --q;
      DeleteRange(q, caret_);
    }
    return;
  }
  if (c == 13) {
    if (multiline()) Insert("\r\n", true);
    return;
  }
  if (c == 9) {
    if (multiline()) Insert("\t", true);
    return;
  }
  // Drops the remaining control codes, such as the 1 that Ctrl+A produces.
  if (c < 0x20 || c == 0x7F) return;
  Insert(EncodeUtf8(c), true);
}

// ---- messages ---------------------------------------------------------------------------

bool EditCore::Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = 0;
  // Returning false leaves the message to the caller. The result is already 0, so cases set it
  // only when they have something else to report.
  switch (msg) {
    case WM_SETFOCUS:
      focused_ = true;
      // A new caret starts hidden, so it is put in place before being shown.
      CreateCaret(h_, nullptr, 1, LineHeight(font()));
      PlaceCaret();
      ShowCaret(h_);
      InvalidateRect(h_, nullptr, TRUE);
      Notify(EN_SETFOCUS);
      return true;
    case WM_KILLFOCUS:
      focused_ = false;
      selecting_ = false;
      DestroyCaret();
      InvalidateRect(h_, nullptr, TRUE);
      Notify(EN_KILLFOCUS);
      return true;
    case WM_SIZE:
      Relayout();
      ScrollToCaret();
      return true;
    case WM_STYLECHANGED:
      Relayout();
      return true;
    case WM_ENABLE:
      InvalidateRect(h_, nullptr, TRUE);
      return true;
    case WM_SETFONT:
      SetFont(reinterpret_cast<HFONT>(wp), false);
      return true;
    case WM_GETFONT:
      *r = reinterpret_cast<LRESULT>(font_);
      return true;
    case WM_SETTEXT: {
      const char* t = reinterpret_cast<const char*>(lp);
      std::string s = t ? t : "";
      DefWindowProc(h_, msg, wp, reinterpret_cast<LPARAM>(""));  // the window's own copy stays empty
      // Only a plain control tells its parent about text set this way.
      SetText(s, !rich_);
      *r = TRUE;
      return true;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lp);
      if (!buf || wp == 0) return true;
      // wp counts the terminating zero, and the check above rules out wp = 0, so the subtraction
      // cannot wrap. The copy ends on a character boundary and can be shorter than the buffer
      // allows.
      std::size_t n = FitBytes(text_, wp - 1);
      std::memcpy(buf, text_.data(), n);
      buf[n] = 0;
      *r = static_cast<LRESULT>(n);
      return true;
    }
    case WM_GETTEXTLENGTH:
      *r = static_cast<LRESULT>(text_.size());
      return true;
    case WM_CHAR:
      OnChar(static_cast<char32_t>(wp));
      return true;
    case WM_KEYDOWN:
      return OnKey(wp);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h_) SetFocus(h_);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      std::size_t pos = PosAt(p);
      if (msg == WM_LBUTTONDBLCLK) {
        std::size_t a = pos, b = pos;
        while (a > 0 && !IsSpace(text_[PrevChar(text_, a)]) && !IsBreak(text_[PrevChar(text_, a)])) a = PrevChar(text_, a);
        while (b < text_.size() && !IsSpace(text_[b]) && !IsBreak(text_[b])) b = NextChar(text_, b);
        // The anchor goes to the start of the word and the caret to its end, so a later
        // Shift+arrow extends from the right.
        anchor_ = a;
        MoveCaret(b, true);
        return true;
      }
      MoveCaret(pos, (wp & MK_SHIFT) != 0);
      want_x_ = -1;
      selecting_ = true;
      // With the mouse captured, a drag keeps selecting after the pointer leaves the control.
      SetCapture(h_);
      return true;
    }
    case WM_MOUSEMOVE:
      if (selecting_ && GetCapture() == h_) MoveCaret(PosAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), true);
      return true;
    case WM_LBUTTONUP:
      if (selecting_) {
        selecting_ = false;
        if (GetCapture() == h_) ReleaseCapture();
      }
      return true;
    case WM_CAPTURECHANGED:
      selecting_ = false;
      return true;
    case WM_MOUSEWHEEL: {
      if (!multiline()) return false;
      // A positive delta means the wheel was turned away from the user, which lowers top_ by three
      // rows per notch.
      int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      int before = top_;
      top_ = std::clamp(top_ - 3 * notches, 0, std::max(0, static_cast<int>(lines_.size()) - VisibleLines()));
      if (top_ != before) {
        UpdateScrollBars();
        InvalidateRect(h_, nullptr, TRUE);
        PlaceCaret();
      }
      return true;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      bool vert = msg == WM_VSCROLL;
      int page = vert ? VisibleLines() : std::max<LONG>(1, TextRect().right - TextRect().left);
      int step = vert ? 1 : std::max(1, LineHeight(font()));
      int cur = vert ? top_ : xoff_;
      // The horizontal limit is a fixed upper bound, not the measured width of the text.
      int max = vert ? std::max(0, static_cast<int>(lines_.size()) - VisibleLines()) : 1 << 20;
      switch (LOWORD(wp)) {
        case SB_LINEUP: cur -= step; break;
        case SB_LINEDOWN: cur += step; break;
        case SB_PAGEUP: cur -= page; break;
        case SB_PAGEDOWN: cur += page; break;
        case SB_TOP: cur = 0; break;
        case SB_BOTTOM: cur = max; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          // The track position is read from the scroll bar because the message itself carries only
          // 16 bits of it.
          SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
          GetScrollInfo(h_, vert ? SB_VERT : SB_HORZ, &si);
          cur = si.nTrackPos;
          break;
        }
        // Codes such as SB_ENDSCROLL move nothing, so they skip the repaint.
        default: return true;
      }
      cur = std::clamp(cur, 0, max);
      if (vert) top_ = cur;
      else xoff_ = cur;
      UpdateScrollBars();
      InvalidateRect(h_, nullptr, TRUE);
      PlaceCaret();
      return true;
    }
    case WM_IME_STARTCOMPOSITION:
      // Handling this message keeps the input method from opening its own composition window,
      // since Paint shows the text in place.
      return true;
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      InvalidateRect(h_, nullptr, TRUE);
      PlaceCaret();
      return true;
    case WM_COPY: Copy(); return true;
    case WM_CUT: Cut(); return true;
    case WM_PASTE: Paste(); return true;
    case WM_CLEAR:
      if (!readonly() && anchor_ != caret_) DeleteRange(sel_min(), sel_max());
      return true;
    case WM_UNDO:
    case EM_UNDO:
      Undo();
      *r = TRUE;
      return true;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      // The dialog is asked to pass on Enter only with ES_WANTRETURN; otherwise it can use the key
      // for its default button.
      if (multiline() && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (style() & ES_WANTRETURN))
        code |= DLGC_WANTMESSAGE;
      *r = code;
      return true;
    }
    case EM_GETSEL: {
      // The pointers receive full 32-bit offsets. The packed result has only 16 bits for each, so
      // it is -1 once the end passes 0xFFFF.
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(sel_min());
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(sel_max());
      *r = (sel_max() > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(sel_min()), static_cast<WORD>(sel_max())));
      return true;
    }
    case EM_SETSEL:
      // The cast through intptr_t keeps a start of -1 negative, which SetSel relies on.
      SetSel(static_cast<long long>(static_cast<std::intptr_t>(wp)), static_cast<long long>(lp));
      return true;
    case EM_REPLACESEL:
      ReplaceSelection(lp ? reinterpret_cast<const char*>(lp) : "", wp != 0, false);
      return true;
    case EM_LIMITTEXT:
      // Zero lifts the limit. Text already longer than a new limit is not shortened.
      limit_ = wp ? static_cast<std::size_t>(wp) : kNoLimit;
      return true;
    case EM_GETLIMITTEXT:
      *r = static_cast<LRESULT>(limit_);
      return true;
    case EM_GETLINECOUNT:
      *r = static_cast<LRESULT>(std::max<std::size_t>(1, lines_.size()));
      return true;
    case EM_LINEINDEX: {
      long long li = static_cast<long long>(static_cast<std::intptr_t>(wp));
      if (li < 0) li = LineOf(caret_);
      *r = li < static_cast<long long>(lines_.size()) ? static_cast<LRESULT>(lines_[static_cast<std::size_t>(li)].start) : -1;
      return true;
    }
    case EM_LINELENGTH: {
      long long at = static_cast<long long>(static_cast<std::intptr_t>(wp));
      if (at < 0) {
        *r = 0;
        return true;
      }
      // Lengths are in bytes and leave out the line break. The argument is a position in the text,
      // not a row number.
      const EditLine& l = lines_[static_cast<std::size_t>(LineOf(static_cast<std::size_t>(at)))];
      *r = static_cast<LRESULT>(l.end - l.start);
      return true;
    }
    case EM_LINEFROMCHAR: {
      long long at = static_cast<long long>(static_cast<std::intptr_t>(wp));
      *r = LineOf(at < 0 ? caret_ : static_cast<std::size_t>(at));
      return true;
    }
    case EM_GETLINE: {
      if (wp >= lines_.size() || !lp) return true;
      const EditLine& l = lines_[wp];
      WORD max;
      // The caller puts the buffer size in its first two bytes, so it must be read before the text
      // overwrites it. The copied text gets no terminating zero.
      std::memcpy(&max, reinterpret_cast<void*>(lp), sizeof max);
      std::size_t n = FitBytes(std::string_view(text_).substr(l.start, l.end - l.start), max);
      std::memcpy(reinterpret_cast<char*>(lp), text_.data() + l.start, n);
      *r = static_cast<LRESULT>(n);
      return true;
    }
    // A multiline control reports its top row, a single-line one the offset of the first character
    // in view.
    case EM_GETFIRSTVISIBLELINE:
      *r = multiline() ? top_ : static_cast<LRESULT>(PosAt(POINT{TextRect().left, 0}));
      return true;
    case EM_LINESCROLL: {
      if (!multiline()) return true;
      // Allows the last row to reach the top of the control, further than the wheel and scroll bar
      // go.
      top_ = std::clamp(top_ + static_cast<int>(lp), 0, std::max(0, static_cast<int>(lines_.size()) - 1));
      UpdateScrollBars();
      InvalidateRect(h_, nullptr, TRUE);
      PlaceCaret();
      *r = TRUE;
      return true;
    }
    case EM_SCROLL: {
      int before = top_;
      LRESULT ignored;
      // Reuses the scroll bar handling, then reports how many rows the view really moved, which is
      // 0 at either end.
      Handle(WM_VSCROLL, wp, 0, &ignored);
      *r = MAKELONG(static_cast<WORD>(top_ - before), TRUE);
      return true;
    }
    case EM_SCROLLCARET:
      ScrollToCaret();
      return true;
    case EM_POSFROMCHAR: {
      POINT p = PointOf(static_cast<std::size_t>(wp));
      *r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return true;
    }
    case EM_CHARFROMPOS: {
      std::size_t pos = PosAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      *r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(LineOf(pos))));
      return true;
    }
    case EM_SETMARGINS: {
      if (wp & EC_LEFTMARGIN) left_margin_ = LOWORD(lp) == EC_USEFONTINFO ? 1 : LOWORD(lp);
      if (wp & EC_RIGHTMARGIN) right_margin_ = HIWORD(lp) == EC_USEFONTINFO ? 1 : HIWORD(lp);
      Relayout();
      return true;
    }
    case EM_GETMARGINS:
      *r = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(left_margin_), static_cast<WORD>(right_margin_)));
      return true;
    case EM_GETRECT:
      if (lp) *reinterpret_cast<RECT*>(lp) = TextRect();
      return true;
    case EM_SETREADONLY: {
      LONG_PTR s = GetWindowLongPtr(h_, GWL_STYLE);
      SetWindowLongPtr(h_, GWL_STYLE, wp ? (s | ES_READONLY) : (s & ~static_cast<LONG_PTR>(ES_READONLY)));
      InvalidateRect(h_, nullptr, TRUE);
      *r = TRUE;
      return true;
    }
    case EM_SETPASSWORDCHAR: {
      // The character and the style bit change together. A new layout is needed because bullets
      // and plain text differ in width.
      password_char_ = static_cast<char32_t>(wp);
      LONG_PTR s = GetWindowLongPtr(h_, GWL_STYLE);
      SetWindowLongPtr(h_, GWL_STYLE, wp ? (s | ES_PASSWORD) : (s & ~static_cast<LONG_PTR>(ES_PASSWORD)));
      Relayout();
      return true;
    }
    case EM_GETPASSWORDCHAR:
      *r = static_cast<LRESULT>(password_char_);
      return true;
    case EM_GETMODIFY:
      *r = modified_ ? TRUE : FALSE;
      return true;
    case EM_SETMODIFY:
      modified_ = wp != 0;
      return true;
    case EM_CANUNDO:
      *r = can_undo_ ? TRUE : FALSE;
      return true;
    case EM_EMPTYUNDOBUFFER:
      can_undo_ = false;
      return true;
  }
  return false;
}

}  // namespace plat::win
