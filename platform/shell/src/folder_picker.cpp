// The folder browser: SHBrowseForFolder.
#include <algorithm>
#include <cstring>
#include "picker_common.h"
#include "places.h"
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/windlg.h"

namespace plat::shell {
namespace {

// Shows a tree of folders in a modal dialog and returns the chosen one as an id list.
// SHBrowseForFolder puts a Browser on its stack, Template lays out the controls the flags ask for,
// and Proc finds the Browser again through the window's user data. Tree notifications go to
// Selected, which records the choice, refreshes the buttons and tells the caller's callback; OK
// goes through OnOk to Choose, which fills in the caller's BROWSEINFO and ends the dialog. The
// caller can steer the dialog with BFFM_ messages, handled in Proc.
constexpr UINT kTitle = 14145, kStatus = 14146, kTree = 14147, kEditLabel = 14148, kEdit = 14149, kNewFolder = 14150;

struct Browser {
  BROWSEINFO* bi = nullptr;
  HWND dlg = nullptr, edit = nullptr;
  FolderTree tree;
  std::vector<Id> root;
  std::vector<Id> chosen;  // the selection
  // The caller's wish from BFFM_ENABLEOK; UpdateOk combines it with whether the selection is
  // usable.
  bool ok_enabled = true;
  bool initialized = false;  // BFFM_INITIALIZED was sent: selections are heard
  int selections = 0;        // BFFM_SELCHANGED sent
  // Allocated by Choose just before the dialog ends and passed on to the caller, who frees it.
  LPITEMIDLIST result = nullptr;
};

Browser* BrowserOf(HWND dlg) { return reinterpret_cast<Browser*>(GetWindowLongPtr(dlg, GWLP_USERDATA)); }

// Without a callback the answer is 0, which OnOk takes as leave to close the dialog after a failed
// validation.
int Callback(Browser& b, UINT msg, LPARAM lp) { return b.bi->lpfn ? b.bi->lpfn(b.dlg, msg, lp, b.bi->lParam) : 0; }

bool FileSystemOnly(const Browser& b) { return (b.bi->ulFlags & BIF_RETURNONLYFSDIRS) != 0; }

void UpdateOk(Browser& b) {
  Item item;
  // Resolve writes item only on success, so a bad selection leaves the path empty and disables New
  // Folder too.
  bool usable = Resolve(b.chosen, &item) && (!FileSystemOnly(b) || !item.path.empty());
  EnableWindow(GetDlgItem(b.dlg, IDOK), usable && b.ok_enabled);
  EnableWindow(GetDlgItem(b.dlg, kNewFolder), !item.path.empty());
}

void Selected(Browser& b, const std::vector<Id>& ids) {
  b.chosen = ids;
  Item item;
  if (b.edit && Resolve(ids, &item)) SetWindowText(b.edit, item.name.c_str());
  UpdateOk(b);
  // While Init makes the first selection the callback has not yet had BFFM_INITIALIZED, so nothing
  // is sent.
  if (!b.initialized) return;
  ++b.selections;
  // The callback borrows the list for the length of the call; it is freed right after.
  LPITEMIDLIST list = Encode(ids);
  Callback(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list));
  ILFree(list);
}

// Returns false and leaves the dialog open if the ids do not resolve, name no folder, or have no
// path although only file system folders are wanted.
bool Choose(Browser& b, const std::vector<Id>& ids) {
  Item item;
  if (!Resolve(ids, &item) || !item.folder) return false;
  if (FileSystemOnly(b) && item.path.empty()) return false;
  b.result = Encode(ids);
  if (b.bi->pszDisplayName) {
    // At most 259 bytes plus the terminator are written. If byte n would continue a UTF-8
    // character, n moves back to that character's start so that none is split.
    std::size_t n = std::min<std::size_t>(item.name.size(), 259);
    while (n > 0 && n < item.name.size() && (static_cast<unsigned char>(item.name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(b.bi->pszDisplayName, item.name.data(), n);
    b.bi->pszDisplayName[n] = 0;
  }
  b.bi->iImage = static_cast<int>(IconOf(item, false));
  EndDialog(b.dlg, IDOK);
  return true;
}

void OnOk(Browser& b) {
  if (!b.ok_enabled) return;
  if (b.edit) {
    std::string text = GetWindowTextString(b.edit);
    Item sel;
    // Text equal to the selected name is what Selected put there, so the tree's choice stands;
    // other text is taken as a path.
    bool same = Resolve(b.chosen, &sel) && text == sel.name;
    if (!text.empty() && !same) {
      // A typed name: a path, or a name below the selected folder.
      std::string path = text[0] == '/' ? Normalize(text) : (sel.path.empty() ? "" : Normalize(Join(sel.path, text)));
      std::vector<Id> ids;
      if (!path.empty() && DirectoryExists(path) && IdsOfPath(path, &ids) && Choose(b, ids)) return;
      if (b.bi->ulFlags & BIF_VALIDATE) {
        // A callback answer of 0 closes the dialog as cancelled; any other keeps it open for
        // another try.
        if (Callback(b, BFFM_VALIDATEFAILED, reinterpret_cast<LPARAM>(text.c_str())) == 0) EndDialog(b.dlg, IDCANCEL);
        return;
      }
      MessageBox(b.dlg, (text + "\nThe folder does not exist.").c_str(), "Browse For Folder", MB_OK | MB_ICONWARNING);
      return;
    }
  }
  Choose(b, b.chosen);
}

// A new folder below the selection, named "New Folder" (numbered when taken),
// selected with its label open for a name.
void NewFolder(Browser& b) {
  Item item;
  if (!Resolve(b.chosen, &item) || item.path.empty()) return;
  std::string name = "New Folder";
  for (int n = 2; GetFileAttributes(Join(item.path, name)) != INVALID_FILE_ATTRIBUTES && n < 1000; ++n)
    name = "New Folder (" + std::to_string(n) + ")";
  if (!CreateFolders(Join(item.path, name)).ok()) {
    MessageBox(b.dlg, ("The folder " + name + " cannot be made here.").c_str(), "Browse For Folder", MB_OK | MB_ICONWARNING);
    return;
  }
  HWND tree = b.tree.Window();
  auto node = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  b.tree.Refill(node);
  // Copied first, since SelectIds can bring a selection notification that rewrites b.chosen.
  std::vector<Id> ids = b.chosen;
  ids.push_back(Id{'F', name});
  HTREEITEM made = b.tree.SelectIds(ids);
  if (made) {
    SetFocus(tree);
    SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(made));
  }
}

// The label of a folder made here was edited: the folder takes the name.
BOOL Rename(Browser& b, NMTVDISPINFO* di) {
  // A null text means the label edit was abandoned.
  if (!di->item.pszText) return FALSE;
  const std::vector<Id>* ids = b.tree.IdsOf(di->item.hItem);
  if (!ids || ids->empty() || ids->back().kind != 'F') return FALSE;
  std::string name = di->item.pszText;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    MessageBox(b.dlg, "A folder name cannot be empty or hold a slash.", "Browse For Folder", MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  Item item;
  if (!Resolve(*ids, &item)) return FALSE;
  std::string to = Join(Parent(item.path), name);
  if (to == item.path) return FALSE;
  if (GetFileAttributes(to) != INVALID_FILE_ATTRIBUTES) {
    MessageBox(b.dlg, (name + " already exists.").c_str(), "Browse For Folder", MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  if (!MoveFile(item.path, to, false).ok()) return FALSE;
  // The record that IdsOf points at gets the new name as well, so the node keeps leading to the
  // renamed folder; the copy lives on while Selected runs the callback.
  std::vector<Id> renamed = *ids;
  renamed.back().payload = name;
  *const_cast<std::vector<Id>*>(ids) = renamed;
  Selected(b, renamed);
  return TRUE;
}

void Init(Browser& b, HWND dlg) {
  b.dlg = dlg;
  b.edit = GetDlgItem(dlg, kEdit);
  SetWindowText(dlg, "Browse For Folder");
  SetDlgItemText(dlg, kTitle, b.bi->lpszTitle ? b.bi->lpszTitle : "");
  b.tree.Attach(GetDlgItem(dlg, kTree), b.root);
  b.chosen = b.root;
  b.tree.SelectIds(b.root);
  UpdateOk(b);
  // The callback hears BFFM_INITIALIZED first, then the selection (its own,
  // when it chose one).
  b.initialized = true;
  Callback(b, BFFM_INITIALIZED, 0);
  // A count above 0 means the callback already made its own selection while handling
  // BFFM_INITIALIZED; otherwise the starting one is announced now.
  if (b.selections == 0) Selected(b, std::vector<Id>(b.chosen));
}

INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lp);
    Init(*reinterpret_cast<Browser*>(lp), dlg);
    SetFocus(GetDlgItem(dlg, kTree));
    // FALSE tells the dialog manager to leave the focus where it was just set.
    return FALSE;
  }
  Browser* b = BrowserOf(dlg);
  if (!b) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: OnOk(*b); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case kNewFolder: NewFolder(*b); return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (b->tree.OnNotify(nm)) return TRUE;
      if (nm->hwndFrom != b->tree.Window()) return FALSE;
      if (nm->code == TVN_SELCHANGED) {
        const std::vector<Id>* ids = b->tree.IdsOf(reinterpret_cast<NMTREEVIEW*>(nm)->itemNew.hItem);
        if (ids) {
          // Selected runs the caller's callback, which may change the tree, so it works on a copy
          // and not on the tree's own ids.
          std::vector<Id> copy = *ids;
          Selected(*b, copy);
        }
        return TRUE;
      }
      if (nm->code == TVN_BEGINLABELEDIT) {
        // Only folders that can be renamed: the file system's entries.
        const std::vector<Id>* ids = b->tree.IdsOf(reinterpret_cast<NMTVDISPINFO*>(nm)->item.hItem);
        // A nonzero result forbids the edit, so only 'F' entries open their label.
        SetWindowLongPtr(dlg, DWLP_MSGRESULT, !ids || ids->empty() || ids->back().kind != 'F');
        return TRUE;
      }
      if (nm->code == TVN_ENDLABELEDIT) {
        SetWindowLongPtr(dlg, DWLP_MSGRESULT, Rename(*b, reinterpret_cast<NMTVDISPINFO*>(nm)));
        return TRUE;
      }
      return FALSE;
    }
    case BFFM_SETSELECTION: {
      std::vector<Id> ids;
      // wp tells the two forms apart: nonzero means lp is a path, zero an id list.
      if (wp) {
        const char* path = reinterpret_cast<const char*>(lp);
        if (!path || !IdsOfPath(path, &ids)) return TRUE;
      } else if (!Decode(reinterpret_cast<LPCITEMIDLIST>(lp), &ids)) {
        return TRUE;
      }
      b->tree.SelectIds(ids);
      return TRUE;
    }
    case BFFM_SETEXPANDED: {
      std::vector<Id> ids;
      if (wp ? IdsOfPath(reinterpret_cast<const char*>(lp) ? reinterpret_cast<const char*>(lp) : "", &ids)
             : Decode(reinterpret_cast<LPCITEMIDLIST>(lp), &ids)) {
        HTREEITEM node = b->tree.SelectIds(ids);
        if (node) SendMessage(b->tree.Window(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
      }
      return TRUE;
    }
    case BFFM_SETSTATUSTEXT:
      SetDlgItemText(dlg, kStatus, lp ? reinterpret_cast<const char*>(lp) : "");
      return TRUE;
    case BFFM_ENABLEOK:
      b->ok_enabled = lp != 0;
      UpdateOk(*b);
      return TRUE;
    case BFFM_SETOKTEXT:
      if (lp) SetDlgItemText(dlg, IDOK, reinterpret_cast<const char*>(lp));
      return TRUE;
  }
  return FALSE;
}

DialogTemplate Template(const Browser& b) {
  UINT f = b.bi->ulFlags;
  DialogTemplate t;
  t.cx = 230;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.caption = "Browse For Folder";
  auto add = [&](UINT id, const char* kind, int x, int y, int cx, int cy, DWORD style, const char* text = "") {
    t.controls.push_back(DialogControl{id, kind, x, y, cx, cy, WS_VISIBLE | style, text});
  };
  int y = 6;
  add(kTitle, "static", 7, y, 216, 18, SS_LEFT | SS_NOPREFIX);
  y += 20;
  if (f & BIF_STATUSTEXT) {
    add(kStatus, "static", 7, y, 216, 9, SS_LEFT | SS_NOPREFIX);
    y += 12;
  }
  add(kTree, "treeview", 7, y, 216, 150,
      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_EDITLABELS | WS_BORDER | WS_TABSTOP);
  y += 155;
  if (f & BIF_EDITBOX) {
    add(kEditLabel, "static", 7, y + 2, 30, 9, SS_LEFT, "Fol&der:");
    add(kEdit, "edit", 40, y, 183, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
    y += 17;
  }
  bool new_folder = (f & BIF_NEWDIALOGSTYLE) && !(f & BIF_NONEWFOLDERBUTTON);
  if (new_folder) add(kNewFolder, "button", 7, y, 70, 14, BS_PUSHBUTTON | WS_TABSTOP, "&Make New Folder");
  add(IDOK, "button", 111, y, 54, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK");
  add(IDCANCEL, "button", 169, y, 54, 14, BS_PUSHBUTTON | WS_TABSTOP, "Cancel");
  // y has run down past the optional rows: with none it is 6 + 20 + 155 = 181 and the height 201;
  // with status and edit rows it is 210 and the height 230.
  t.cy = y + 20;
  return t;
}

}  // namespace
}  // namespace plat::shell

namespace plat {
using namespace plat::shell;

LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* bi) {
  if (!bi) return nullptr;
  std::vector<Id> root;
  // No root given leaves the ids empty, which is the desktop.
  if (bi->pidlRoot && !Decode(bi->pidlRoot, &root)) return nullptr;
  std::vector<std::string> answer;
  // An answer supplied in advance replaces the dialog: it must name exactly one existing folder,
  // whose display name and icon are filled in much as Choose would.
  if (TakeAnswer(&answer)) {
    if (answer.size() != 1) return nullptr;
    std::string path = Normalize(Absolute(answer[0]));
    std::vector<Id> ids;
    Item item;
    if (!DirectoryExists(path) || !IdsOfPath(path, &ids) || !Resolve(ids, &item)) {
      Log(LogLevel::Error, "picker", "the folder given ahead is refused: '" + path + "' is no folder");
      return nullptr;
    }
    if (bi->pszDisplayName) std::snprintf(bi->pszDisplayName, 260, "%s", item.name.c_str());
    bi->iImage = static_cast<int>(IconOf(item, false));
    return Encode(ids);
  }
  Browser b;
  b.bi = bi;
  b.root = root;
  // b can live on the stack because the call returns only when the modal dialog has ended.
  INT_PTR r = DialogBoxIndirectParam(Template(b), bi->hwndOwner, &Proc, reinterpret_cast<LPARAM>(&b));
  if (r != IDOK) {
    ILFree(b.result);
    return nullptr;
  }
  return b.result;
}

}  // namespace plat
