// The framework's file dialog over the pickers.
#include "plat/filedialog.h"
#include <cstring>
#include "plat/fw/wnd.h"
#include "plat/path.h"
#include "plat/windlg.h"

// Runs an open or save picker and hands back what was chosen. The constructor fills m_ofn with
// pointers into the object's own strings, DoModal passes that structure to the picker, and the
// path getters parse the same file buffer afresh through Paths. filter_, file_ and def_ext_ must
// therefore keep their storage for as long as m_ofn is used.
CFileDialog::CFileDialog(BOOL open, LPCSTR default_ext, LPCSTR file_name, DWORD flags, LPCSTR filter, CWnd* parent)
    : open_(open), parent_(parent), file_(260, '\0') {
  if (filter) {
    filter_ = filter;
    // The structure wants NUL-separated strings closed by an empty one: "Text|*.txt" becomes
    // "Text\0*.txt\0", and the terminator of c_str() supplies the second closing NUL.
    for (char& c : filter_)
      if (c == '|') c = '\0';
    filter_.push_back('\0');
  }
  if (default_ext) def_ext_ = default_ext;
  if (file_name) std::strncpy(file_.data(), file_name, file_.size() - 1);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = flags | OFN_EXPLORER;
  m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
  m_ofn.lpstrFile = file_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(file_.size());
  m_ofn.lpstrDefExt = def_ext_.empty() ? nullptr : def_ext_.c_str();
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = parent_ ? parent_->GetSafeHwnd() : nullptr;
  BOOL ok = open_ ? plat::GetOpenFileName(&m_ofn) : plat::GetSaveFileName(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

std::vector<std::string> CFileDialog::Paths() const {
  std::vector<std::string> out;
  const char* p = m_ofn.lpstrFile;
  if (!p || !*p) return out;
  std::string first = p;
  const char* next = p + first.size() + 1;
  // With multiple selection the buffer is a folder followed by names, so "/a\0x\0y\0\0" gives
  // "/a/x" and "/a/y"; a lone choice is a full path with nothing after it.
  bool multi = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && *next;
  if (!multi) {
    out.push_back(first);
    return out;
  }
  while (*next) {
    std::string name = next;
    out.push_back(plat::Join(first, name));
    next += name.size() + 1;
  }
  return out;
}

CString CFileDialog::GetPathName() const {
  auto paths = Paths();
  return paths.empty() ? CString() : CString(paths[0]);
}

CString CFileDialog::GetFileName() const { return CString(plat::FileName(GetPathName().GetString())); }

CString CFileDialog::GetFileExt() const { return CString(plat::Extension(GetPathName().GetString())); }

CString CFileDialog::GetFileTitle() const { return CString(plat::StemName(GetPathName().GetString())); }

CString CFileDialog::GetFolderPath() const { return CString(plat::Parent(GetPathName().GetString())); }

void* CFileDialog::GetStartPosition() const {
  return Paths().empty() ? nullptr : reinterpret_cast<void*>(static_cast<INT_PTR>(1));
}

CString CFileDialog::GetNextPathName(void*& pos) const {
  auto paths = Paths();
  // The position is a 1-based index stored in a pointer, leaving null for the end: with two paths
  // it runs 1, 2, null.
  auto i = static_cast<std::size_t>(reinterpret_cast<INT_PTR>(pos));
  if (i == 0 || i > paths.size()) {
    pos = nullptr;
    return CString();
  }
  pos = i < paths.size() ? reinterpret_cast<void*>(static_cast<INT_PTR>(i + 1)) : nullptr;
  return CString(paths[i - 1]);
}
