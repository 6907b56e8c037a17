// Typed wrappers of the standard controls (plat/winctrl.h): each Create
// makes the control of its class; the member calls send the control's
// messages. The owner-drawn forms call the virtual DrawItem/MeasureItem of
// the control's own object (reflected from the parent), so a class derived
// from CButton draws itself by overriding DrawItem.
#pragma once
#include <vector>
#include "plat/fw/wnd.h"

// Wraps each standard control in a CWnd class whose short members pack their arguments into one
// message, send it to the control and cast the answer back. The objects keep no copy of the
// control's state, so each getter asks the window and Create has to come first. Owner drawing runs
// the other way: the parent's message is reflected to OnChildNotify of the control's object, which
// leads to virtuals such as DrawItem. Those virtuals do nothing here, so an owner-drawn control
// stays blank until a derived class overrides them.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  // Statics created without an id all share 0xFFFF, so give one its own id if it must be found by
  // id later.
  virtual BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // Answers the bitmap set before. This wrapper frees neither one, so whoever made a bitmap must
  // still delete it.
  HBITMAP SetBitmap(HBITMAP bm) { return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bm))); }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0)); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  virtual BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The answer is a set of bits (check state, pushed, focus), so test it with a mask rather than
  // comparing the whole value.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pressed look; the check mark stays as it is and no click is reported.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  // 0 is unchecked, 1 checked and 2 the undetermined state of three-state buttons. The parent gets
  // no click notification.
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // The low word holds the button's own style and the high word the general window style:
  // 0x40000003 (a child auto check box) gives 3.
  UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  HBITMAP SetBitmap(HBITMAP bm) { return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bm))); }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP, 0)); }
  // Owner-drawn buttons (BS_OWNERDRAW) draw here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Limits what the user can type or paste. Text already there, or set by the program, may be
  // longer.
  void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
  void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max)); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  // Packs the start into the low word and the end into the high word, so it cannot express
  // positions above 65535; use the two-int form for long texts.
  DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  void GetSel(int& start, int& end) const;
  // 0 and -1 select the whole text; a start of -1 removes the selection.
  void SetSel(int start, int end, BOOL no_scroll = FALSE);
  // 0x00050002 selects from 2 to 5. The halves are unsigned, so 0xFFFF0000 means 0 to 65535 and
  // not "to the end"; pass -1 to the two-int form for that.
  void SetSel(DWORD sel, BOOL no_scroll = FALSE) { SetSel(LOWORD(sel), HIWORD(sel), no_scroll); }
  // With nothing selected the text goes in at the caret. By default the user cannot undo the
  // change.
  void ReplaceSel(LPCSTR text, BOOL can_undo = FALSE) { SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text)); }
  // Deletes the selected text only, not the whole content.
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
  BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
  void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
  // Stops the user's editing only; the program can still change the text.
  BOOL SetReadOnly(BOOL read_only = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, read_only)); }
  // 0 turns masking off and shows the text as typed.
  void SetPasswordChar(UINT ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
  UINT GetPasswordChar() const { return static_cast<UINT>(SendMessage(EM_GETPASSWORDCHAR)); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  int GetLine(int line, LPSTR buf, int max) const;
  // Answers the index of the line's first character, counted from the start of the text. -1 asks
  // for the line that holds the caret.
  int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
  int LineLength(int index = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(index))); }
  int LineFromChar(int index = -1) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(index))); }
  int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
  // The message wants the characters first and the lines second, the reverse of this signature.
  // Both are distances from the current position; negative lines scroll up.
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
  // Both flags are sent, so both margins change together. Left goes in the low word and right in
  // the high word: 4 and 6 pack to 0x00060004.
  void SetMargins(UINT left, UINT right) { SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(static_cast<WORD>(left), static_cast<WORD>(right))); }
  void GetRect(LPRECT rc) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rc)); }
  CPoint PosFromChar(UINT ch) const;
  int CharFromPos(CPoint p) const { return static_cast<int>(SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)))); }
};

// Sends many of the edit control's messages, but formats, streams and events go through structures
// passed by address. Callers must fill in each format structure's cbSize first, since the control
// tells the versions apart by it.
class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The control calls the callback in es until the data ends, all before this returns, so es and
  // its cookie may be local variables. Look at es.dwError afterwards to learn whether the stream
  // failed.
  long StreamIn(int format, EDITSTREAM& es) { return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es))); }
  long StreamOut(int format, EDITSTREAM& es) { return static_cast<long>(SendMessage(EM_STREAMOUT, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es))); }
  // Only the fields named in cf.dwMask are applied. The CHARFORMAT2 overload sends the same
  // message; cbSize makes the difference.
  BOOL SetDefaultCharFormat(CHARFORMAT& cf) { return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf))); }
  BOOL SetDefaultCharFormat(CHARFORMAT2& cf) { return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf))); }
  BOOL SetSelectionCharFormat(CHARFORMAT& cf) { return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf))); }
  BOOL SetSelectionCharFormat(CHARFORMAT2& cf) { return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf))); }
  // With an empty selection this formats the word at the caret, where SCF_SELECTION alone would
  // affect only text typed next.
  BOOL SetWordCharFormat(CHARFORMAT2& cf) { return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_WORD | SCF_SELECTION, reinterpret_cast<LPARAM>(&cf))); }
  DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const { return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf))); }
  // Applies to every paragraph the selection touches, again only for the fields in pf.dwMask.
  BOOL SetParaFormat(PARAFORMAT2& pf) { return static_cast<BOOL>(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf))); }
  DWORD GetParaFormat(PARAFORMAT2& pf) const { return static_cast<DWORD>(SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf))); }
  // When use_system is TRUE, c is ignored. Answers the previous colour.
  COLORREF SetBackgroundColor(BOOL use_system, COLORREF c) { return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, use_system, static_cast<LPARAM>(c))); }
  // Replaces the whole mask, so add an event with SetEventMask(GetEventMask() | ENM_CHANGE). The
  // control does not send notifications whose bits are missing.
  DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask))); }
  DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
  void SetSel(long start, long end);
  void GetSel(long& start, long& end) const;
  void ReplaceSel(LPCSTR text, BOOL can_undo = FALSE) { SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text)); }
  long GetTextLength() const { return static_cast<long>(SendMessage(WM_GETTEXTLENGTH)); }
  BOOL SetReadOnly(BOOL read_only = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, read_only)); }
  // 0 means the default of 64K characters here, not "no limit"; pass a large number for long
  // texts.
  void LimitText(long max = 0) { SendMessage(EM_EXLIMITTEXT, 0, max); }
  // The second argument is accepted but not used.
  void HideSelection(BOOL hide, BOOL) { SendMessage(EM_HIDESELECTION, hide); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  void Clear() { SendMessage(WM_CLEAR); }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // In a sorted list box the item lands at its sorted place, so use the answered index, for
  // example for SetItemData. Negative answers are errors.
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Inserts at index even in a sorted list box; -1 appends.
  int InsertString(int index, LPCSTR text) { return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text))); }
  // Answers how many items are left. Later items move down by one, so delete several from the
  // highest index to the lowest.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // -1 clears the selection and answers LB_ERR though nothing failed. The parent is not told about
  // a change made here.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
  // For multiple-selection boxes. An index of -1 selects or clears all items.
  int SetSel(int index, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, index)); }
  int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
  // items needs room for max entries; GetSelCount gives the number, or LB_ERR in a
  // single-selection box.
  int GetSelItems(int max, int* items) const { return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items))); }
  // No size is passed, so buf must hold GetTextLen(index) + 1 characters.
  int GetText(int index, LPSTR buf) const { return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf))); }
  void GetText(int index, CString& out) const;
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  // Finds an item that begins with text, ignoring case. The search starts after start and wraps
  // round: with ten items and start 4 it looks at 5 to 9, then 0 to 4. -1 searches from the top.
  int FindString(int start, LPCSTR text) const { return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text))); }
  int FindStringExact(int start, LPCSTR text) const { return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text))); }
  // If nothing matches, the selection stays as it was.
  int SelectString(int start, LPCSTR text) { return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text))); }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) { return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data))); }
  // A bad index yields LB_ERR cast to a pointer, which is not nullptr, so a null check does not
  // catch it. The list box does not own what the pointer points to.
  void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
  int SetItemDataPtr(int index, void* p) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(p)); }
  int GetItemRect(int index, LPRECT rc) const { return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc))); }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  // The index matters only in boxes with variable item heights; otherwise pass 0 to set the height
  // of all items.
  int SetItemHeight(int index, UINT h) { return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(h))); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
  int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
  int SetCaretIndex(int index, BOOL) { return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(index))); }
  int GetHorizontalExtent() const { return static_cast<int>(SendMessage(LB_GETHORIZONTALEXTENT)); }
  // The list box does not measure its texts, so the caller has to set the widest item's width for
  // the horizontal scroll bar to reach its end.
  void SetHorizontalExtent(int px) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(px)); }
  UINT ItemFromPoint(CPoint p, BOOL& outside) const;
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  // Answering 0 makes all items equal, so a sorted owner-drawn box without strings gets no useful
  // order until this is overridden.
  virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  // The place for a derived class to free what an item's data points to when the item goes away.
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCSTR text) { return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text))); }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // -1 clears the selection and the text shown. No selection change is reported to the parent.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  // As with the list box, no size is passed: buf must hold GetLBTextLen(index) + 1 characters.
  int GetLBText(int index, LPSTR buf) const { return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf))); }
  void GetLBText(int index, CString& out) const;
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  int FindString(int start, LPCSTR text) const { return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text))); }
  int FindStringExact(int start, LPCSTR text) const { return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text))); }
  int SelectString(int start, LPCSTR text) { return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text))); }
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data))); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  // The rectangle is in screen coordinates, unlike GetItemRect of the list box, which uses client
  // coordinates.
  void GetDroppedControlRect(LPRECT rc) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rc)); }
  // This is a minimum: the list never gets narrower than the combo box itself.
  int SetDroppedWidth(UINT w) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, w)); }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
  // -1 sets the height of the selection field, 0 that of the list items.
  int SetItemHeight(int index, UINT h) { return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(h))); }
  BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

// A scroll bar that is a window of its own. SB_CTL tells the global functions that m_hWnd is the
// bar itself, not a window with bars at its edges.
class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void GetScrollRange(int* min, int* max) const { ::GetScrollRange(m_hWnd, SB_CTL, min, max); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
  BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw); }
  BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL);
  int GetScrollLimit();
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Both ends travel in 16 bits, so a range up to 100000 does not fit; use SetRange32 for such
  // sizes.
  void SetRange(short lo, short hi) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lo), static_cast<WORD>(hi))); }
  void SetRange32(int lo, int hi) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lo), hi); }
  void GetRange(int& lo, int& hi) const;
  // Answers the position before the change, as do OffsetPos and StepIt.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // Moves by the SetStep amount (10 unless set) and starts again from the minimum once it passes
  // the maximum.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  COLORREF SetBarColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
};

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // The TRUE asks for a redraw. The parent gets no scroll message, so a handler that calls this
  // does not trigger itself.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  // Each end is cut to 16 bits: a max of 100000 would arrive as 34464. SetRangeMin and SetRangeMax
  // carry the full int.
  void SetRange(int min, int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(static_cast<WORD>(min), static_cast<WORD>(max))); }
  void SetRangeMin(int min, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, min); }
  void SetRangeMax(int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, max); }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& min, int& max) const {
    min = GetRangeMin();
    max = GetRangeMax();
  }
  // The step for the arrow keys; SetPageSize sets the one for Page Up, Page Down and clicks in the
  // channel.
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
  int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
  // Has an effect only on sliders created with TBS_AUTOTICKS.
  void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(freq)); }
  void GetChannelRect(LPRECT rc) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rc)); }
  void GetThumbRect(LPRECT rc) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rc)); }
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  // A tooltip window owned by parent's top-level window.
  virtual BOOL Create(CWnd* parent, DWORD style = 0);
  // Adds a tool: a rectangle of wnd (nullptr: its whole client area) that
  // shows text; id names it (0 with no rectangle: the window itself).
  BOOL AddTool(CWnd* wnd, LPCSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR id = 0);
  // A tool is known by its window and id together, so pass the same pair that AddTool got; the
  // members below follow the same rule.
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id = 0);
  void GetText(CString& out, CWnd* wnd, UINT_PTR id = 0) const;
  void SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect);
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
  // FALSE keeps the tools but shows no tips until it is turned on again.
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
  // Hands a mouse message of a tool's window to the tooltip.
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  // Setting a width also lets long tips wrap and line breaks take effect; -1 goes back to a single
  // line of any width.
  int SetMaxTipWidth(int w) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, w)); }
  void SetDelayTime(DWORD which, int ms) { SendMessage(TTM_SETDELAYTIME, which, ms); }
  void Pop() { SendMessage(TTM_POP); }
  void Update() { SendMessage(TTM_UPDATE); }
};
