// The lyrics search: candidates from the lyrics kit by artist and title, a
// chosen one's lyrics shown, and marked into the song.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Dialog_Lyric.h"
#include "QMZ_Media/QMZ_Lyrics.h"
#include "jobs_common.h"
#include "plat/path.h"
#include "res_text.h"

namespace QMZ::Dialog {

using QMZ::Controls::QMZ_MessageBox;
using QMZ::Library::ResString;

namespace {

constexpr UINT IDS_COLUMN_FIRST = 5209;
constexpr UINT IDS_COLUMN_SECOND = 5210;
constexpr UINT IDS_TITLE = 5211;
constexpr UINT IDS_MARKED_CAPTION = 5212;
constexpr UINT IDS_MARK_FAILED_CAPTION = 5213;
constexpr UINT IDS_MARKED = 5214;
constexpr UINT IDS_NO_TEXT = 5216;
constexpr UINT IDS_NO_TEXT_CAPTION = 5217;
constexpr UINT IDS_NONE_FOUND = 5218;
constexpr UINT IDS_NONE_FOUND_CAPTION = 5219;
constexpr UINT IDS_VIEW_FAILED = 5220;
constexpr UINT IDS_VIEW_FAILED_CAPTION = 5221;
constexpr UINT IDS_MARK_FAILED = 5223;
constexpr UINT kBoxStyle = 8001;
// ParseResult steps over this separator with a literal 2, so a separator of another length needs
// those steps changed as well.
constexpr char kSeparator[] = "@#";

void Tell(CWnd* owner, UINT text, UINT caption) {
  QMZ_MessageBox::Show(owner, ResString(text).c_str(), ResString(caption).c_str(), kBoxStyle, 0);
}

// Blanks inside the text stay. For "  ab " the first kept character is at 2 and the last at 3, so
// two characters are copied. Text of blanks alone gives an empty string, which OnLyricSearch
// counts as not filled in.
std::string Trimmed(const CString& text) {
  std::string s(text);
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Guards the pointer in SharedLyrics. Callers copy the pointer out and release the lock, so a long
// search does not hold up another dialog's constructor.
std::mutex& LyricsLock() {
  static std::mutex lock;
  return lock;
}
QMZ::Lyrics::QMZ_LyricsLDB*& SharedLyrics() {
  static QMZ::Lyrics::QMZ_LyricsLDB* lyrics = nullptr;  // kept until the process ends
  return lyrics;
}

}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Dialog_LyricSearch, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_LyricSearch, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_BN_CLICKED(IDC_MARK, &QMZ_Dialog_LyricSearch::OnLyricMark)
  ON_BN_CLICKED(IDC_SEARCH, &QMZ_Dialog_LyricSearch::OnLyricSearch)
  ON_NOTIFY(NM_CLICK, IDC_LIST, &QMZ_Dialog_LyricSearch::OnClickLyricList)
END_MESSAGE_MAP()

QMZ_Dialog_LyricSearch::QMZ_Dialog_LyricSearch(CWnd* parent) : QMZ_Skin_PopupDialog(IDD, parent) {
  std::lock_guard<std::mutex> hold(LyricsLock());
  // While the pointer is still null, each new dialog asks for the instance again; once set, all
  // dialogs share it.
  if (!SharedLyrics()) SharedLyrics() = QMZ::Lyrics::QMZ_LyricsLDB::Instance();
}

QMZ_Dialog_LyricSearch::~QMZ_Dialog_LyricSearch() = default;

QMZ::Lyrics::QMZ_LyricsLDB* QMZ_Dialog_LyricSearch::Lyrics() {
  std::lock_guard<std::mutex> hold(LyricsLock());
  return SharedLyrics();
}

void QMZ_Dialog_LyricSearch::DoDataExchange(CDataExchange* dx) {
  QMZ_Skin_PopupDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_VIEW, m_View);
  DDX_Control(dx, IDC_LIST, m_List);
}

BOOL QMZ_Dialog_LyricSearch::OnInitDialog() {
  QMZ_Skin_PopupDialog::OnInitDialog();
  // Without a lyrics object nothing here can work, so the dialog ends before its list and fields
  // are filled.
  if (!Lyrics()) {
    EndDialog(0);
    return TRUE;
  }
  SetTitle(ResString(IDS_TITLE).c_str(), false);
  ReplaceWithSkinButton(IDC_SEARCH);
  ReplaceWithSkinButton(IDC_MARK);
  ReplaceWithSkinButton(IDCANCEL);

  // Dragging a header changes only the order on screen. The column indexes stay the same, so
  // reading columns 1 and 2 still gives the texts in the order the kit expects.
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP |
                          LVS_EX_GRIDLINES);
  if (CHeaderCtrl* header = m_List.GetHeaderCtrl())
    header->ModifyStyle(HDS_BUTTONS, HDS_HOTTRACK);
  m_List.InsertColumn(0, "No", LVCFMT_LEFT, 40);
  m_List.InsertColumn(1, ResString(IDS_COLUMN_FIRST).c_str(), LVCFMT_LEFT, 90);
  m_List.InsertColumn(2, ResString(IDS_COLUMN_SECOND).c_str(), LVCFMT_LEFT, 210);
  m_List.DeleteAllItems();
  m_nSelected = -1;

  SetDlgItemText(IDC_FILE, plat::FileName(std::string(m_strPath)).c_str());
  SetDlgItemText(IDC_TITLE, m_strTitle);
  SetDlgItemText(IDC_ARTIST, m_strArtist);
  char duration[32];
  // A negative duration shows as 00:00. Minutes do not roll over into hours: 3725 seconds shows as
  // 62:05.
  const int seconds = m_nDuration < 0 ? 0 : m_nDuration;
  std::snprintf(duration, sizeof duration, "%02d:%02d", seconds / 60, seconds % 60);
  SetDlgItemText(IDC_DURATION, duration);
  return TRUE;
}

BOOL QMZ_Dialog_LyricSearch::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    // Escape is swallowed, since the default handling would close the dialog. Enter starts a
    // search instead of pressing the default button.
    if (msg->wParam == VK_ESCAPE) return TRUE;
    if (msg->wParam == VK_RETURN) {
      OnLyricSearch();
      return TRUE;
    }
  }
  // With the focus in the lyrics view, keys and right clicks are dropped. A dropped key is never
  // translated into a character, so typing cannot alter the shown text. Escape and Enter were
  // already handled above.
  if (msg->message == WM_KEYDOWN || msg->message == WM_RBUTTONDOWN) {
    const HWND focus = ::GetFocus();
    if (focus && m_View.m_hWnd && focus == m_View.m_hWnd) return TRUE;
  }
  return QMZ_Skin_PopupDialog::PreTranslateMessage(msg);
}

// Turns an answer such as "2@#a@#b@#c@#d" into the rows (a, b) and (c, d). The count is an upper
// limit: when the text runs out first, the rows read so far are returned.
std::vector<std::pair<std::string, std::string>> QMZ_Dialog_LyricSearch::ParseResult(const std::string& result) {
  std::vector<std::pair<std::string, std::string>> rows;
  const size_t first = result.find(kSeparator);
  if (first == std::string::npos) return rows;
  // The count: its leading digits; anything else counts as 0.
  long long count = 0;
  // Reading stops once the count reaches 1000000, so it never exceeds 9999999 and cannot overflow.
  for (size_t i = 0; i < first && result[i] >= '0' && result[i] <= '9' && count < 1000000; ++i)
    count = count * 10 + (result[i] - '0');
  size_t at = first + 2;
  for (long long row = 0; row < count; ++row) {
    // A row needs its first text and the separator after it.
    const size_t mid = result.find(kSeparator, at);
    if (mid == std::string::npos) break;
    // The last text may lack a closing separator and then runs to the end. In "1@#ab@#cd@#", mid
    // is 5 and end is 9, so the second text starts at 7 and is 9 - 5 - 2 = 2 characters long.
    const size_t end = result.find(kSeparator, mid + 2);
    rows.emplace_back(result.substr(at, mid - at),
                      result.substr(mid + 2, end == std::string::npos ? std::string::npos : end - mid - 2));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return rows;
}

// The old rows and the selection go first, so that after a search without results OnLyricMark has
// no row left to act on. A null result is handled like an empty answer.
void QMZ_Dialog_LyricSearch::SetListCtrl(CString* result) {
  m_List.DeleteAllItems();
  m_nSelected = -1;
  const auto rows = ParseResult(result ? std::string(*result) : std::string());
  if (rows.empty()) {
    Tell(this, IDS_NONE_FOUND, IDS_NONE_FOUND_CAPTION);
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    m_List.InsertItem(row, std::to_string(i + 1).c_str());
    m_List.SetItemText(row, 1, rows[i].first.c_str());
    m_List.SetItemText(row, 2, rows[i].second.c_str());
  }
}

void QMZ_Dialog_LyricSearch::OnLyricSearch() {
  CString artistText, titleText;
  GetDlgItemText(IDC_ARTIST, artistText);
  GetDlgItemText(IDC_TITLE, titleText);
  const std::string artist = Trimmed(artistText), title = Trimmed(titleText);
  // One of the two texts is enough for a search.
  if (artist.empty() && title.empty()) {
    Tell(this, IDS_NO_TEXT, IDS_NO_TEXT_CAPTION);
    return;
  }
  QMZ::Lyrics::QMZ_LyricsLDB* lyrics = Lyrics();
  if (!lyrics) return;
  // The buffer starts as zeros, so a call that writes nothing leaves an empty answer, and
  // SetListCtrl then reports that nothing was found. The call's return value is not used.
  std::vector<char> buffer(kSearchBufferSize, 0);
  {
    QMZ::Library::WaitCursor wait;
    lyrics->LDB_SearchLyrics(artist.c_str(), title.c_str(), buffer.data(), kSearchBufferSize);
  }
  buffer.back() = 0;  // the answer is read within its buffer
  CString answer(buffer.data());
  SetListCtrl(&answer);
}

void QMZ_Dialog_LyricSearch::OnClickLyricList(NMHDR* nm, LRESULT* result) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(nm);
  // A click on the empty part of the list arrives with item -1. It clears the selection, and
  // OnLyricMark then does nothing until a row is clicked.
  m_nSelected = click && click->iItem >= 0 && click->iItem < m_List.GetItemCount() ? click->iItem : -1;
  if (result) *result = 0;
  if (m_nSelected < 0) return;
  const std::string first(m_List.GetItemText(m_nSelected, 1)), second(m_List.GetItemText(m_nSelected, 2));
  QMZ::Lyrics::QMZ_LyricsLDB* lyrics = Lyrics();
  if (first.empty() || second.empty() || !lyrics) return;
  std::vector<char> buffer(kViewBufferSize, 0);
  int found = 0;
  {
    QMZ::Library::WaitCursor wait;
    found = lyrics->LDB_SearchView(first.c_str(), second.c_str(), buffer.data(), kViewBufferSize);
  }
  // Ends the text within the buffer before it is handed on as a C string.
  buffer.back() = 0;
  if (found)
    m_View.SetWindowText(buffer.data());
  else
    Tell(this, IDS_VIEW_FAILED, IDS_VIEW_FAILED_CAPTION);
}

// Marks the row last clicked into the file at m_strPath. The texts are read again from the list,
// so columns 1 and 2 must hold exactly what the search returned.
void QMZ_Dialog_LyricSearch::OnLyricMark() {
  if (m_nSelected < 0 || m_nSelected >= m_List.GetItemCount()) return;
  QMZ::Lyrics::QMZ_LyricsLDB* lyrics = Lyrics();
  if (!lyrics) return;
  const std::string first(m_List.GetItemText(m_nSelected, 1)), second(m_List.GetItemText(m_nSelected, 2));
  const std::string path(m_strPath);
  std::vector<char> buffer(kViewBufferSize, 0);
  int marked = 0;
  {
    QMZ::Library::WaitCursor wait;
    marked = lyrics->LDB_MarkLyrics2(first.c_str(), second.c_str(), buffer.data(), path.c_str(), kViewBufferSize,
                                     nullptr);
  }
  // Success closes the dialog with IDOK. After a failure it stays open with the row still
  // selected, so the user can try again or choose another.
  if (marked) {
    m_View.SetWindowText("");
    Tell(this, IDS_MARKED, IDS_MARKED_CAPTION);
    EndDialog(IDOK);
  } else {
    Tell(this, IDS_MARK_FAILED, IDS_MARK_FAILED_CAPTION);
  }
}

}  // namespace QMZ::Dialog
