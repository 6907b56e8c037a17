/*
 * Lets a user edit the tags of one media file in a dialog, with a search through the parent window
 * that can fill the fields. SetFile comes first: it reads the tags into m_strField, keeps the same
 * texts in m_strGiven as the baseline and decides m_bReadOnly, which OnInitDialog then applies to
 * the controls. A search or a chosen candidate is sent to the parent as a message, and values come
 * back through ADDItem and SetID3EditDialogItem. OK turns the differences into a result code, and
 * UpdateFile, given that code, writes the changed fields to the file. A locked table of open
 * editors lets WithOpen check a dialog pointer before it is used.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_Library/QMZ_Dialog_FileID3Edit.h"
#include "QMZ_Media/QMZ_MediaKinds.h"
#include "plat/debug.h"
#include "plat/path.h"
#include "plat/thread.h"
#include "res_text.h"

namespace QMZ::Dialog {

namespace {

using QMZ::Controls::QMZ_MessageBox;
using QMZ::Library::ResString;
using QMZ::Media::QMZ_Media;

constexpr UINT IDS_TITLE = 5203;
constexpr UINT IDS_GENRES = 5202;
constexpr UINT IDS_READONLY_TEXT = 1277;
constexpr UINT IDS_READONLY_CAPTION = 1206;
constexpr UINT IDS_SEARCH = 9254;
constexpr UINT kSearchCentre = 23106, kSearchLeft = 23107, kSearchRight = 23108;
constexpr UINT kMessageStyle = 8001;
const char* const kMp3V2Line = "*  ID3 Tag Version 2.0  ";
const char* const kMp3V1Line = "*  ID3 Tag Version 1    ";

// The editors open now, with the thread each runs on.
struct OpenEditors {
  std::mutex lock;
  std::map<const void*, DWORD> threads;
};
// The object is never deleted, so an editor that ends late in the process can still take the lock.
OpenEditors& TheOpen() {
  static auto* open = new OpenEditors();  // lives for the process
  return *open;
}

// Whether this user may rewrite the file: the file and the folder of the
// file a link names (the rewrite replaces the file there) must be writable.
// A file or folder without any write permission bit counts as protected
// even for a user whom the system would let write it, as the read-only
// attribute does.
bool MayRewrite(const std::string& path) {
  // realpath follows links and allocates its answer, which the unique_ptr hands to free. A path
  // that does not resolve counts as not rewritable.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  struct stat st {};
  if (::stat(real.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The two tests differ: a file of mode 0444 fails the first even for root, while one of mode
  // 0644 owned by somebody else passes it and fails access for an ordinary user.
  if ((st.st_mode & 0222) == 0 || ::access(real.get(), W_OK) != 0) return false;
  std::string folder = plat::Parent(real.get());
  if (folder.empty()) folder = "/";
  struct stat fs {};
  if (::stat(folder.c_str(), &fs) != 0 || (fs.st_mode & 0222) == 0) return false;
  // Replacing an entry in a folder takes both write and search permission on it.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// "007" gives "7", "0" and text without a number give "".
CString NormalisedNumber(CString text) {
  text.Trim();
  // atoi stops at the first character that is no digit, so "3/12" gives "3".
  const int n = std::atoi(text);
  if (n == 0) return CString();
  CString out;
  out.Format("%d", n);
  return out;
}

}  // namespace

IMPLEMENT_DYNAMIC(QMZ_Dialog_FileID3Edit, QMZ::Controls::QMZ_Skin_PopupDialog)

BEGIN_MESSAGE_MAP(QMZ_Dialog_FileID3Edit, QMZ::Controls::QMZ_Skin_PopupDialog)
  ON_BN_CLICKED(IDOK, &QMZ_Dialog_FileID3Edit::OnBnClickedOk)
  ON_BN_CLICKED(IDC_SEARCH, &QMZ_Dialog_FileID3Edit::OnBnClickedSearchProc)
  ON_LBN_SELCHANGE(IDC_CANDIDATES, &QMZ_Dialog_FileID3Edit::OnSelchangeFiles)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

QMZ_Dialog_FileID3Edit::QMZ_Dialog_FileID3Edit(CWnd* parent)
    : QMZ::Controls::QMZ_Skin_PopupDialog(IDD, parent), m_hParent(parent ? parent->GetSafeHwnd() : nullptr) {}

QMZ_Dialog_FileID3Edit::~QMZ_Dialog_FileID3Edit() {
  Unregister();
  delete m_pSearchButton;
}

// Runs fn on the editor only when the pointer is in the table and the caller is on the editor's
// thread; otherwise fn is not called and the result is false. The pointer is compared as an
// address and cast only after it was found.
bool QMZ_Dialog_FileID3Edit::WithOpen(CDialog* dialog, const std::function<void(QMZ_Dialog_FileID3Edit&)>& fn) {
  if (!dialog) return false;
  {
    std::lock_guard lock(TheOpen().lock);
    auto it = TheOpen().threads.find(dialog);
    // Only the editor's own thread may use it; there it cannot end while fn runs.
    if (it == TheOpen().threads.end() || it->second != plat::GetCurrentThreadId()) return false;
  }
  // The lock is released by now: fn may open or end an editor, which takes the same non-recursive
  // mutex.
  fn(*static_cast<QMZ_Dialog_FileID3Edit*>(dialog));
  return true;
}

// Called from both OnDestroy and the destructor; the flag makes the second call do nothing, as it
// does for an editor whose window never came up.
void QMZ_Dialog_FileID3Edit::Unregister() {
  if (!m_bRegistered) return;
  std::lock_guard lock(TheOpen().lock);
  TheOpen().threads.erase(this);
  m_bRegistered = false;
}

void QMZ_Dialog_FileID3Edit::DoDataExchange(CDataExchange* dx) {
  QMZ::Controls::QMZ_Skin_PopupDialog::DoDataExchange(dx);
  // kControl and m_strField share the Field index, so the order of the control table must follow
  // the enum. UpdateData(TRUE) copies controls to fields, UpdateData(FALSE) fields to controls.
  for (int f = 0; f < F_COUNT; ++f) DDX_Text(dx, kControl[f], m_strField[f]);
  DDX_Text(dx, IDC_VERSION, m_strVersion);
}

int QMZ_Dialog_FileID3Edit::SetFile(const char* path) {
  if (!path || !*path) return 0;
  m_strPath = plat::Absolute(path);
  HRESULT hr = S_OK;
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(m_strPath.c_str(), true, &hr));
  if (!item) return 0;
  if (!item->IsValid()) {
    plat::LogF(plat::LogLevel::Warn, "library", "%s: not read as a media file; the tag editor shows nothing",
               m_strPath.c_str());
    return 0;
  }
  m_strVersion.Empty();
  if (item->get_MediaType() == QMZ::Media::QMZ_MEDIATYPE_MP3) {
    auto* mp3 = static_cast<QMZ::Media::QMZ_MediaMP3*>(item.get());
    // Any MP3 with a version 2 tag size of 0 gets the version 1 line; other media types keep the
    // line empty.
    m_strVersion = mp3->get_ID3V2Size() != 0 ? kMp3V2Line : kMp3V1Line;
  }
  m_bReadOnly = !item->get_Editable() || !MayRewrite(m_strPath);

  for (CString& s : m_strField) s.Empty();
  m_strField[F_TITLE] = item->get_Title();
  m_strField[F_ARTIST] = item->get_Artist();
  m_strField[F_ALBUM] = item->get_Album();
  m_strField[F_COPYRIGHT] = item->get_Copyright();
  m_strField[F_COMMENT] = item->get_Comment();
  m_strField[F_TRACK].Format("%d", item->get_TrackNumber());
  m_strField[F_COMPOSER] = item->get_Composer();
  m_strField[F_GENRE] = item->get_Genre();
  m_strField[F_YEAR] = item->get_Year();
  // Normalising comes before the copy to m_strGiven, so that a trimmed blank or a track number of
  // 0 shown as empty does not later count as a change by the user.
  ValidateData();
  for (int f = 0; f < F_COUNT; ++f) m_strGiven[f] = m_strField[f];
  m_nChanged = 0;
  return 1;
}

// F_COMMENT is left out on purpose of neither list's rule: its blanks and line ends stay as they
// are.
void QMZ_Dialog_FileID3Edit::ValidateData() {
  for (Field f : {F_TITLE, F_ARTIST, F_ALBUM, F_COPYRIGHT, F_COMPOSER, F_GENRE, F_YEAR}) m_strField[f].Trim();
  for (Field f : {F_NUMBER1, F_NUMBER2, F_TRACK, F_NUMBER3}) m_strField[f] = NormalisedNumber(m_strField[f]);
}

CString QMZ_Dialog_FileID3Edit::GetFilePath() { return CString(m_strPath); }

void QMZ_Dialog_FileID3Edit::SetEditReadOnly(int id) {
  if (CWnd* edit = GetDlgItem(id)) edit->SendMessage(EM_SETREADONLY, TRUE, 0);
}

BOOL QMZ_Dialog_FileID3Edit::OnInitDialog() {
  QMZ::Controls::QMZ_Skin_PopupDialog::OnInitDialog();
  {
    std::lock_guard lock(TheOpen().lock);
    // From here WithOpen finds this editor, and only from the thread recorded now.
    TheOpen().threads[this] = plat::GetCurrentThreadId();
    m_bRegistered = true;
  }
  SetTitle(ResString(IDS_TITLE).c_str(), true);
  ReplaceWithSkinButton(IDOK);
  ReplaceWithSkinButton(IDCANCEL);

  // The search button sits in the row of OK and Cancel, left of them.
  CWnd* cancel = GetDlgItem(IDCANCEL);
  CWnd* comment = GetDlgItem(IDC_COMMENT);
  if (cancel && comment) {
    CRect rc, rm;
    cancel->GetWindowRect(&rc);
    ScreenToClient(&rc);
    comment->GetWindowRect(&rm);
    ScreenToClient(&rm);
    m_pSearchButton = new QMZ::Controls::QMZ_Skin_Button;
    m_pSearchButton->SetTrans(0xFF00FF, 1);
    m_pSearchButton->SetBitmap_DLL(kSearchCentre, kSearchLeft, kSearchRight,
                                   QMZ::Controls::QMZ_Skin_Button::BUTTON_STYLE_NORMAL);
    m_pSearchButton->SetTitle(ResString(IDS_SEARCH).c_str());
    // The offset is 4.3 widths of Cancel from the comment's right edge, cut to whole pixels: with
    // a right edge of 400 and a width of 75, 322.5 becomes 322 and x is 78.
    const int x = rm.right - static_cast<int>(4.3 * rc.Width());
    m_pSearchButton->CreateSkinButton(IDC_SEARCH, x, rc.top, this, QMZ::Controls::QMZ_Control::QMZ_IMG_HORZ);
    m_pSearchButton->ShowWindow(SW_SHOW);
  }
  ChangeEditBoxColor(1);

  // The genre names, each followed by a comma; an empty name ends the list.
  if (CWnd* genre = GetDlgItem(IDC_GENRE)) {
    const std::string names = ResString(IDS_GENRES);
    size_t start = 0;
    // A name counts only with its comma: "A,B,,C," adds A and B and stops at the empty name, and a
    // last name without a comma is not added.
    for (size_t comma = names.find(',', start); comma != std::string::npos; comma = names.find(',', start)) {
      if (comma == start) break;
      const std::string name = names.substr(start, comma - start);
      genre->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      start = comma + 1;
    }
    // Filling the list leaves the text as the file holds it.
    genre->SetWindowText(m_strField[F_GENRE]);
  }

  for (int id : {IDC_NUMBER1, IDC_NUMBER2, IDC_NUMBER3}) SetEditReadOnly(id);
  if (m_bReadOnly) {
    // The genre is missing here because it is a combo box, which does not take EM_SETREADONLY; it
    // is disabled instead.
    for (int id : {IDC_TITLE, IDC_ARTIST, IDC_ALBUM, IDC_COPYRIGHT, IDC_COMMENT, IDC_TRACK, IDC_COMPOSER, IDC_YEAR})
      SetEditReadOnly(id);
    if (CWnd* genre = GetDlgItem(IDC_GENRE)) genre->EnableWindow(FALSE);
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
    QMZ_MessageBox::Show(this, ResString(IDS_READONLY_TEXT).c_str(), ResString(IDS_READONLY_CAPTION).c_str(),
                         kMessageStyle, 0);
  }
  return TRUE;
}

BOOL QMZ_Dialog_FileID3Edit::PreTranslateMessage(MSG* msg) {
  return QMZ::Controls::QMZ_Skin_PopupDialog::PreTranslateMessage(msg);
}

void QMZ_Dialog_FileID3Edit::OnDestroy() {
  Unregister();
  QMZ::Controls::QMZ_Skin_PopupDialog::OnDestroy();
}

// Ends the dialog with RESULT_BASE plus bit 1 for changed tag fields and bit 2 for changed number
// fields, so a new title together with a new F_NUMBER3 gives RESULT_BASE | 3. Without changes the
// result is RESULT_BASE itself.
void QMZ_Dialog_FileID3Edit::OnBnClickedOk() {
  if (m_bReadOnly) return;  // the button is disabled; Enter does nothing either
  CString copy[F_COUNT];
  for (int f = 0; f < F_COUNT; ++f) copy[f] = m_strField[f];
  UpdateData(TRUE);
  ValidateData();
  int result = RESULT_BASE;
  // m_nChanged holds just the marker of the last candidate value that differed; the loop below
  // finds the other changes by comparing texts.
  bool written = m_nChanged == 1, numbers = m_nChanged == 2;
  for (int f = 0; f < F_COUNT; ++f) {
    // Against the file's own texts as well: a candidate taken and typed back
    // counts as what it is.
    const bool differs = m_strField[f] != copy[f] || m_strField[f] != m_strGiven[f];
    if (!differs) continue;
    if (f == F_NUMBER1 || f == F_NUMBER2 || f == F_NUMBER3)
      numbers = true;
    else
      written = true;
  }
  if (written) result |= 1;
  if (numbers) result |= 2;
  EndDialog(result);
}

// Writes the tags when the result has bit 1; a result with bit 2 alone writes nothing, as the
// number fields have no setter here. Returns 1 only after a successful write.
int QMZ_Dialog_FileID3Edit::UpdateFile(int result) {
  if (result <= RESULT_BASE || !(result & 1)) return 0;
  if (m_bReadOnly || m_strPath.empty()) return 0;
  HRESULT hr = S_OK;
  // The file is opened afresh, since SetFile released its own item on return.
  std::unique_ptr<QMZ_Media> item(QMZ_Media::Instance(m_strPath.c_str(), true, &hr));
  if (!item || !item->IsValid()) return 0;
  // Only the fields the user changed are set: the others keep what the file
  // holds, also where the dialog shows less of it (a track total, a full
  // date, a coded genre, a trimmed text).
  auto changed = [this](Field f) { return m_strField[f] != m_strGiven[f]; };
  if (changed(F_TITLE)) item->set_Title(m_strField[F_TITLE]);
  if (changed(F_ALBUM)) item->set_Album(m_strField[F_ALBUM]);
  if (changed(F_ARTIST)) item->set_Artist(m_strField[F_ARTIST]);
  if (changed(F_COPYRIGHT)) item->set_Copyright(m_strField[F_COPYRIGHT]);
  if (changed(F_COMMENT)) item->set_Comment(m_strField[F_COMMENT]);
  // The total the file keeps stays beside a new number.
  if (changed(F_TRACK)) item->set_TrackNumber(std::atoi(m_strField[F_TRACK]), item->get_TrackMaxNumber());
  if (changed(F_COMPOSER)) item->set_Composer(m_strField[F_COMPOSER]);
  if (changed(F_GENRE)) item->set_Genre(m_strField[F_GENRE]);
  if (changed(F_YEAR)) item->set_Year(m_strField[F_YEAR]);
  hr = item->Update();
  if (hr < 0) plat::LogF(plat::LogLevel::Warn, "library", "%s: the tags could not be written (0x%08X)",
                         m_strPath.c_str(), static_cast<unsigned>(hr));
  // Only S_OK counts as written: another non-negative code returns 0 too, though without a log
  // line.
  return hr == S_OK ? 1 : 0;
}

// Adds one candidate to the list, emptying it first if asked, and returns the number of entries,
// or 0 without a list. The first item ever added also makes room for the list and shows it.
int QMZ_Dialog_FileID3Edit::ADDItem(CString text, int clearFirst) {
  CWnd* list = GetDlgItem(IDC_CANDIDATES);
  if (!list) return 0;
  if (clearFirst) list->SendMessage(LB_RESETCONTENT);
  list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
  if (m_bFirstItem) {
    m_bFirstItem = false;
    CWnd* comment = GetDlgItem(IDC_COMMENT);
    CWnd* album = GetDlgItem(IDC_ALBUM);
    if (comment && album) {
      CRect rc, ra;
      comment->GetWindowRect(&rc);
      ScreenToClient(&rc);
      album->GetWindowRect(&ra);
      // The comment takes one line; the list fills the rest of its place.
      const int bottom = rc.bottom;
      comment->MoveWindow(rc.left, rc.top, rc.Width(), ra.Height(), TRUE);
      const int top = rc.top + ra.Height() + 4;
      // With a comment from 200 to 300 and an album field 20 high, the comment ends at 220 and the
      // list starts at 224 with a height of 76. The minimum of two album heights lets the list
      // pass the old bottom edge when little room is left.
      list->MoveWindow(rc.left, top, rc.Width(), std::max(bottom - top, ra.Height() * 2), TRUE);
    }
    list->ShowWindow(SW_SHOW);
  }
  return static_cast<int>(list->SendMessage(LB_GETCOUNT));
}

void QMZ_Dialog_FileID3Edit::OnBnClickedSearchProc() {
  SetFocus();
  // What the user typed so far stays when a candidate fills other fields.
  UpdateData(TRUE);
  ValidateData();
  m_bWaiting = true;
  ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
  // SendMessage returns only when the parent has handled the search, so m_bWaiting covers exactly
  // that time. The parent gets this dialog's pointer with the message.
  if (m_hParent && ::IsWindow(m_hParent))
    ::SendMessage(m_hParent, WM_QMZ_LIBRARY_NOTIFY, QMZ_NOTIFY_ID3_SEARCH, reinterpret_cast<LPARAM>(this));
  m_bWaiting = false;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void QMZ_Dialog_FileID3Edit::OnSelchangeFiles() {
  CWnd* list = GetDlgItem(IDC_CANDIDATES);
  if (!list) return;
  const int sel = static_cast<int>(list->SendMessage(LB_GETCURSEL));
  if (sel < 0) return;
  // Typed text is taken into the fields first, because the refresh at the end of
  // SetID3EditDialogItem writes all fields back over the controls.
  UpdateData(TRUE);
  ValidateData();
  // The parent gets the choice counted from 1, so the first entry is sent as 1.
  if (m_hParent && ::IsWindow(m_hParent))
    ::SendMessage(m_hParent, WM_QMZ_LIBRARY_NOTIFY, QMZ_NOTIFY_ID3_CHOOSE, static_cast<LPARAM>(sel + 1));
}

// Takes one value of a candidate, with fields numbered from 1 to 8 in the order of kFields: 5 is
// the year. Field 8, the genre, also brings the new values to the screen, so it must be sent last,
// even when the genre stays the same. The return value is 0 in every case.
int QMZ_Dialog_FileID3Edit::SetID3EditDialogItem(int field, CString value) {
  static constexpr struct {
    Field field;
    int marker;
  } kFields[] = {{F_TITLE, 1}, {F_ARTIST, 1}, {F_ALBUM, 1},   {F_COPYRIGHT, 1},
                 {F_YEAR, 1},  {F_TRACK, 1},  {F_NUMBER3, 2}, {F_GENRE, 1}};
  if (field < 1 || field > 8) return 0;
  const auto& f = kFields[field - 1];
  if (m_strField[f.field] != value) {
    m_strField[f.field] = value;
    // Marker 1 stands for a tag field and 2 for a number field, as OnBnClickedOk reads them; an
    // equal value leaves the marker alone.
    m_nChanged = f.marker;
  }
  if (field == 8) {
    if (m_hWnd) UpdateData(FALSE);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  }
  return 0;
}

}  // namespace QMZ::Dialog
