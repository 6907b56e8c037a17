// Answers given ahead, filters, results and the folder tree of the pickers.
#include "picker_common.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include "plat/debug.h"
#include "plat/file.h"
#include "plat/path.h"

namespace plat::shell {
namespace {

std::mutex g_mu;
std::deque<std::vector<std::string>> g_queue;  // guarded by g_mu
std::size_t g_file_line = 0;                   // answers taken from QMZ_PICKER_ANSWERS; guarded by g_mu
// One error per thread, so pickers running on different threads do not overwrite each other's
// code.
thread_local DWORD t_error = 0;

// Empty parts are dropped: "a\t\tb\t" gives a and b. A line of nothing but tabs gives no paths,
// which callers read as a cancel.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t tab = line.find('\t', start);
    std::string part = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!part.empty()) out.push_back(part);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

}  // namespace

// Queued answers go first, in the order they were queued; the file is read only when the queue is
// empty. False means that no answer is left, whereas true with no paths is a cancel.
bool TakeAnswer(std::vector<std::string>* paths) {
  std::lock_guard lk(g_mu);
  if (!g_queue.empty()) {
    *paths = std::move(g_queue.front());
    g_queue.pop_front();
    return true;
  }
  const char* file = std::getenv("QMZ_PICKER_ANSWERS");
  if (!file || !*file) return false;
  std::ifstream in(file);
  std::string line;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The file is read from the top on each call, and n counts only the lines that hold answers.
    // With g_file_line at 2, answers 0 and 1 are passed over, the third is taken and the counter
    // becomes 3. Removing earlier answers from the file between calls would therefore shift the
    // place.
    if (n++ < g_file_line) continue;
    ++g_file_line;
    *paths = line == "cancel" ? std::vector<std::string>() : SplitTabs(line);
    Log(LogLevel::Info, "picker", "answer " + std::to_string(g_file_line) + " taken from " + file);
    return true;
  }
  return false;
}

void SetPickerError(DWORD code) { t_error = code; }

// Blanks around a pattern and empty patterns are dropped: "*.mp3; *.ogg;" gives "*.mp3" and
// "*.ogg".
std::vector<std::string> SplitPatterns(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t semi = text.find(';', start);
    std::string p(text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    while (!p.empty() && p.front() == ' ') p.erase(p.begin());
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (!p.empty()) out.push_back(p);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

std::vector<Filter> ParseFilters(const char* spec) {
  std::vector<Filter> out;
  if (!spec) return out;
  const char* p = spec;
  while (*p && out.size() < 256) {
    Filter f;
    f.text = p;
    // Steps over the text and its NUL. For "Music\0*.mp3;*.ogg\0\0" p moves 6 to the patterns,
    // then 12 more to the closing NUL, which ends the loop.
    p += f.text.size() + 1;
    // p already stands on the closing NUL here, so reading a pattern string and stepping past it
    // would leave the list.
    if (!*p) {  // a text without patterns ends the list
      f.patterns.clear();
      out.push_back(f);
      break;
    }
    std::string pats = p;
    p += pats.size() + 1;
    f.patterns = SplitPatterns(pats);
    out.push_back(f);
  }
  return out;
}

// "*.*" is tested apart from the other patterns so that it also accepts names without a dot, such
// as README.
bool Matches(const std::vector<std::string>& patterns, std::string_view name) {
  if (patterns.empty()) return true;
  for (const std::string& p : patterns)
    if (p == "*" || p == "*.*" || MatchPattern(p, name)) return true;
  return false;
}

// One name gives "folder/name\0", several give "folder\0a\0b\0"; OFN_ALLOWMULTISELECT adds one
// more NUL. The whole result is built first, so a buffer that is too small never gets part of a
// path. Without names it returns false and leaves the error as it was.
bool WriteResult(OPENFILENAME* ofn, const std::string& folder, const std::vector<std::string>& names) {
  if (names.empty()) return false;
  bool multi = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  std::string out;
  std::size_t name_at;
  if (names.size() == 1) {
    std::string full = Join(folder, names[0]);
    // Counted back from the end, so it holds whether or not Join had to add a separator.
    name_at = full.size() - names[0].size();
    out = full;
    out.push_back('\0');
  } else {
    out = folder;
    out.push_back('\0');
    name_at = out.size();
    for (const std::string& n : names) {
      out += n;
      out.push_back('\0');
    }
  }
  if (multi) out.push_back('\0');  // the list ends in an empty name
  if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      // The caller learns the needed size from the first two bytes of its buffer, capped at 65535,
      // and can retry with a larger one.
      WORD need = static_cast<WORD>(std::min<std::size_t>(out.size(), 0xFFFF));
      std::memcpy(ofn->lpstrFile, &need, sizeof need);
    }
    SetPickerError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::memcpy(ofn->lpstrFile, out.data(), out.size());
  ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(name_at, 0xFFFF));
  std::size_t dot = names[0].rfind('.');
  // For "/m/a.mp3" name_at is 3 and dot is 1, so the extension starts at 5. A name whose only dot
  // comes first, such as ".profile", has no extension and gives 0.
  ofn->nFileExtension =
      dot == std::string::npos || dot == 0 ? 0 : static_cast<WORD>(std::min<std::size_t>(name_at + dot + 1, 0xFFFF));
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    std::size_t n = std::min<std::size_t>(names[0].size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, names[0].data(), n);
    ofn->lpstrFileTitle[n] = 0;
  }
  return true;
}

// ---- the folder tree ----

void FolderTree::Attach(HWND tree, const std::vector<Id>& root) {
  tree_ = tree;
  root_ = root;
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(SystemImageList()));
  HTREEITEM top = Insert(TVI_ROOT, root);
  if (top) SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
}

HTREEITEM FolderTree::Insert(HTREEITEM parent, const std::vector<Id>& ids) {
  Item item;
  if (!Resolve(ids, &item)) return nullptr;
  ULONG attrs = Attributes(item, SFGAO_HASSUBFOLDER | SFGAO_REMOVABLE | SFGAO_LINK);
  TVINSERTSTRUCT is{};
  is.hParent = parent;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM | TVIF_STATE;
  is.item.pszText = const_cast<char*>(item.name.c_str());
  is.item.iImage = static_cast<int>(IconOf(item, false));
  is.item.iSelectedImage = static_cast<int>(IconOf(item, true));
  // A removable item gets an expand button even when no subfolder is reported; its content is
  // looked up once it is opened.
  is.item.cChildren = (attrs & (SFGAO_HASSUBFOLDER | SFGAO_REMOVABLE)) ? 1 : 0;
  is.item.stateMask = TVIS_OVERLAYMASK;
  is.item.state = (attrs & SFGAO_LINK) ? INDEXTOOVERLAYMASK(2) : 0;
  // The node owns this list. OnNotify frees it on TVN_DELETEITEM; when the insertion fails there
  // is no node to do so, and it is freed below.
  is.item.lParam = reinterpret_cast<LPARAM>(new std::vector<Id>(ids));
  auto node = reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  if (!node) delete reinterpret_cast<std::vector<Id>*>(is.item.lParam);
  return node;
}

// The pointer is borrowed from the node and dies with it; copy the list if it must outlive a
// deletion or a Refill.
const std::vector<Id>* FolderTree::IdsOf(HTREEITEM node) const {
  if (!node) return nullptr;
  TVITEM it{};
  it.mask = TVIF_PARAM;
  it.hItem = node;
  if (!SendMessage(tree_, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<const std::vector<Id>*>(it.lParam);
}

// Adds without looking for existing children, so callers make sure there are none. If the folder
// cannot be read, the node stays empty.
void FolderTree::Fill(HTREEITEM node) {
  const std::vector<Id>* ids = IdsOf(node);
  if (!ids) return;
  Item item;
  std::vector<Id> kids;
  if (!Resolve(*ids, &item) || FAILED(Children(item, SHCONTF_FOLDERS, &kids))) return;
  std::stable_sort(kids.begin(), kids.end(), [](const Id& a, const Id& b) { return CompareSiblings(a, b) < 0; });
  std::vector<Id> base = *ids;
  for (const Id& k : kids) {
    // Each child holds the parent's full list plus its own id, so its list is one longer.
    // SelectIds relies on this.
    std::vector<Id> child = base;
    child.push_back(k);
    Insert(node, child);
  }
}

// Asks for the first child again after each deletion, since a deleted handle cannot lead to its
// sibling. The child flag is then set from what was really inserted, so the expand button appears
// or goes accordingly.
void FolderTree::Refill(HTREEITEM node) {
  while (auto c = reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(node))))
    SendMessage(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
  Fill(node);
  TVITEM it{};
  it.mask = TVIF_CHILDREN;
  it.hItem = node;
  it.cChildren = SendMessage(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(node)) ? 1 : 0;
  SendMessage(tree_, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

bool FolderTree::OnNotify(NMHDR* nm) {
  if (!nm || nm->hwndFrom != tree_) return false;
  if (nm->code == TVN_ITEMEXPANDING) {
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    // The search for a child keeps a node that Refill has filled before its first opening from
    // being filled twice.
    if (tv->action == TVE_EXPAND && !(tv->itemNew.state & TVIS_EXPANDEDONCE) &&
        !SendMessage(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(tv->itemNew.hItem)))
      Fill(tv->itemNew.hItem);
    return true;
  }
  if (nm->code == TVN_DELETEITEM) {
    delete reinterpret_cast<std::vector<Id>*>(reinterpret_cast<NMTREEVIEW*>(nm)->itemOld.lParam);
    return true;
  }
  return false;
}

HTREEITEM FolderTree::SelectIds(const std::vector<Id>& ids) {
  auto node = reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  const std::vector<Id>* top = IdsOf(node);
  // Ids outside the tree's root give null and leave the selection alone.
  if (!top || ids.size() < top->size() || !std::equal(top->begin(), top->end(), ids.begin())) return nullptr;
  for (std::size_t depth = top->size(); depth < ids.size(); ++depth) {
    // Expanding makes OnNotify fill the node, so its children exist before the search below.
    SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
    HTREEITEM found = nullptr;
    for (auto c = reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(node)));
         c; c = reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c)))) {
      const std::vector<Id>* ci = IdsOf(c);
      // Comparing the last id is enough, as the ids before it were matched on the way down. With a
      // root of one id and three ids wanted, depth 1 looks for a child with two ids ending in
      // ids[1], then depth 2 for one with three.
      if (ci && ci->size() == depth + 1 && ci->back() == ids[depth]) {
        found = c;
        break;
      }
    }
    if (!found) break;
    node = found;
  }
  SendMessage(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
  return node;
}

}  // namespace plat::shell

namespace plat {

DWORD CommDlgExtendedError() { return shell::t_error; }

// An empty list queues a cancel.
void QueuePickerAnswer(std::vector<std::string> paths) {
  std::lock_guard lk(shell::g_mu);
  shell::g_queue.push_back(std::move(paths));
}

// Only the queue is emptied; the place reached in the answers file stays.
void ClearPickerAnswers() {
  std::lock_guard lk(shell::g_mu);
  shell::g_queue.clear();
}

}  // namespace plat
