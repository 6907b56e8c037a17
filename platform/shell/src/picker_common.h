// What the pickers share: answers given ahead, filters, the Windows form
// of a file picker's result, the last error, and the folder tree.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "namespace.h"
#include "plat/commdlg.h"
#include "plat/treeview.h"

namespace plat::shell {

// The next answer given ahead, if any: true with the paths (none: cancel).
bool TakeAnswer(std::vector<std::string>* paths);

struct Filter {
  std::string text;
  std::vector<std::string> patterns;  // "*.mp3"; empty: every file
};
// "text\0patterns\0...\0\0" (patterns joined by ';'); at most 256 filters.
std::vector<Filter> ParseFilters(const char* spec);
// Whether a file name matches one of the patterns (without regard to case).
bool Matches(const std::vector<std::string>& patterns, std::string_view name);
std::vector<std::string> SplitPatterns(std::string_view text);

// Writes folder and names into ofn in the Windows form; false with
// FNERR_BUFFERTOOSMALL set when they do not fit.
bool WriteResult(OPENFILENAME* ofn, const std::string& folder, const std::vector<std::string>& names);
void SetPickerError(DWORD code);

// The namespace as a tree view: nodes keep their absolute ids, children are
// filled when a node first opens (folders only, in the namespace's order).
class FolderTree {
 public:
  void Attach(HWND tree, const std::vector<Id>& root);
  // Handles the tree's notices of filling and freeing; true when it did.
  bool OnNotify(NMHDR* nm);
  const std::vector<Id>* IdsOf(HTREEITEM node) const;
  // Opens the nodes down to ids and selects the deepest one found.
  HTREEITEM SelectIds(const std::vector<Id>& ids);
  // Fills a node again (after a new folder).
  void Refill(HTREEITEM node);
  HWND Window() const { return tree_; }

 private:
  HTREEITEM Insert(HTREEITEM parent, const std::vector<Id>& ids);
  void Fill(HTREEITEM node);
  HWND tree_ = nullptr;
  std::vector<Id> root_;
};

}  // namespace plat::shell
