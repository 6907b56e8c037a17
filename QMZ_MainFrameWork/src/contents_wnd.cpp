// The contents pane: creation, layout, frame, the library file, the shown
// list and its totals.
#include <cstdio>
#include <ctime>

#include "CCDRippingWnd.h"
#include "QMZ_Controls/QMZ_MessageBox.h"
#include "QMZ_RippingWndFacts.h"
#include "window_class.h"
#include "QMZ_Library/QMZ_LibrarySupportFormatSet.h"
#include "QMZ_MainFrame_ContentsWnd.h"
#include "QMZ_MainFrame_LibraryWnd.h"
#include "QMZ_Media/QMZ_Media.h"
#include "QMZ_Skin/QMZ_SkinLoader.h"
#include "QMZ_TREEDLG.h"
#include "QMZ_TreeTabMenuWnd.h"
#include "plat/debug.h"
#include "plat/file.h"

namespace QMZ::Main {
namespace {

using QMZ::Controls::QMZ_ListCtrl;
using QMZ::Library::QMZ_NONE;

// Runs the pane that holds the library: it creates the child windows, loads and saves the library
// file, lays out and paints the frame, and fills the song list from one playlist. OnCreate loads
// the library before it makes the windows, and OnDestroy saves it before they go. The shown
// playlist's index lives in the list window's GWLP_USERDATA, with -1 for none; ShowPlaylist writes
// it, and the totals, the selection and the row refresh start from it. A row is tied to its entry
// by its field key, the entry's position in the playlist, which EntryOfKey resolves.
constexpr char kContentsClass[] = "QMZ MainFramework Contents Class";
constexpr char kSystemPlaylist[] = "\\System_Playlist";

std::string ResString(UINT id) { return QMZ::Controls::QMZ_MessageBox::QMZ_GetResString(id); }

// The frame pieces: bitmap, x, y, w, h, anchor, stretched.
struct FramePiece {
  UINT id;
  int x, y, w, h, anchor;
  bool stretched;
};
// Entry i describes the bitmap that LoadFrame puts in m_Frame[i], so both must keep the same order
// and length. DrawFrame reads w and h only for stretched pieces, where one is the thickness and
// the other the margin left at the far end; fixed pieces take their size from the bitmap.
constexpr FramePiece kFrame[12] = {
    {21101, 0, 0, 11, 10, 0, false},   {21104, 0, 10, 6, 79, 0, false},  {21105, 0, 89, 6, 273, 1, true},
    {21106, 0, 273, 6, 263, 2, false}, {21110, 0, 10, 11, 10, 2, false}, {21112, 11, 10, 11, 10, 4, true},
    {21111, 0, 0, 11, 10, 7, false},   {21109, 0, 0, 4, 273, 7, false},  {21108, 0, 89, 4, 273, 6, true},
    {21107, 0, 10, 4, 79, 5, false},   {21103, 0, 0, 11, 10, 5, false},  {21102, 11, 0, 11, 10, 3, true},
};

}  // namespace

BEGIN_MESSAGE_MAP(QMZ_MainFrame_ContentsWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_NCHITTEST()
  ON_MESSAGE(WM_QMZ_LIST_PLAY, &QMZ_MainFrame_ContentsWnd::OnListPlay)
  ON_MESSAGE(WM_QMZ_LIST_DELETE, &QMZ_MainFrame_ContentsWnd::OnListDelete)
  ON_MESSAGE(WM_QMZ_FOOTER_DELETE, &QMZ_MainFrame_ContentsWnd::OnListDelete)
  ON_MESSAGE(WM_QMZ_FOOTER_SENDTOPLAYER, &QMZ_MainFrame_ContentsWnd::OnFooterMessage)
  ON_MESSAGE(WM_QMZ_FOOTER_OPENCD, &QMZ_MainFrame_ContentsWnd::OnOpenCdMessage)
  ON_MESSAGE(WM_QMZ_FOOTER_RIPCD, &QMZ_MainFrame_ContentsWnd::OnFooterMessage)
  ON_MESSAGE(WM_QMZ_FOOTER_CDINFO, &QMZ_MainFrame_ContentsWnd::OnFooterMessage)
  ON_MESSAGE(WM_QMZ_LIBRARY_NOTIFY, &QMZ_MainFrame_ContentsWnd::OnLibraryNotify)
  ON_MESSAGE(WM_QMZ_LIBRARY_STARTNOTICE, &QMZ_MainFrame_ContentsWnd::OnStartNotice)
  ON_NOTIFY(kSplitterNotifyCode, kContentsSplitterId, &QMZ_MainFrame_ContentsWnd::OnSplitterMoved)
END_MESSAGE_MAP()

QMZ_MainFrame_ContentsWnd::QMZ_MainFrame_ContentsWnd()
    : m_pManager(std::make_unique<QMZ::Library::QMZ_Manager>(1)) {}

// The window must go while the members still exist, since OnDestroy uses the manager, the panes
// and the ripping window. By the time a base destructor ran they would be gone.
QMZ_MainFrame_ContentsWnd::~QMZ_MainFrame_ContentsWnd() {
  if (m_hWnd) DestroyWindow();
}

BOOL QMZ_MainFrame_ContentsWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // Registration is tried once and its result kept, so after a failure later panes are refused
  // too.
  static const bool registered = RegisterWindowClass(kContentsClass);
  if (!registered) return FALSE;
  cs.lpszClass = kContentsClass;
  return CWnd::PreCreateWindow(cs);
}

// The edition and the file path are stored before CreateEx because OnCreate runs inside that call
// and reads both. An empty library_file selects the user's default data file.
BOOL QMZ_MainFrame_ContentsWnd::CreatePane(CWnd* parent, const RECT& r, int edition,
                                           const std::string& library_file) {
  if (!parent) return FALSE;
  m_nEdition = edition;
  m_sLibraryFile = library_file.empty() ? QMZ::Library::UserDataFilePath() : library_file;
  return CreateEx(0, kContentsClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r.left, r.top, r.right - r.left,
                  r.bottom - r.top, parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kContentsPaneId)));
}

int QMZ_MainFrame_ContentsWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (m_nEdition == 1) QMZ::Library::QMZ_LibrarySupportFormatSet::GetInstance().SetType(1);
  m_sPlayingCaption.clear();
  // Comes before the library pane is given the manager, because a damaged file makes this call
  // replace the manager object.
  LoadLibraryFile();

  m_pLibraryWnd = std::make_unique<QMZ_MainFrame_LibraryWnd>();
  if (!m_pLibraryWnd->CreatePane(this, kLibraryPaneId, m_nEdition)) return -1;
  m_pLeftPane = std::make_unique<QMZ_TreeTabMenuWnd>();
  if (!m_pLeftPane->CreatePane(this, kLeftPaneId, m_nEdition)) return -1;
  if (!m_Splitter.Create(WS_CHILD | WS_VISIBLE, CRect(167, 0, 173, 100), this, kContentsSplitterId)) return -1;
  m_pLibraryWnd->SetLibraryManager(m_pManager.get());

  m_bFrameLoaded = LoadFrame();
  // Rows dragged from the list onto a playlist node reach OnDropOnPlaylist
  // through the playlist panel and the left pane.
  QMZ::Controls::QMZ_ListCtrl::SetDropTargetWnd(GetPlaylistTree().GetSafeHwnd(), nullptr);
  RebuildPlaylistTree();
  ShowView(1);
  m_Splitter.LoadSkinImages();
  // The ripping window comes last; without it the pane has no CD functions.
  m_pRipping = std::make_unique<CCDRippingWnd>(this, WM_QMZ_LIBRARY_NOTIFY);
  // A failure here is logged and creation still succeeds, unlike the panes above, whose failure
  // returns -1 and cancels the window.
  if (!m_pRipping->GetSafeHwnd()) {
    plat::LogF(plat::LogLevel::Error, "contents", "the CD ripping window could not be made: no CD functions");
    m_pRipping.reset();
  } else if (!m_pCdFacts) {
    m_pCdFacts = std::make_unique<QMZ_RippingWndFacts>(*m_pRipping);
  }
  // Posted, not called, so that the message box opens from the message loop after creation has
  // finished and not inside WM_CREATE.
  if (m_bLibraryKeptAside) PostMessage(WM_QMZ_LIBRARY_STARTNOTICE);
  return 0;
}

void QMZ_MainFrame_ContentsWnd::OnDestroy() {
  // A worker runs only under its modal progress dialog; none is left here,
  // but the pane never goes before its worker.
  JoinWorker();
  // The ripping window ends what it runs and goes; the facts over it first.
  m_pServedDialog = nullptr;
  if (m_pRipping) {
    m_pRipping->Stop();
    // Only a facts object built over the ripping window refers to it and must go first; one of
    // another type was set from elsewhere and stays.
    if (dynamic_cast<QMZ_RippingWndFacts*>(m_pCdFacts.get())) m_pCdFacts.reset();
    m_pRipping.reset();
  }
  QMZ::Controls::QMZ_ListCtrl::SetDropTargetWnd(nullptr, nullptr);
  // The library is saved while the rows still exist; the windows go next.
  SaveLibraryFile();
  CWnd::OnDestroy();
}

void QMZ_MainFrame_ContentsWnd::ShowView(int view) {
  if (view != 1) {
    plat::LogF(plat::LogLevel::Info, "contents", "the store view is not part of this program; the library stays");
    view = 1;
  }
  m_nView = view;
  if (m_pLeftPane) m_pLeftPane->ShowWindow(SW_SHOW);
  if (m_pLibraryWnd) m_pLibraryWnd->ShowWindow(SW_SHOW);
  if (GetParent()) GetParent()->Invalidate(FALSE);
}

// Loading goes on after a failure, but one missing bitmap among the thirteen makes the result
// false, and OnPaint then leaves out the whole frame.
bool QMZ_MainFrame_ContentsWnd::LoadFrame() {
  QMZ::Skin::QMZ_SkinLoader loader;
  bool all = true;
  for (int i = 0; i < 12; ++i) {
    HBITMAP bm = nullptr;
    if (loader.GetBitmap(kFrame[i].id, bm) != S_OK || !m_Frame[i].Create_DLL(bm)) all = false;
  }
  HBITMAP back = nullptr;
  if (loader.GetBitmap(21214, back) != S_OK || !m_Background.Create_DLL(back)) all = false;
  return all;
}

// ---- the library file ----

void QMZ_MainFrame_ContentsWnd::LoadLibraryFile() {
  const std::string& path = m_sLibraryFile;
  bool damaged = false;
  // A file that does not exist is not damage: the manager stays empty and gets its first playlists
  // below.
  if (plat::GetFileAttributes(path) != plat::INVALID_FILE_ATTRIBUTES) {
    try {
      damaged = m_pManager->LoadFromFile(path.c_str()) != 1;
    } catch (const QMZ::Library::QMZ_FileException& e) {
      plat::LogF(plat::LogLevel::Error, "contents", "%s could not be read: %s", path.c_str(), e.what());
      damaged = true;
    }
  }
  if (damaged) {
    // What little was read must not replace the user's library at the next
    // save: the file is kept aside, and the pane starts from an empty one.
    const std::string aside = DamagedLibraryName(path, std::time(nullptr));
    if (auto moved = plat::MoveFile(path, aside, false); moved.ok()) {
      m_sDamagedPath = aside;
      plat::LogF(plat::LogLevel::Warn, "contents", "damaged library file kept as %s", aside.c_str());
    } else {
      // It stays where it is; saving over it is refused below.
      m_sDamagedPath = path;
      plat::LogF(plat::LogLevel::Error, "contents", "damaged library file %s could not be moved aside: %s",
                 path.c_str(), moved.error().message.c_str());
    }
    m_bLibraryKeptAside = true;
    // The old manager may be partly filled, so it is dropped. An existing library pane must get
    // the new pointer at once, as the old object is freed here; during OnCreate there is no pane
    // yet.
    m_pManager = std::make_unique<QMZ::Library::QMZ_Manager>(1);
    if (m_pLibraryWnd) m_pLibraryWnd->SetLibraryManager(m_pManager.get());
  }
  // Order matters: the system playlist must land at index 0, which the tree leaves out, and the
  // named one at index 1, which becomes the first node.
  if (m_pManager->m_PlaylistSet.Count() == 0) {
    m_pManager->InsertPlaylist(kSystemPlaylist);
    m_pManager->InsertPlaylist(ResString(1221).c_str());
  }
}

bool QMZ_MainFrame_ContentsWnd::SaveLibraryFile() {
  // The two paths are equal when LoadLibraryFile could not move the damaged file. After a
  // successful move m_sDamagedPath holds the new name, and saving to the usual path goes ahead.
  if (m_bLibraryKeptAside && m_sDamagedPath == m_sLibraryFile) {
    plat::LogF(plat::LogLevel::Error, "contents", "%s is damaged and could not be moved aside: not saved over it",
               m_sLibraryFile.c_str());
    return false;
  }
  try {
    if (m_pManager->SaveToFile(m_sLibraryFile.c_str()) == 1) return true;
    plat::LogF(plat::LogLevel::Error, "contents", "%s could not be created", m_sLibraryFile.c_str());
  } catch (const QMZ::Library::QMZ_FileException& e) {
    plat::LogF(plat::LogLevel::Error, "contents", "%s could not be written: %s", m_sLibraryFile.c_str(), e.what());
  }
  return false;
}

LRESULT QMZ_MainFrame_ContentsWnd::OnStartNotice(WPARAM, LPARAM) {
  if (m_sDamagedPath.empty()) return 0;
  char text[4096];
  // The resource text is the format, so it must hold one string placeholder for the path. Output
  // beyond 4095 characters is cut.
  std::snprintf(text, sizeof text, ResString(1295).c_str(), m_sDamagedPath.c_str());
  AskText(text, ResString(1238), 8001);
  return 0;
}

// ---- questions ----

UINT QMZ_MainFrame_ContentsWnd::AskText(const std::string& text, const std::string& caption, UINT type) {
  // A set m_Ask answers in place of the message box and receives the type unchanged, while the box
  // gets 0 for 8001.
  if (m_Ask) return m_Ask(text, caption, type);
  return QMZ::Controls::QMZ_MessageBox::Show(this, text.c_str(), caption.c_str(), type == 8001 ? 0 : type, 0);
}

UINT QMZ_MainFrame_ContentsWnd::Ask(UINT text_id, UINT caption_id, UINT type, const std::string& arg) {
  std::string text = ResString(text_id);
  // Without an argument the text is not formatted, so a percent sign in it stays as it is.
  if (!arg.empty()) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, text.c_str(), arg.c_str());
    text = buf;
  }
  return AskText(text, caption_id ? ResString(caption_id) : std::string(), type);
}

// ---- layout and paint ----

void QMZ_MainFrame_ContentsWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (cx == 0 && cy == 0) return;
  // x is the splitter's left edge, which leaves at least 250 pixels to its right. With cx 1000 the
  // limit is 750: a splitter at 300 stays there, the left pane spans 6 to 300 and the library pane
  // 306 to 996. A splitter at 800 fails the test against 744 and is moved back to 750.
  int x = cx - 250;
  if (m_Splitter.m_hWnd) {
    m_Splitter.SetRange(167, x, 0);
    CRect s;
    m_Splitter.GetWindowRect(&s);
    ScreenToClient(&s);
    if (s.left <= x - 6) x = s.left;
  }
  if (m_pLeftPane && m_pLeftPane->m_hWnd) {
    // Both layouts end 10 pixels above the bottom; edition 0 starts 20 pixels lower.
    if (m_nEdition == 0)
      m_pLeftPane->MoveWindow(6, 30, x - 6, cy - 40, TRUE);
    else
      m_pLeftPane->MoveWindow(6, 10, x - 6, cy - 20, TRUE);
  }
  if (m_pLibraryWnd && m_pLibraryWnd->m_hWnd) m_pLibraryWnd->MoveWindow(x + 6, 10, cx - 4 - (x + 6), cy - 20, TRUE);
  if (m_Splitter.m_hWnd) m_Splitter.MoveWindow(x, 5, 6, cy - 10, TRUE);
  Invalidate();
}

void QMZ_MainFrame_ContentsWnd::OnSplitterMoved(NMHDR* nm, LRESULT* result) {
  const int d = reinterpret_cast<QMZ_SPLITTER_NOTIFY*>(nm)->delta;
  // The library pane gets the negated delta, so a drag by 10 asks for 10 more on the left and 10
  // less on the right.
  if (m_pLeftPane) QMZ_SplitterCtrl::ResizeWidth(m_pLeftPane.get(), d, 1);
  if (m_pLibraryWnd) QMZ_SplitterCtrl::ResizeWidth(m_pLibraryWnd.get(), -d, 2);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  *result = 0;
}

// Reporting the background as erased avoids a second fill, since OnPaint covers the whole client
// area in white.
BOOL QMZ_MainFrame_ContentsWnd::OnEraseBkgnd(CDC*) { return TRUE; }
LRESULT QMZ_MainFrame_ContentsWnd::OnNcHitTest(CPoint) { return HTCLIENT; }

void QMZ_MainFrame_ContentsWnd::OnPaint() {
  CPaintDC dc(this);
  CRect c;
  GetClientRect(&c);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc.GetSafeHdc(), &c, white);
  DeleteObject(white);
  if (m_bFrameLoaded) DrawFrame(dc.GetSafeHdc(), c);
}

// Anchors choose the edges from which a piece is measured. In a pane 600 high, stretched piece
// 21105 runs from y 89 to 600 - 273 = 327, exactly where fixed piece 21106 begins, because anchor
// 2 places it at b - 273. Changing one table entry therefore opens a gap or an overlap at its
// neighbour.
void QMZ_MainFrame_ContentsWnd::DrawFrame(HDC dc, const CRect& c) {
  const int l = c.left, t = c.top, r = c.right, b = c.bottom;
  for (int i = 0; i < 12; ++i) {
    const FramePiece& p = kFrame[i];
    QMZ::Controls::QMZ_MemBm& bm = m_Frame[i];
    const int w = bm.GetWidth(), h = bm.GetHeight();
    if (!p.stretched) {
      int x = l + p.x, y = t + p.y;
      switch (p.anchor) {
        case 1: y = b - h; break;
        case 2: case 4: y = b - p.y; break;
        case 5: x = r - w; break;
        case 6: x = r - p.x; break;
        case 7: x = r - w; y = b - h; break;
        default: break;
      }
      bm.DrawTrans(dc, x, y, w, h, 0xFF00FF);
      continue;
    }
    CRect to;
    switch (p.anchor) {
      case 1: to = CRect(l + p.x, t + p.y, l + p.x + p.w, b - p.h); break;
      case 3: to = CRect(l + p.x, t + p.y, r - p.w, t + p.y + p.h); break;
      case 4: to = CRect(l + p.x, b - p.y, r - p.w, b - p.y + p.h); break;
      case 6: to = CRect(r - p.w, t + p.y, r, b - p.h); break;
      default: continue;
    }
    // In a small pane the margins cross: at height 300 the left edge would run from 89 to 27, so
    // it is not drawn.
    if (to.Width() > 0 && to.Height() > 0) bm.Draw(dc, to.left, to.top, to.Width(), to.Height(), SRCCOPY, COLORONCOLOR);
  }
}

// ---- the shown list ----

QMZ_ListCtrl& QMZ_MainFrame_ContentsWnd::GetListCtrl() const { return m_pLibraryWnd->GetListCtrl(); }

int QMZ_MainFrame_ContentsWnd::GetShownPlaylistIndex() const {
  if (!m_pLibraryWnd || !GetListCtrl().m_hWnd) return -1;
  return static_cast<int>(::GetWindowLongPtr(GetListCtrl().m_hWnd, GWLP_USERDATA));
}

// The sign test must precede the casts, as -1 would become a huge playlist number. The result
// points to an entry the manager owns and is null when the key does not resolve.
QMZ::Library::QMZ_LibraryItem* QMZ_MainFrame_ContentsWnd::EntryOfKey(int shown, UINT key) const {
  if (shown < 0) return nullptr;
  if (m_pManager->GetLibraryIndex(static_cast<unsigned>(shown), key) == QMZ_NONE) return nullptr;
  return &m_pManager->GetLibraryItem(static_cast<unsigned>(shown), key);
}

// Empties the list and fills it again. An index of -1 or beyond the set leaves it empty and stores
// -1, so later calls find no shown playlist. Entries that do not resolve get no row, and the list
// can then be shorter than the playlist.
void QMZ_MainFrame_ContentsWnd::ShowPlaylist(UINT index) {
  QMZ_ListCtrl& list = GetListCtrl();
  if (!list.m_hWnd) return;
  list.SendMessage(WM_SETREDRAW, FALSE);
  list.DeleteAllItem();
  if (index != static_cast<UINT>(-1) && index < m_pManager->m_PlaylistSet.Count()) {
    ::SetWindowLongPtr(list.m_hWnd, GWLP_USERDATA, static_cast<LONG_PTR>(index));
    const unsigned n = m_pManager->m_PlaylistSet[index].Count();
    for (unsigned p = 0; p < n; ++p) SetRow(static_cast<int>(p), index, p, 0);
    plat::LogF(plat::LogLevel::Info, "contents", "playlist %u shown: %u rows", index, n);
    for (int r = 0; r < list.GetRowCount(); ++r)
      plat::LogF(plat::LogLevel::Debug, "contents", "row title: %s", std::string(list.GetCellText(r, 2)).c_str());
  } else {
    ::SetWindowLongPtr(list.m_hWnd, GWLP_USERDATA, -1);
  }
  list.SendMessage(WM_SETREDRAW, TRUE);
  list.UpdateList(-1);
}

// With update 0 the row argument is ignored: a row keyed by position is added and taken to be the
// last one. Any other value rewrites the cells of the given row. An entry that does not resolve
// changes nothing.
void QMZ_MainFrame_ContentsWnd::SetRow(int row, UINT playlist, UINT position, int update) {
  QMZ_ListCtrl& list = GetListCtrl();
  if (m_pManager->GetLibraryIndex(playlist, position) == QMZ_NONE) return;
  QMZ::Library::QMZ_LibraryItem& e = m_pManager->GetLibraryItem(playlist, position);
  if (update == 0) {
    list.InsertField(position);
    row = list.GetRowCount() - 1;
  }
  const int type = QMZ::Media::QMZ_Media::GetFileType(e.m_sPath.c_str());
  int number = static_cast<int>(position) + 1;
  list.SetCell(row, 0, QMZ::Controls::CELLTYPE_CHECKBOXNUM, &number, 0);
  int kind = KindImageOfType(type, e.m_bMissing != 0);
  list.SetCell(row, 1, QMZ::Controls::CELLTYPE_DOUBLE_IMAGE, &kind, 0);
  // s can be a temporary, as the empty text for column 10 is, so the pointer passed on is good
  // only during the SetCell call.
  auto text = [&](int column, const std::string& s) {
    list.SetCell(row, column, QMZ::Controls::CELLTYPE_TEXT, const_cast<char*>(s.c_str()), 0);
  };
  text(2, RowTitle(e));
  text(3, e.m_sArtist);
  text(4, e.m_sAlbum);
  text(5, e.m_sGenre);
  text(6, DurationText(e.m_nDuration));
  // Whole thousands: 128000 shows as 128, and a rate of 0 leaves the cell blank.
  const std::string rate = e.m_nBitRate ? std::to_string(e.m_nBitRate / 1000) : std::string();
  const std::string name = FileNameOf(e.m_sPath);
  // Columns 0 to 6 are common. Edition 0 puts the lyrics mark in column 7, which moves rate and
  // name one column to the right.
  if (m_nEdition == 0) {
    int lyrics = e.m_bLyrics ? 1 : -1;
    list.SetCell(row, 7, QMZ::Controls::CELLTYPE_IMAGE, &lyrics, 0);
    text(8, rate);
    text(9, name);
    text(10, (type == 19 || type == 20) ? e.m_sResolution : std::string());
    text(11, e.m_sComment);
  } else {
    text(7, rate);
    text(8, name);
  }
  // The now-playing check.
  if (m_pHost && static_cast<int>(playlist) == m_nPlayingPlaylist) {
    QMZ::Media::QMZ_Media* cur = m_pHost->GetPlayingMedia();
    if (cur) {
      // The playing position sits in the upper 16 bits of the ID: 0x00050001 gives 5. While
      // m_RemainingKeys is filled that number is out of date, and PlayingRowAfterDelete works out
      // the position from the keys.
      const int playing_key = m_RemainingKeys.empty() ? static_cast<int>(cur->get_ID() >> 16)
                                                      : PlayingRowAfterDelete(m_RemainingKeys);
      // The path must match as well, so another file that now holds the same position is not
      // marked as playing.
      if (playing_key == static_cast<int>(position) && cur->get_FilePath() == e.m_sPath)
        list.SetCellImageStatus(row, 1, QMZ::Controls::STATUS_IMAGE_CURPLAY);
    }
  }
}

// A key of -1 rewrites every row, taking the key from the row itself, since a row's number need
// not equal its key. Another key is rewritten only if it resolves and has a row.
void QMZ_MainFrame_ContentsWnd::RefreshRow(int key) {
  const int s = GetShownPlaylistIndex();
  if (s < 0) return;
  QMZ_ListCtrl& list = GetListCtrl();
  if (key == -1) {
    const int rows = list.GetRowCount();
    for (int r = 0; r < rows; ++r) SetRow(r, static_cast<UINT>(s), list.GetFieldKey(r), 1);
  } else if (EntryOfKey(s, static_cast<UINT>(key))) {
    const int r = list.FindRowFromFieldKey(static_cast<UINT>(key));
    if (r >= 0) SetRow(r, static_cast<UINT>(s), static_cast<UINT>(key), 1);
  }
  list.UpdateList(-1);
}

int QMZ_MainFrame_ContentsWnd::UpdateTotals() {
  // Cleared first, so that with no playlist shown the footer reads zero and not the previous
  // list's totals. A row whose key does not resolve still counts as an item but adds no bytes.
  m_nItemCount = 0;
  m_nTotalBytes = 0;
  m_sTotals = FooterSizeText(0);
  const int s = GetShownPlaylistIndex();
  if (s < 0) return 0;
  QMZ_ListCtrl& list = GetListCtrl();
  m_nItemCount = list.GetRowCount();
  for (int r = 0; r < m_nItemCount; ++r)
    if (auto* e = EntryOfKey(s, list.GetFieldKey(r))) m_nTotalBytes += e->m_nFileSize;
  m_sTotals = FooterSizeText(m_nTotalBytes);
  return m_nItemCount;
}

// Returns all bits set when no playlist is shown, which callers must tell apart from a size, and 0
// while the number of rows differs from that of the playlist.
std::uint64_t QMZ_MainFrame_ContentsWnd::GetSelectedSize() const {
  const int s = GetShownPlaylistIndex();
  if (s < 0) return ~std::uint64_t{0};
  QMZ_ListCtrl& list = GetListCtrl();
  if (static_cast<unsigned>(list.GetRowCount()) != m_pManager->m_PlaylistSet[static_cast<unsigned>(s)].Count())
    return 0;
  std::uint64_t sum = 0;
  for (int r = 0; r < list.GetRowCount(); ++r)
    if (list.GetItemSelected(static_cast<UINT>(r)))
      if (auto* e = EntryOfKey(s, list.GetFieldKey(r))) sum += e->m_nFileSize;
  return sum;
}

std::vector<UINT> QMZ_MainFrame_ContentsWnd::GetSelectedKeys() const {
  std::vector<UINT> keys;
  if (GetShownPlaylistIndex() < 0) return keys;
  QMZ_ListCtrl& list = GetListCtrl();
  for (int r = 0; r < list.GetRowCount(); ++r)
    if (list.GetItemSelected(static_cast<UINT>(r))) keys.push_back(list.GetFieldKey(r));
  return keys;
}

int QMZ_MainFrame_ContentsWnd::GetSelectedRowKey() const {
  const std::vector<UINT> keys = GetSelectedKeys();
  if (keys.empty() || !EntryOfKey(GetShownPlaylistIndex(), keys.front())) return -1;
  return static_cast<int>(keys.front());
}

// Appends to out without clearing it. The result counts the selected rows, so it can exceed the
// number of paths added when a key does not resolve.
int QMZ_MainFrame_ContentsWnd::GetSelectedFiles(std::vector<std::string>& out) const {
  const int s = GetShownPlaylistIndex();
  const std::vector<UINT> keys = GetSelectedKeys();
  for (UINT k : keys)
    if (auto* e = EntryOfKey(s, k)) out.push_back(e->m_sPath);
  return static_cast<int>(keys.size());
}

// Works on the playlist selected in the tree, which need not be the one shown in the list, and
// takes all its entries whatever rows are selected.
void QMZ_MainFrame_ContentsWnd::GetSelectedPlaylistFiles(std::vector<std::string>& out) const {
  const UINT p = GetPlaylistIndexOfNode(nullptr);
  if (p == static_cast<UINT>(-1) || p >= m_pManager->m_PlaylistSet.Count()) return;
  const unsigned n = m_pManager->m_PlaylistSet[p].Count();
  for (unsigned i = 0; i < n; ++i)
    if (m_pManager->GetLibraryIndex(p, i) != QMZ_NONE) out.push_back(m_pManager->GetLibraryItem(p, i).m_sPath);
}

void QMZ_MainFrame_ContentsWnd::RedrawFooter() {
  if (m_pLibraryWnd && m_pLibraryWnd->GetFooter().m_hWnd) m_pLibraryWnd->GetFooter().Invalidate(FALSE);
}

int QMZ_MainFrame_ContentsWnd::GetListRowCount() { return GetListCtrl().GetRowCount(); }

std::string QMZ_MainFrame_ContentsWnd::GetListText(int row, int column) {
  QMZ_ListCtrl& list = GetListCtrl();
  if (row < 0 || row >= list.GetRowCount() || column < 0 || column >= list.GetColumnItemCount()) return {};
  return std::string(list.GetCellText(row, column));
}

// On false, title and artist keep what the caller put in them.
bool QMZ_MainFrame_ContentsWnd::GetSelectedSongTexts(std::string& title, std::string& artist) {
  const std::vector<UINT> keys = GetSelectedKeys();
  if (keys.empty()) return false;
  auto* e = EntryOfKey(GetShownPlaylistIndex(), keys.front());
  if (!e) return false;
  title = e->m_sTitle;
  artist = e->m_sArtist;
  return true;
}

std::string QMZ_MainFrame_ContentsWnd::GetListCaption() const {
  const int s = GetShownPlaylistIndex();
  if (s == 0 && m_pLeftPane && m_pLeftPane->GetFolderPanel()) {
    QMZ_TREEDLG* folders = m_pLeftPane->GetFolderPanel();
    return ResString(1288) + " > " + folders->GetFolderNodeCaption(folders->GetSelectedNode());
  }
  if (s > 0 && static_cast<unsigned>(s) < m_pManager->m_PlaylistSet.Count())
    return ResString(1217) + " > " + m_pManager->m_PlaylistSet[static_cast<unsigned>(s)].m_sName;
  return {};
}

}  // namespace QMZ::Main
