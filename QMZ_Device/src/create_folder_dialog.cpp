/*
 * Keeps the state of a name dialog apart from its window: DoModal copies the starting value into
 * the edit text and hands the object to a runner, typed characters are filtered on their way in,
 * and OnOK or OnCancel records the end code. The starting value is replaced only by an accepted
 * OK, so it survives a cancel.
 */
#include <cstring>

#include "QMZ_Device/QMZ_DeviceHooks.h"
#include "QMZ_Device/QMZ_Dialog_CreateFolder.h"
#include "device_strings.h"

namespace QMZ::Dialog {

using QMZ::Device::Str;

QMZ_Dialog_CreateFolder::QMZ_Dialog_CreateFolder(HWND parent) : m_hParent(parent) {}

bool QMZ_Dialog_CreateFolder::IsForbiddenChar(unsigned ch) {
  // strchr also finds the string's terminator, so 0 is excluded first. It compares as char, so
  // without the limit of 128 a code such as 0x12F would be cut to 0x2F and taken for a slash.
  return ch != 0 && ch < 128 && std::strchr("\\/:*?\"<>|", static_cast<int>(ch)) != nullptr;
}

bool QMZ_Dialog_CreateFolder::SwallowsChar(const std::string& current, unsigned ch) {
  return IsForbiddenChar(ch) || (ch == '.' && current.empty());
}

INT_PTR QMZ_Dialog_CreateFolder::DoModal() {
  m_bEnded = false;
  m_strEdit = m_strValue;
  return QMZ::Device::RunNameDialog(*this);
}

BOOL QMZ_Dialog_CreateFolder::OnInitDialog() {
  if (m_strTitle.empty()) m_strTitle = Str(9238);
  if (m_strLabel.empty()) m_strLabel = Str(9239);
  m_strEdit = m_strValue;
  return TRUE;
}

bool QMZ_Dialog_CreateFolder::TypeChar(unsigned ch) {
  // For example, 0xE9 becomes the two bytes C3 A9.
  if (SwallowsChar(m_strEdit, ch)) return true;
  // The code point as UTF-8.
  if (ch < 0x80) {
    m_strEdit += static_cast<char>(ch);
  } else if (ch < 0x800) {
    m_strEdit += static_cast<char>(0xC0 | (ch >> 6));
    m_strEdit += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    m_strEdit += static_cast<char>(0xE0 | (ch >> 12));
    m_strEdit += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    m_strEdit += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x110000) {
    m_strEdit += static_cast<char>(0xF0 | (ch >> 18));
    m_strEdit += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    m_strEdit += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    m_strEdit += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return false;
}

bool QMZ_Dialog_CreateFolder::OnOK() {
  if (m_strEdit.empty()) return false;
  // Typing blocks a dot only while the box is empty; one put in front of existing text is caught
  // here.
  if (m_strEdit[0] == '.') {
    QMZ::Device::ShowMessageBox(m_hWnd, Str(9235), Str(9237), QMZ::Device::QMZ_MB_NOTICE, 0);
    return false;
  }
  m_strValue = m_strEdit;
  m_nEndCode = QMZ::Device::QMZ_IDOK;
  m_bEnded = true;
  return true;
}

void QMZ_Dialog_CreateFolder::OnCancel() {
  m_nEndCode = QMZ::Device::QMZ_IDCANCEL;
  m_bEnded = true;
}

}  // namespace QMZ::Dialog
