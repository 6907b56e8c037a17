// CFileDialog: the framework's form of the file pickers (plat/commdlg.h).
// The filter uses '|' between texts and patterns ("Songs (*.mp3)|*.mp3||").
// m_ofn may be changed before DoModal; a caller that wants a larger result
// buffer points m_ofn.lpstrFile and m_ofn.nMaxFile at its own.
#pragma once
#include <string>
#include <vector>
#include "plat/commdlg.h"
#include "plat/fw/string.h"

class CWnd;

class CFileDialog {
 public:
  CFileDialog(BOOL open, LPCSTR default_ext = nullptr, LPCSTR file_name = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  OPENFILENAME m_ofn{};

  // IDOK or IDCANCEL (also when the picker failed: CommDlgExtendedError tells).
  virtual INT_PTR DoModal();
  CString GetPathName() const;   // the first chosen file's full path
  CString GetFileName() const;   // its name
  CString GetFileExt() const;    // its extension without the dot
  CString GetFileTitle() const;  // its name without the extension
  CString GetFolderPath() const;
  // Walking the chosen files: a position (nullptr at the end) and the next path.
  void* GetStartPosition() const;
  CString GetNextPathName(void*& pos) const;

 private:
  BOOL open_;
  CWnd* parent_;
  std::string filter_;
  std::string def_ext_;
  std::vector<char> file_;
  std::vector<std::string> Paths() const;
};
