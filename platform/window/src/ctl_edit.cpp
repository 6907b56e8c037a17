// The edit control and the light rich edit: window procedures around the
// editing engine. The rich edit keeps one character format and one
// paragraph format for all its text, takes plain text by streaming, and
// draws on its own background colour (no WM_CTLCOLOR).
#include <cstring>
#include <memory>
#include <vector>
#include "drawing.h"
#include "edit_core.h"
#include "plat/text.h"

namespace plat::win {
namespace {

// Both formats persist between messages because a set message carries only the fields named in its
// mask; the others must come from what earlier messages left here.
struct RichFormat {
  CHARFORMAT2 cf{};
  PARAFORMAT2 pf{};
};

struct EditData {
  std::unique_ptr<EditCore> core;
  RichFormat rich;
};

// Shared by both window classes. Creation and destruction come first because they make and free
// the data, then painting, then the engine's Handle; the rich edit messages are reached when
// Handle declines and rich is set.
LRESULT Common(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool rich) {
  EditData* d = DataOf<EditData>(h);
  switch (msg) {
    case WM_NCCREATE: {
      d = MakeData<EditData>(h);
      d->core = std::make_unique<EditCore>(h, rich);
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      if (rich) {
        RichFormat& f = d->rich;
        f.cf.cbSize = sizeof f.cf;
        // Heights are in twips, 1440 to the inch, so 180 is 9 points, or 12 pixels at the 96 dots
        // per inch used below.
        f.cf.yHeight = 180;
        f.cf.crTextColor = GetSysColor(COLOR_WINDOWTEXT);
        f.cf.dwEffects = CFE_AUTOCOLOR;
        f.cf.bCharSet = DEFAULT_CHARSET;
        std::strcpy(f.cf.szFaceName, "DejaVu Sans");
        f.pf.cbSize = sizeof f.pf;
        f.pf.wAlignment = PFA_LEFT;
      }
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      // The name may be an ordinal packed into a pointer, which must not be read as a string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) d->core->SetText(cs->lpszName, false);
      return r;
    }
    case WM_NCDESTROY: {
      // The engine lives inside the data freed on the next line, so it has to let go of its font
      // first; d must not be used after that.
      if (d && d->core) d->core->DropOwnedFont();
      FreeData<EditData>(h);
      return DefWindowProc(h, msg, wp, lp);
    }
  }
  // Messages can arrive before WM_NCCREATE has made the engine or after WM_NCDESTROY has freed it.
  if (!d || !d->core) return DefWindowProc(h, msg, wp, lp);
  EditCore& e = *d->core;
  switch (msg) {
    case WM_CREATE:
      e.Relayout();
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased, which leaves the filling to the engine's Paint
      // and avoids a flash between the two.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) e.Paint(dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      e.Paint(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_NCPAINT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      PaintClientEdge(h);
      return r;
    }
  }
  LRESULT r = 0;
  if (e.Handle(msg, wp, lp, &r)) return r;
  if (!rich) return DefWindowProc(h, msg, wp, lp);
  // Rich edit messages.
  RichFormat& f = d->rich;
  switch (msg) {
    // Merges the masked fields into the stored format, then builds a whole new font from the
    // result. The range flags in wp are not read, since one format covers all the text.
    case EM_SETCHARFORMAT: {
      const auto* cf = reinterpret_cast<const CHARFORMAT*>(lp);
      if (!cf) return 0;
      DWORD m = cf->dwMask;
      if (m & CFM_FACE) std::memcpy(f.cf.szFaceName, cf->szFaceName, sizeof f.cf.szFaceName);
      if (m & CFM_SIZE) f.cf.yHeight = cf->yHeight;
      if (m & CFM_CHARSET) f.cf.bCharSet = cf->bCharSet;
      if (m & CFM_COLOR) {
        f.cf.crTextColor = cf->crTextColor;
        // The automatic colour flag travels with the colour: setting a colour without it clears
        // the flag, so the given colour is the one used.
        f.cf.dwEffects = (f.cf.dwEffects & ~CFE_AUTOCOLOR) | (cf->dwEffects & CFE_AUTOCOLOR);
      }
      // Each of these mask bits has the same value as its effect bit, so one constant does both
      // jobs. A mask of bold and italic with only bold in dwEffects turns bold on and italic off,
      // and leaves underline alone.
      for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT})
        if (m & bit) f.cf.dwEffects = (f.cf.dwEffects & ~bit) | (cf->dwEffects & bit);
      // The copied face name may fill the array with no terminator, so one is forced before the
      // name is used.
      f.cf.szFaceName[sizeof f.cf.szFaceName - 1] = 0;
      LOGFONT lf{};
      // Twips to pixels at 96 dots per inch: 180 gives 12. The minus sign asks for that character
      // height rather than a cell height.
      lf.lfHeight = -MulDiv(f.cf.yHeight, 96, 1440);
      lf.lfWeight = (f.cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
      lf.lfItalic = (f.cf.dwEffects & CFE_ITALIC) ? 1 : 0;
      lf.lfUnderline = (f.cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
      lf.lfStrikeOut = (f.cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
      lf.lfCharSet = f.cf.bCharSet;
      std::memcpy(lf.lfFaceName, f.cf.szFaceName, sizeof lf.lfFaceName);
      e.SetFont(CreateFontIndirect(&lf), true);
      // SetColors takes text and background together, so the current background is passed back
      // unchanged.
      e.SetColors(f.cf.crTextColor, (f.cf.dwEffects & CFE_AUTOCOLOR) != 0, e.back_color(), e.auto_back());
      return 1;
    }
    case EM_GETCHARFORMAT: {
      auto* cf = reinterpret_cast<CHARFORMAT*>(lp);
      if (!cf) return 0;
      // The caller's cbSize tells which structure it has; zero counts as the short one, and a
      // larger size is cut to CHARFORMAT2. The copy starts after cbSize, so the caller's value
      // stays.
      UINT size = std::min<UINT>(cf->cbSize ? cf->cbSize : sizeof(CHARFORMAT), sizeof(CHARFORMAT2));
      std::memcpy(reinterpret_cast<char*>(cf) + sizeof(UINT), reinterpret_cast<const char*>(&f.cf) + sizeof(UINT),
                  size - sizeof(UINT));
      // Replaces the mask copied from the store, which SETCHARFORMAT never fills in, with the
      // fields this control keeps.
      cf->dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
      return cf->dwMask;
    }
    case EM_SETPARAFORMAT: {
      const auto* pf = reinterpret_cast<const PARAFORMAT*>(lp);
      if (!pf) return 0;
      // The spacing fields lie beyond the end of a plain PARAFORMAT, so pf2 may be read only when
      // the size covers them.
      bool two = pf->cbSize >= sizeof(PARAFORMAT2);
      const auto* pf2 = static_cast<const PARAFORMAT2*>(pf);
      if (pf->dwMask & PFM_ALIGNMENT) f.pf.wAlignment = pf->wAlignment;
      if (two && (pf->dwMask & PFM_SPACEBEFORE)) f.pf.dySpaceBefore = pf2->dySpaceBefore;
      if (two && (pf->dwMask & PFM_SPACEAFTER)) f.pf.dySpaceAfter = pf2->dySpaceAfter;
      if (two && (pf->dwMask & PFM_LINESPACING)) {
        f.pf.bLineSpacingRule = pf2->bLineSpacingRule;
        f.pf.dyLineSpacing = pf2->dyLineSpacing;
      }
      int align = f.pf.wAlignment == PFA_RIGHT ? 1 : f.pf.wAlignment == PFA_CENTER ? 2 : 0;
      // Fifteen twips make a pixel at 96 dots per inch, so a space of 120 becomes 8 pixels. The
      // line spacing goes through unscaled, because its unit depends on the rule.
      e.SetParagraph(f.pf.dySpaceBefore / 15, f.pf.dySpaceAfter / 15, f.pf.bLineSpacingRule, f.pf.dyLineSpacing, align);
      return TRUE;
    }
    case EM_GETPARAFORMAT: {
      auto* pf = reinterpret_cast<PARAFORMAT*>(lp);
      if (!pf) return 0;
      UINT size = std::min<UINT>(pf->cbSize ? pf->cbSize : sizeof(PARAFORMAT), sizeof(PARAFORMAT2));
      std::memcpy(reinterpret_cast<char*>(pf) + sizeof(UINT), reinterpret_cast<const char*>(&f.pf) + sizeof(UINT),
                  size - sizeof(UINT));
      pf->dwMask = PFM_ALIGNMENT | PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING;
      return pf->dwMask;
    }
    case EM_SETBKGNDCOLOR: {
      // The answer is the colour in effect before the change, so the automatic case is resolved to
      // the system colour.
      COLORREF old = e.auto_back() ? GetSysColor(COLOR_WINDOW) : e.back_color();
      e.SetColors(e.text_color(), e.auto_text(), static_cast<COLORREF>(lp), wp != 0);
      return static_cast<LRESULT>(old);
    }
    case EM_SETEVENTMASK: {
      DWORD old = e.event_mask();
      e.set_event_mask(static_cast<DWORD>(lp));
      return static_cast<LRESULT>(old);
    }
    case EM_GETEVENTMASK:
      return static_cast<LRESULT>(e.event_mask());
    case EM_EXLIMITTEXT:
      e.set_limit(lp > 0 ? static_cast<std::size_t>(lp) : 32767);
      return 0;
    case EM_EXGETSEL: {
      if (auto* cr = reinterpret_cast<CHARRANGE*>(lp)) {
        cr->cpMin = static_cast<LONG>(e.sel_min());
        cr->cpMax = static_cast<LONG>(e.sel_max());
      }
      return 0;
    }
    case EM_EXSETSEL: {
      if (const auto* cr = reinterpret_cast<const CHARRANGE*>(lp)) e.SetSel(cr->cpMin, cr->cpMax);
      return static_cast<LRESULT>(e.sel_max());
    }
    case EM_HIDESELECTION:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETTEXTLENGTHEX:
      return static_cast<LRESULT>(e.text().size());
    case EM_GETTEXTRANGE: {
      struct TextRange {
        CHARRANGE chrg;
        LPSTR lpstrText;
      };
      auto* tr = reinterpret_cast<TextRange*>(lp);
      if (!tr || !tr->lpstrText) return 0;
      // Both ends are clamped to the text and a negative end means its end: with 10 bytes, 4 to -1
      // copies 6. A reversed range such as 8 to 3 becomes empty. The caller's buffer needs room
      // for one terminator more.
      std::size_t a = std::min<std::size_t>(static_cast<std::size_t>(std::max<LONG>(0, tr->chrg.cpMin)), e.text().size());
      std::size_t b = tr->chrg.cpMax < 0 ? e.text().size()
                                         : std::min<std::size_t>(static_cast<std::size_t>(tr->chrg.cpMax), e.text().size());
      if (b < a) b = a;
      std::memcpy(tr->lpstrText, e.text().data() + a, b - a);
      tr->lpstrText[b - a] = 0;
      return static_cast<LRESULT>(b - a);
    }
    case EM_STREAMIN: {
      auto* es = reinterpret_cast<EDITSTREAM*>(lp);
      if (!es || !es->pfnCallback || !(wp & SF_TEXT)) return 0;
      std::string in;
      std::vector<BYTE> buf(4096);
      for (;;) {
        LONG got = 0;
        DWORD stop = es->pfnCallback(es->dwCookie, buf.data(), static_cast<LONG>(buf.size()), &got);
        if (stop) {
          es->dwError = stop;
          break;
        }
        if (got <= 0) break;
        // The whole stream is gathered before the UTF-8 check, because a character may be split
        // between two calls. Text read before an error is still put in.
        in.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(std::min<LONG>(got, 4096)));
      }
      // Text from the caller's stream: what is not UTF-8 is shown as U+FFFD.
      if (!IsValidUtf8(in)) in = Utf16ToUtf8Lossy(Utf8ToUtf16Lossy(in));
      if (wp & SFF_SELECTION)
        e.ReplaceSelection(in, false, false);
      else
        e.SetText(in, false);
      return static_cast<LRESULT>(in.size());
    }
    case EM_STREAMOUT: {
      auto* es = reinterpret_cast<EDITSTREAM*>(lp);
      if (!es || !es->pfnCallback) return 0;
      // A copy is sent, so a callback that alters the control does not disturb the loop.
      std::string out = (wp & SFF_SELECTION) ? e.text().substr(e.sel_min(), e.sel_max() - e.sel_min()) : e.text();
      std::size_t done = 0;
      while (done < out.size()) {
        LONG n = static_cast<LONG>(std::min<std::size_t>(4096, out.size() - done));
        LONG took = 0;
        DWORD stop = es->pfnCallback(es->dwCookie, reinterpret_cast<BYTE*>(out.data() + done), n, &took);
        if (stop || took <= 0) {
          es->dwError = stop;
          break;
        }
        // Advances by what the callback took, not by what was offered; 10000 bytes taken in full
        // go out as 4096, 4096 and 1808.
        done += static_cast<std::size_t>(took);
      }
      return static_cast<LRESULT>(done);
    }
    case EM_SETOPTIONS:
    case EM_AUTOURLDETECT:
      return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return Common(h, msg, wp, lp, false); }
LRESULT RichEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return Common(h, msg, wp, lp, true); }

}  // namespace plat::win
