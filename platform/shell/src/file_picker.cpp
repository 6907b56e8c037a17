// The file pickers: GetOpenFileName and GetSaveFileName.
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <ctime>
#include "picker_common.h"
#include "places.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/listview.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/text.h"
#include "plat/windlg.h"

namespace plat::shell {
namespace {

// Control ids (those of the Windows dialog where it has them).
constexpr UINT kLookIn = 1091, kPath = 1092, kUp = 1093, kTree = 1094, kList = 1120, kNameLabel = 1090,
               kName = 1152, kTypeLabel = 1089, kTypes = 1136;

// Differs from IDOK (1) and IDCANCEL (2), so Run, which tests for IDOK alone, returns FALSE when
// the dialog ends with it.
constexpr int kDoneTooSmall = 3;  // EndDialog code: the result did not fit

// One row of the file list. FillList builds these from the children of the current folder, and a
// row's index in the list control is its index in Picker::entries.
struct Entry {
  // Relative to the folder shown; appended to Picker::folder it gives the absolute list to
  // navigate to.
  Id id;
  std::string name;
  bool folder = false;
  // Size and time stay 0 when the item has no path or stat fails; a time of 0 is shown as blank.
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  int icon = 0;
  bool link = false;
};

// The state of one dialog run. It lives on Run's stack and reaches Proc through the dialog's user
// data. Navigate changes the folder, FillList derives the entries from the folder and the patterns
// in force, and OnOk turns the text of the name edit into the result.
struct Picker {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  HWND dlg = nullptr, list = nullptr, name = nullptr, types = nullptr;
  std::vector<Filter> filters;
  int filter = 0;
  // When not empty these take precedence over the chosen filter. They stay in force while the user
  // changes folders, until another file type is picked.
  std::vector<std::string> typed_patterns;  // a pattern typed as the name
  // Absolute ids from the desktop down; empty means the desktop itself.
  std::vector<Id> folder;
  std::vector<Entry> entries;
  FolderTree tree;
  // Set while Navigate moves the tree's selection, so that Proc does not take the resulting
  // TVN_SELCHANGED for a choice by the user.
  bool syncing = false;
  bool multi() const { return !save && (ofn->Flags & OFN_ALLOWMULTISELECT); }
};

// Empty when the ids no longer resolve or name a virtual folder such as Computer; OnOk then cannot
// complete a relative name.
std::string FolderPath(const Picker& p) {
  Item item;
  return Resolve(p.folder, &item) ? item.path : std::string();
}

// Steps of 1024 with one decimal from KB upwards: 1 gives "1 byte", 1000 gives "1000 bytes", 1536
// gives "1.5 KB".
std::string SizeText(std::uint64_t n) {
  char buf[32];
  if (n < 1024) std::snprintf(buf, sizeof buf, n == 1 ? "%llu byte" : "%llu bytes", static_cast<unsigned long long>(n));
  else if (n < 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f KB", n / 1024.0);
  else if (n < 1024ull * 1024 * 1024) std::snprintf(buf, sizeof buf, "%.1f MB", n / (1024.0 * 1024));
  else std::snprintf(buf, sizeof buf, "%.1f GB", n / (1024.0 * 1024 * 1024));
  return buf;
}

// Local time, as in "2024-03-05 14:07"; zero and negative times give an empty text.
std::string TimeText(std::int64_t t) {
  if (t <= 0) return {};
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// Typed patterns first, then those of the selected filter. The result is a reference into the
// Picker or to the static empty list, so it must not be kept across a change of the filters or
// typed patterns.
const std::vector<std::string>& Patterns(const Picker& p) {
  static const std::vector<std::string> all;
  if (!p.typed_patterns.empty()) return p.typed_patterns;
  if (p.filter >= 0 && p.filter < static_cast<int>(p.filters.size())) return p.filters[static_cast<std::size_t>(p.filter)].patterns;
  return all;
}

// Reads the folder anew and rebuilds both p.entries and the rows of the list control. The two must
// be filled in the same order, because the handlers use a row number directly as an index into
// p.entries.
void FillList(Picker& p) {
  p.entries.clear();
  Item item;
  std::vector<Id> kids;
  if (Resolve(p.folder, &item)) Children(item, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &kids);
  for (const Id& k : kids) {
    std::vector<Id> ids = p.folder;
    ids.push_back(k);
    Item ci;
    // A child that can't be resolved is left out instead of failing the whole list.
    if (!Resolve(ids, &ci)) continue;
    Entry e;
    e.id = k;
    e.name = ci.name;
    e.folder = ci.folder;
    // The patterns apply to files only; folders stay listed so that the user can still browse
    // through them.
    if (!e.folder && !Matches(Patterns(p), ci.name)) continue;
    struct stat st;
    // stat follows symbolic links, so a link shows the size and time of its target.
    if (!ci.path.empty() && ::stat(ci.path.c_str(), &st) == 0) {
      e.size = static_cast<std::uint64_t>(st.st_size);
      e.mtime = st.st_mtime;
    }
    e.icon = static_cast<int>(IconOf(ci, false));
    e.link = k.kind == 'F' && (Attributes(ci, SFGAO_LINK) & SFGAO_LINK);
    p.entries.push_back(std::move(e));
  }
  // Folders come before files; within each group CompareSiblings decides. The sort must be done
  // before the rows are inserted, since row k is taken from entries[k].
  std::stable_sort(p.entries.begin(), p.entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return CompareSiblings(a.id, b.id) < 0;
  });
  // Painting is held back until all rows are in, so the list is not redrawn for each insertion.
  SendMessage(p.list, WM_SETREDRAW, FALSE, 0);
  SendMessage(p.list, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t k = 0; k < p.entries.size(); ++k) {
    const Entry& e = p.entries[k];
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    it.iItem = static_cast<int>(k);
    it.pszText = const_cast<char*>(e.name.c_str());
    it.iImage = e.icon;
    it.lParam = static_cast<LPARAM>(k);
    // The overlay bits in state are honoured only when the mask names them; a link then gets
    // overlay 2 drawn over its icon.
    it.stateMask = LVIS_OVERLAYMASK;
    it.state = e.link ? INDEXTOOVERLAYMASK(2) : 0;
    SendMessage(p.list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
    // These strings must outlive the two messages below, which pass pointers into them. Folders
    // get no size text.
    std::string size = e.folder ? std::string() : SizeText(e.size), when = TimeText(e.mtime);
    LVITEM s{};
    s.iSubItem = 1;
    s.pszText = size.data();
    SendMessage(p.list, LVM_SETITEMTEXT, k, reinterpret_cast<LPARAM>(&s));
    s.iSubItem = 2;
    s.pszText = when.data();
    SendMessage(p.list, LVM_SETITEMTEXT, k, reinterpret_cast<LPARAM>(&s));
  }
  SendMessage(p.list, WM_SETREDRAW, TRUE, 0);
}

// The one way to change folders: it updates the path text, the Up button, the list and the tree
// together. An empty folder list shows the desktop, where Up is disabled.
void Navigate(Picker& p, const std::vector<Id>& folder) {
  p.folder = folder;
  Item item;
  Resolve(folder, &item);
  // A virtual folder has no path, so its display name is shown instead.
  SetDlgItemText(p.dlg, kPath, item.path.empty() ? item.name.c_str() : item.path.c_str());
  EnableWindow(GetDlgItem(p.dlg, kUp), !folder.empty());
  FillList(p);
  // Without the flag, the selection made here would come back through Proc as TVN_SELCHANGED and
  // start another Navigate.
  p.syncing = true;
  p.tree.SelectIds(folder);
  p.syncing = false;
}

// Answers false, with the dialog unchanged, when the path has no id list.
bool NavigatePath(Picker& p, const std::string& path) {
  std::vector<Id> ids;
  if (!IdsOfPath(path, &ids)) return false;
  Navigate(p, ids);
  return true;
}

// The names selected in the list, quoted when several.
void NamesFromSelection(Picker& p) {
  // Selected folders are skipped. If no file is selected the edit keeps its text, so a typed name
  // survives a click on a folder.
  std::vector<std::string> files;
  for (int i = -1; (i = static_cast<int>(SendMessage(p.list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;) {
    const Entry& e = p.entries[static_cast<std::size_t>(i)];
    if (!e.folder) files.push_back(e.name);
  }
  if (files.empty()) return;
  std::string text;
  if (files.size() == 1) {
    text = files[0];
  } else {
    // Selecting a.txt and b c.txt gives "a.txt" "b c.txt", the form that ParseNames takes apart
    // again.
    for (const std::string& f : files) text += (text.empty() ? "\"" : " \"") + f + "\"";
  }
  SetWindowText(p.name, text.c_str());
}

// The names of the edit: quoted names, or the whole text as one name.
std::vector<std::string> ParseNames(const std::string& text) {
  // Without any quote the whole text is one name, spaces included. Otherwise only the quoted parts
  // count: "a.txt" "b c.txt" gives two names, while empty quotes, text between the pairs and an
  // unclosed last quote are dropped. The result can therefore be empty, but no quoted name in it
  // is.
  std::vector<std::string> out;
  if (text.find('"') == std::string::npos) {
    out.push_back(text);
    return out;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('"', i);
    if (open == std::string::npos) break;
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) out.push_back(text.substr(open + 1, close - open - 1));
    i = close + 1;
  }
  return out;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t k = 0;
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
  return s.substr(k);
}

int Ask(Picker& p, const std::string& text, UINT type) {
  const char* caption = p.ofn->lpstrTitle ? p.ofn->lpstrTitle : (p.save ? "Save As" : "Open");
  return MessageBox(p.dlg, text.c_str(), caption, type);
}

// Adds the caller's default extension only to a name that has none: with "txt" or ".txt", "report"
// becomes "report.txt" and "report.doc" stays as it is.
std::string WithDefaultExtension(const OPENFILENAME* ofn, const std::string& name) {
  if (!ofn->lpstrDefExt || !*ofn->lpstrDefExt || !Extension(name).empty()) return name;
  std::string ext = ofn->lpstrDefExt;
  if (ext[0] == '.') ext.erase(0, 1);
  return name + "." + ext;
}

// Checks the chosen paths as the flags ask; the message says what is wrong
// ("" when nothing is). The paths are absolute.
std::string Check(const OPENFILENAME* ofn, bool save, const std::vector<std::string>& paths) {
  // This test must come first, since paths[0] is read below.
  if (paths.empty()) return "No file is chosen.";
  if (paths.size() > 1 && (save || !(ofn->Flags & OFN_ALLOWMULTISELECT))) return "Choose one file.";
  std::string folder = Parent(paths[0]);
  for (const std::string& path : paths) {
    // The result is handed to WriteResult as one folder plus bare names, so files from different
    // folders could not be expressed.
    if (Parent(path) != folder) return "The files must lie in one folder.";
    if (FileName(path).empty()) return "The file name is not valid.";
    if (DirectoryExists(path)) return path + "\nThis is a folder.";
    // OFN_FILEMUSTEXIST implies that the folder must exist too. Saving requires the folder
    // whatever the flags say.
    bool path_must = ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    if ((path_must || save) && !DirectoryExists(Parent(path)))
      return path + "\nThe folder does not exist.\nCheck the path and try again.";
    if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !FileExists(path))
      return FileName(path) + "\nFile not found.\nCheck the file name and try again.";
  }
  return {};
}

// Needs at least one path, all in the same folder, because the folder is taken from paths[0]. The
// dialog is ended in either case; the code tells Run whether the result was written.
bool Finish(Picker& p, const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(FileName(path));
  // nFilterIndex counts from 1, while p.filter counts from 0.
  if (!p.filters.empty()) p.ofn->nFilterIndex = static_cast<DWORD>(p.filter + 1);
  if (!WriteResult(p.ofn, Parent(paths[0]), names)) {
    EndDialog(p.dlg, kDoneTooSmall);
    return true;
  }
  EndDialog(p.dlg, IDOK);
  return true;
}

// Handles the Open or Save button, Enter and a double click on a file. The text may open a folder,
// set a pattern or name the result; only the last ends the dialog, through Finish. Each refusal
// returns with the dialog still open.
void OnOk(Picker& p) {
  std::string text = Trim(GetWindowTextString(p.name));
  // With no name typed, OK opens the selected folder, if there is one.
  if (text.empty()) {
    int i = static_cast<int>(SendMessage(p.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (i >= 0 && p.entries[static_cast<std::size_t>(i)].folder) {
      std::vector<Id> ids = p.folder;
      ids.push_back(p.entries[static_cast<std::size_t>(i)].id);
      Navigate(p, ids);
    }
    return;
  }
  std::vector<std::string> names = ParseNames(text);
  if (names.empty()) return;
  // A single name with a wildcard and no slash, such as *.txt, filters the list instead of being
  // taken as a file.
  if (names.size() == 1 && names[0].find_first_of("*?") != std::string::npos && names[0].find('/') == std::string::npos) {
    p.typed_patterns = SplitPatterns(names[0]);
    FillList(p);
    return;
  }
  std::string here = FolderPath(p);
  std::vector<std::string> paths;
  for (const std::string& n : names) {
    // Only relative names need the current folder, so an absolute path is accepted even while a
    // virtual folder is shown.
    if (n[0] != '/' && here.empty()) {
      Ask(p, "Choose a folder first.", MB_OK | MB_ICONWARNING);
      return;
    }
    paths.push_back(Normalize(n[0] == '/' ? n : Join(here, n)));
  }
  // One existing folder is entered, not returned. This comes before the default extension is
  // added, which would otherwise turn a folder name into a file name.
  if (paths.size() == 1 && DirectoryExists(paths[0])) {
    NavigatePath(p, paths[0]);
    SetWindowText(p.name, "");
    return;
  }
  // Done before the checks and the overwrite question, so that both concern the name that is
  // really returned.
  if (p.save) paths[0] = WithDefaultExtension(p.ofn, paths[0]);
  if (!(p.ofn->Flags & OFN_NOVALIDATE)) {
    std::string wrong = Check(p.ofn, p.save, paths);
    if (!wrong.empty()) {
      Ask(p, wrong, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  // Asked last, once the name has passed the other checks. Any answer but Yes leaves the dialog
  // open with the text in place.
  if (p.save && (p.ofn->Flags & OFN_OVERWRITEPROMPT) && FileExists(paths[0]) &&
      Ask(p, FileName(paths[0]) + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  Finish(p, paths);
}

// Fills the controls and goes to the starting folder. The handles, filters and tree must be ready
// before NavigatePath, because Navigate lists the folder through the filter and selects it in the
// tree.
void Init(Picker& p, HWND dlg) {
  p.dlg = dlg;
  p.list = GetDlgItem(dlg, kList);
  p.name = GetDlgItem(dlg, kName);
  p.types = GetDlgItem(dlg, kTypes);
  SetWindowText(dlg, p.ofn->lpstrTitle ? p.ofn->lpstrTitle : (p.save ? "Save As" : "Open"));
  SetDlgItemText(dlg, IDOK, p.save ? "&Save" : "&Open");
  SendMessage(p.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(SystemImageList()));
  SendMessage(p.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  const struct {
    const char* title;
    int width, fmt;
  } cols[] = {{"Name", 170, LVCFMT_LEFT}, {"Size", 70, LVCFMT_RIGHT}, {"Modified", 135, LVCFMT_LEFT}};
  for (int c = 0; c < 3; ++c) {
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = const_cast<char*>(cols[c].title);
    col.cx = cols[c].width;
    col.fmt = cols[c].fmt;
    SendMessage(p.list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  p.filters = ParseFilters(p.ofn->lpstrFilter);
  for (const Filter& f : p.filters) SendMessage(p.types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.text.c_str()));
  // Turns the caller's index, which counts from 1, into a valid one: with three filters 0 gives 0,
  // 2 gives 1 and 9 gives 2. Without filters it is -1, which leaves the combo box with no
  // selection.
  p.filter = p.filters.empty() ? -1
                               : std::clamp(static_cast<int>(p.ofn->nFilterIndex) - 1, 0, static_cast<int>(p.filters.size()) - 1);
  SendMessage(p.types, CB_SETCURSEL, static_cast<WPARAM>(p.filter), 0);
  EnableWindow(p.types, !p.filters.empty());
  p.tree.Attach(GetDlgItem(dlg, kTree), {});

  // Where to start: the initial folder, the folder of the initial name, the
  // documents folder, the home folder.
  std::string initial_name = p.ofn->lpstrFile ? std::string(p.ofn->lpstrFile, strnlen(p.ofn->lpstrFile, p.ofn->nMaxFile)) : "";
  std::string start;
  if (p.ofn->lpstrInitialDir && DirectoryExists(p.ofn->lpstrInitialDir)) start = Normalize(Absolute(p.ofn->lpstrInitialDir));
  // An absolute initial name overrides lpstrInitialDir: /data/a.txt starts in /data with a.txt in
  // the edit, and an existing folder starts there with an empty edit.
  if (!initial_name.empty() && initial_name[0] == '/') {
    if (DirectoryExists(initial_name)) {
      start = Normalize(initial_name);
      initial_name.clear();
    } else if (DirectoryExists(Parent(initial_name))) {
      start = Normalize(Parent(initial_name));
      initial_name = FileName(initial_name);
    }
  }
  if (start.empty()) {
    char docs[260];
    start = SHGetSpecialFolderPath(nullptr, docs, CSIDL_PERSONAL, FALSE) ? docs : HomePath();
  }
  // The desktop, as the empty id list, is the last resort when the starting path can't be turned
  // into ids.
  if (!NavigatePath(p, start)) Navigate(p, {});
  SetWindowText(p.name, initial_name.c_str());
  SetFocus(p.name);
  // Selects the whole name, so that typing replaces it.
  SendMessage(p.name, EM_SETSEL, 0, -1);
}

Picker* PickerOf(HWND dlg) { return reinterpret_cast<Picker*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Stored before Init runs, so that notifications raised while the controls are being filled
    // already find their Picker.
    SetWindowLongPtr(dlg, GWLP_USERDATA, lp);
    Init(*reinterpret_cast<Picker*>(lp), dlg);
    return FALSE;  // the focus is set
  }
  Picker* p = PickerOf(dlg);
  // Messages that arrive before WM_INITDIALOG have no Picker yet and are left to the default
  // handling.
  if (!p) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: OnOk(*p); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kUp:
          // Checked here as well as by disabling the button, because Backspace in the list sends
          // this command directly.
          if (!p->folder.empty()) {
            std::vector<Id> up = p->folder;
            up.pop_back();
            Navigate(*p, up);
          }
          return TRUE;
        case kTypes:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            p->filter = static_cast<int>(SendMessage(p->types, CB_GETCURSEL, 0, 0));
            // Typed patterns would otherwise keep hiding the filter just chosen.
            p->typed_patterns.clear();
            FillList(*p);
          }
          return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // The tree sees each notification first; what it doesn't consume is handled below.
      if (p->tree.OnNotify(nm)) return TRUE;
      if (nm->hwndFrom == p->tree.Window() && nm->code == TVN_SELCHANGED && !p->syncing) {
        const std::vector<Id>* ids = p->tree.IdsOf(reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem);
        if (ids) {
          // A copy, because ids points to data held by the tree, and Navigate changes the tree's
          // selection while it still uses the list.
          std::vector<Id> copy = *ids;
          Navigate(*p, copy);
        }
        return TRUE;
      }
      if (nm->hwndFrom != p->list) return FALSE;
      if (nm->code == LVN_ITEMCHANGED) {
        auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
        // Only a change of the selected bit counts; a move of the focus alone must not overwrite a
        // typed name.
        if ((lv->uChanged & LVIF_STATE) && ((lv->uNewState ^ lv->uOldState) & LVIS_SELECTED)) NamesFromSelection(*p);
        return TRUE;
      }
      if (nm->code == NM_DBLCLK) {
        int i = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
        // A double click beside the rows reports -1.
        if (i < 0 || i >= static_cast<int>(p->entries.size())) return TRUE;
        const Entry& e = p->entries[static_cast<std::size_t>(i)];
        if (e.folder) {
          // Built from copies, since Navigate clears the entries that e refers to.
          std::vector<Id> ids = p->folder;
          ids.push_back(e.id);
          Navigate(*p, ids);
        } else {
          SetWindowText(p->name, e.name.c_str());
          OnOk(*p);
        }
        return TRUE;
      }
      if (nm->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(nm)->wVKey == VK_BACK) {
        SendMessage(dlg, WM_COMMAND, kUp, 0);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// Lays out the dialog in dialog units. The order of the controls matters: it is the tab order, and
// a label's access key moves to the control added after it. p.ofn must already be set, as multi()
// reads its flags.
DialogTemplate Template(const Picker& p) {
  DialogTemplate t;
  t.cx = 360;
  t.cy = 236;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.caption = p.save ? "Save As" : "Open";
  auto add = [&](UINT id, const char* kind, int x, int y, int cx, int cy, DWORD style, const char* text = "") {
    t.controls.push_back(DialogControl{id, kind, x, y, cx, cy, WS_VISIBLE | style, text});
  };
  add(kLookIn, "static", 7, 9, 40, 9, SS_LEFT, "Look in:");
  add(kPath, "edit", 48, 7, 256, 12, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER);
  add(kUp, "button", 308, 6, 45, 14, BS_PUSHBUTTON | WS_TABSTOP, "&Up");
  add(kTree, "treeview", 7, 25, 110, 160,
      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP);
  // LVS_SHAREIMAGELISTS keeps the list view from destroying the system image list, which belongs
  // to the process, when the dialog closes.
  DWORD list_style = LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | WS_BORDER | WS_TABSTOP;
  if (!p.multi()) list_style |= LVS_SINGLESEL;
  add(kList, "listview", 121, 25, 232, 160, list_style);
  add(kNameLabel, "static", 7, 194, 50, 9, SS_LEFT, "File &name:");
  add(kName, "edit", 60, 192, 230, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
  add(kTypeLabel, "static", 7, 213, 50, 9, SS_LEFT, "Files of &type:");
  add(kTypes, "combobox", 60, 211, 230, 100, CBS_DROPDOWNLIST | WS_TABSTOP);
  // Init replaces this text with "&Save" when saving.
  add(IDOK, "button", 298, 191, 55, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, "&Open");
  add(IDCANCEL, "button", 298, 210, 55, 14, BS_PUSHBUTTON | WS_TABSTOP, "Cancel");
  return t;
}

// Both public calls end up here. The request is validated first, then an answer given ahead is
// used if there is one, and only otherwise is the dialog shown.
BOOL Run(OPENFILENAME* ofn, bool save) {
  // Clears the error of an earlier call, so that a plain cancel returns FALSE with error 0.
  SetPickerError(0);
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAME)) {
    SetPickerError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (ofn->Flags & OFN_ENABLEHOOK) {
    SetPickerError(CDERR_NOHOOK);
    return FALSE;
  }
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    SetPickerError(CDERR_NOTEMPLATE);
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    SetPickerError(CDERR_INITIALIZATION);
    return FALSE;
  }
  std::vector<std::string> answer;
  if (TakeAnswer(&answer)) {
    // An empty answer acts as a cancel; it also guards the use of paths[0] below.
    if (answer.empty()) return FALSE;
    std::vector<std::string> paths;
    for (const std::string& a : answer) paths.push_back(Normalize(Absolute(a)));
    // Same order as in OnOk: the extension is added first, then the final path is checked. A
    // refusal is logged here because there is no dialog to show it in.
    if (save) paths[0] = WithDefaultExtension(ofn, paths[0]);
    std::string wrong = Check(ofn, save, paths);
    if (!wrong.empty()) {
      Log(LogLevel::Error, "picker", "the answer given ahead is refused: " + wrong);
      return FALSE;
    }
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(FileName(path));
    return WriteResult(ofn, Parent(paths[0]), names);
  }
  Picker p;
  p.ofn = ofn;
  p.save = save;
  // The call blocks until the dialog ends, so the pointer to the local Picker stays valid
  // throughout. -1 means that the dialog could not be created.
  INT_PTR r = DialogBoxIndirectParam(Template(p), ofn->hwndOwner, &Proc, reinterpret_cast<LPARAM>(&p));
  if (r == -1) SetPickerError(CDERR_INITIALIZATION);
  return r == IDOK;
}

}  // namespace
}  // namespace plat::shell

namespace plat {

BOOL GetOpenFileName(OPENFILENAME* ofn) { return shell::Run(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return shell::Run(ofn, true); }

}  // namespace plat
