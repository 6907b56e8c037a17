// The text editing engine behind the edit control and the light rich edit:
// the text (UTF-8, "\r\n" between lines), the selection and caret, line
// layout (word wrap in multi-line controls), scrolling, keys, mouse, the
// input method's composition, the clipboard keys and undo. Positions are
// byte offsets that always lie on character boundaries.
#pragma once
#include <string>
#include <vector>
#include "controls.h"

namespace plat::win {

struct EditLine {
  std::size_t start = 0;  // first byte
  std::size_t end = 0;    // one past the last byte shown (line break excluded)
  std::size_t next = 0;   // where the following line starts
  int y = 0;              // top of the line in document pixels
  int height = 0;
};

class EditCore {
 public:
  explicit EditCore(HWND h, bool rich);

  HWND hwnd() const { return h_; }
  bool rich() const { return rich_; }
  DWORD style() const { return StyleOf(h_); }
  bool multiline() const { return (style() & ES_MULTILINE) != 0; }
  bool readonly() const { return (style() & ES_READONLY) != 0; }
  bool password() const { return password_char_ != 0 && !multiline(); }

  // Messages the control hands on; answers true with *result when taken.
  bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

  // Text and selection.
  const std::string& text() const { return text_; }
  void SetText(std::string_view t, bool notify);
  void ReplaceSelection(std::string_view t, bool can_undo, bool user);
  void SetSel(long long a, long long b);
  std::size_t sel_min() const { return std::min(anchor_, caret_); }
  std::size_t sel_max() const { return std::max(anchor_, caret_); }
  std::size_t caret() const { return caret_; }

  // Rich edit's one character and one paragraph format.
  void SetFont(HFONT f, bool owned);
  HFONT font() const { return FontOr(font_); }
  void DropOwnedFont() {
    if (font_owned_ && font_) DeleteObject(font_);
    font_ = nullptr;
    font_owned_ = false;
  }
  void SetColors(COLORREF text, bool auto_text, COLORREF back, bool auto_back);
  void SetParagraph(int before_px, int after_px, int line_spacing_rule, int line_spacing_twips, int align);
  COLORREF text_color() const { return text_color_; }
  bool auto_text() const { return auto_text_; }
  COLORREF back_color() const { return back_color_; }
  bool auto_back() const { return auto_back_; }
  void set_event_mask(DWORD m) { event_mask_ = m; }
  DWORD event_mask() const { return event_mask_; }
  std::size_t limit() const { return limit_; }
  void set_limit(std::size_t n) { limit_ = n; }

  void Paint(HDC dc);
  void Relayout();

 private:
  // Layout and geometry.
  RECT TextRect() const;  // client area minus margins
  void Layout();
  int LineOf(std::size_t pos) const;
  int XOf(const EditLine& l, std::size_t pos) const;  // document x of pos in its line
  std::size_t PosAt(POINT client) const;
  POINT PointOf(std::size_t pos) const;  // client point of pos (top of its line)
  std::string Shown(std::size_t a, std::size_t b) const;  // bytes a..b as drawn (bullets)
  int LineStartX(const EditLine& l) const;  // alignment offset of a line
  void ScrollToCaret();
  void UpdateScrollBars();
  int VisibleLines() const;
  void PlaceCaret();

  // Editing.
  bool Insert(std::string t, bool user);  // false when nothing fitted
  void DeleteRange(std::size_t a, std::size_t b);
  void Changed();
  void MoveCaret(std::size_t pos, bool extend);
  std::size_t WordLeft(std::size_t p) const;
  std::size_t WordRight(std::size_t p) const;
  void Copy();
  void Cut();
  void Paste();
  void Undo();
  void SaveUndo();
  void Notify(WORD code);

  bool OnKey(WPARAM vk);
  void OnChar(char32_t c);

  HWND h_;
  bool rich_;
  std::string text_;
  std::size_t anchor_ = 0, caret_ = 0;
  std::size_t limit_;
  char32_t password_char_ = 0;
  HFONT font_ = nullptr;
  bool font_owned_ = false;
  int left_margin_ = 1, right_margin_ = 1;
  int xoff_ = 0;   // horizontal scroll in pixels
  int top_ = 0;    // first visible line
  std::vector<EditLine> lines_;
  bool modified_ = false;
  std::string undo_text_;
  std::size_t undo_anchor_ = 0, undo_caret_ = 0;
  bool can_undo_ = false;
  bool focused_ = false;
  bool selecting_ = false;
  int want_x_ = -1;  // column kept while moving up and down
  // Rich edit.
  COLORREF text_color_ = 0, back_color_ = 0xFFFFFF;
  bool auto_text_ = true, auto_back_ = true;
  int space_before_ = 0, space_after_ = 0;
  int spacing_rule_ = 0, spacing_twips_ = 0;
  int align_ = 0;  // 0 left, 1 right, 2 centre
  DWORD event_mask_ = 0;
  bool hide_selection_ = false;
};

}  // namespace plat::win
