/*
 * Keeps a table of supported players in memory and answers look-ups on it by USB ids, by label
 * text or by row number. The constant rows are copied into a heap vector when a look-up first
 * needs them, and every look-up goes through Rows(), so no explicit Open is needed. The searches
 * return a row number that fits GetItem, or -1 for no match. Close frees the vector, and the next
 * look-up builds it again.
 */
#include <stdexcept>
#include <vector>

#include "QMZ_Device/QMZ_DeviceInfo.h"
#include "plat/text.h"

namespace QMZ::Device {

namespace {

// Returns a reference to the pointer itself, so that Open and Close can replace it for all users.
std::vector<stSupportDevice>*& Table() {
  static std::vector<stSupportDevice>* table = nullptr;  // built on first use, freed by Close
  return table;
}

struct Row {
  int bitmap;
  const char* name;
  const char* display;
  DWORD product;
  // A bit value, tested with & against the caller's mask. The same model may appear once per kind,
  // and the mask then decides which row is found.
  DWORD kind;
  DWORD caps;
  const char* folder;
  int device_no;
  // One-based, with 0 for no video. GetVideoIdx returns it less one.
  int video;
};

// Every row has the vendor id 0x2F47.
constexpr DWORD kVendor = 0x2F47;
// Row 0 is the placeholder for an unknown player and must stay first, because the searches start
// at row 1. Order also matters further down, as the first matching row wins.
const Row kRows[] = {
    {21708, "<Unknown>", "<Unknown>", 0x5000, 1, 15, "", 0, 0},
    {21701, "RP-13", "RP-13", 0x500D, 1, 15, "", 0, 0},
    {21709, "RP-12", "RP-12", 0x5A0D, 1, 15, "", 0, 0},
    {21711, "RP-11", "RP-11", 0x5010, 1, 15, "", 0, 0},
    {21718, "RP-150", "RP-150", 0x5012, 1, 15, "", 0, 0},
    {21702, "RP-14", "RP-14", 0x5014, 1, 15, "", 0, 0},
    {21721, "RP-K1", "RP-K1", 0x502A, 1, 15, "", 0, 0},
    {21720, "RP-M1", "RP-M1", 0x502B, 1, 15, "", 0, 0},
    {21706, "RP-G5", "RP-G5", 0x501B, 1, 15, "", 0, 0},
    {21705, "RP-QA5", "RP-QA5", 0x5021, 1, 15, "", 0, 0},
    {21707, "RP-G6", "RP-G6", 0x5025, 1, 15, "", 0, 0},
    {21707, "RP-NV6", "RP-NV6", 0x5026, 1, 15, "", 0, 0},
    {21710, "RP-G7", "RP-G7", 0x5027, 64, 15, "", 0, 0},
    {21710, "RP-G7B", "RP-G7B", 0x503D, 64, 79, "", 181, 1},
    {21719, "RP-G8", "RP-G8", 0x5031, 64, 111, "PLAYLIST", 155, 2},
    {21716, "RP-Z3", "RP-Z3(L)", 0x5028, 64, 15, "", 0, 0},
    {21722, "RP-L1", "RP-L1", 0x5029, 64, 111, "PLAYLIST", 155, 3},
    {21723, "RP-H1", "RP-H1", 0x503B, 1, 15, "", 0, 0},
    {21713, "RH-510", "RH-510", 0x5022, 16, 47, "SYSTEM\\PLAYLIST", 0, 0},
    {21712, "RH-410", "RH-410", 0x5023, 16, 47, "SYSTEM\\PLAYLIST", 0, 0},
    {21714, "RH-515", "RH-515", 0x5024, 16, 47, "SYSTEM\\PLAYLIST", 0, 0},
    {21715, "RH-B7", "RH-B7", 0x5032, 1, 111, "MUSIC\\PLAYLIST", 156, 4},
    {21717, "RH-B5", "RH-B5", 0x5034, 1, 111, "MUSIC\\PLAYLIST", 180, 5},
    {21715, "RH-B7", "RH-B7[MTP] (지원예정)", 0x5037, 32, 111, "MUSIC\\PLAYLIST", 156, 4},
    {21717, "RH-B5", "RH-B5[MTP] (지원예정)", 0x5039, 32, 111, "MUSIC\\PLAYLIST", 180, 5},
};

std::vector<stSupportDevice>& Rows() {
  if (!Table()) QMZ_DeviceInfo::Open();
  return *Table();
}

std::string Trim(std::string s) {
  const char* ws = " \t\r\n\v\f";
  const size_t b = s.find_first_not_of(ws);
  // Text of nothing but white space ends here; substr would throw on a start of npos.
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// The two passes of a label look-up over the chosen field of each row.
int FindByText(const std::string& text, DWORD kindMask, bool display) {
  // Exact matches over the whole table come before partial ones. The label "RP-G7B" contains
  // "RP-G7", which stands earlier at row 12, so a single mixed pass would return 12 instead of the
  // right row 13.
  auto& rows = Rows();
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::string& field = display ? rows[i].strDisplayName : rows[i].strName;
    if ((rows[i].dwKind & kindMask) && plat::EqualsNoCaseAscii(field, text)) return static_cast<int>(i);
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::string& field = display ? rows[i].strDisplayName : rows[i].strName;
    // This comparison is case-sensitive, and the callers have put the label in upper case. A table
    // name with small ASCII letters could therefore match in the first pass only. An empty field
    // is skipped because it would be found in any text.
    if ((rows[i].dwKind & kindMask) && !field.empty() && text.find(field) != std::string::npos)
      return static_cast<int>(i);
  }
  return -1;
}

// The text before " (", or all of it.
std::string CutAtParen(const std::string& s) {
  const size_t p = s.find(" (");
  return p == std::string::npos ? s : s.substr(0, p);
}

}  // namespace

// Calling it again refills the same vector, which ends references obtained from GetItem and
// discards changes made through them.
int QMZ_DeviceInfo::Open(const char* /*fileName: not read*/) {
  if (!Table()) Table() = new std::vector<stSupportDevice>();
  auto& rows = *Table();
  rows.clear();
  for (const Row& r : kRows) {
    stSupportDevice d;
    d.nBitmapID = r.bitmap;
    d.strName = r.name;
    d.strDisplayName = r.display;
    d.strPlaylistFolder = r.folder;
    d.dwVendorID = kVendor;
    d.dwProductID = r.product;
    d.dwKind = r.kind;
    d.dwCaps = r.caps;
    d.nDeviceNo = r.device_no;
    d.nVideoIdx = r.video;
    rows.push_back(std::move(d));
  }
  if (rows.empty()) {
    stSupportDevice d;
    d.nBitmapID = 21708;
    d.strName = d.strDisplayName = "<Unknown>";
    d.dwVendorID = kVendor;
    d.dwProductID = 0x5000;
    rows.push_back(std::move(d));
  }
  return 1;
}

int QMZ_DeviceInfo::GetCount() { return static_cast<int>(Rows().size()); }

// Out-of-range numbers are clamped rather than refused. The -1 of a failed search thus yields row
// 0, the unknown player, and a number past the end yields the last row.
stSupportDevice& QMZ_DeviceInfo::GetItem(int index) {
  auto& rows = Rows();
  if (rows.empty()) throw std::out_of_range("invalid vector<T> subscript");
  if (index < 0) index = 0;
  if (index >= static_cast<int>(rows.size())) index = static_cast<int>(rows.size()) - 1;
  return rows[static_cast<size_t>(index)];
}

// References from GetItem end here. A second call does no harm, since deleting a null pointer does
// nothing.
void QMZ_DeviceInfo::Close() {
  delete Table();
  Table() = nullptr;
}

// Compares whole names with exact case. A null or unlisted model gets the OTHER type.
QMZMS_MULTIMEDIA_MEMORYTYPE QMZ_DeviceInfo::GetDeviceMemoryType(const char* model) {
  const std::string m = model ? model : "";
  if (m == "RH-B5" || m == "RH-B7") return QMZMS_MULTIMEDIA_MEMORYTYPE_RHB;
  if (m == "RP-G8" || m == "RP-G8/L1" || m == "RP-L1" || m == "RP-G7B") return QMZMS_MULTIMEDIA_MEMORYTYPE_RPG8;
  return QMZMS_MULTIMEDIA_MEMORYTYPE_OTHER;
}

// Unlike GetItem, this throws on a row number outside the table, so the -1 of a failed search must
// be sorted out first.
BOOL QMZ_DeviceInfo::IsVideoSupported(int row) {
  auto& rows = Rows();
  if (row < 0 || row >= static_cast<int>(rows.size())) throw std::out_of_range("invalid vector<T> subscript");
  return rows[static_cast<size_t>(row)].nVideoIdx != 0;
}

// Both sides are cut at " (", so "RH-B7[MTP]" finds its row without the Korean suffix and gives 4
// - 1 = 3. "RP-Z3(L)" has no space before the parenthesis and stays whole. A known model without
// video gives 0 - 1 = -1, the same as an unknown one.
int QMZ_DeviceInfo::GetVideoIdx(const char* model) {
  if (!model || !*model) return -1;
  const std::string want = CutAtParen(model);
  for (const auto& r : Rows())
    if (CutAtParen(r.strDisplayName) == want) return r.nVideoIdx - 1;
  return -1;
}

// Needs the full display name, suffix included. The result 0 stands both for an unknown model and
// for a row without a number.
int QMZ_DeviceInfo::GetKorvelDeviceNo(const char* model) {
  if (!model || !*model) return 0;
  int no = 0;
  for (const auto& r : Rows())
    if (r.strDisplayName == model) no = r.nDeviceNo;
  return no;
}

// One shared bit between the row's kind and the mask is enough, so a mask of 0 finds nothing. For
// product 0x5032 the mask must contain 1.
int FindSupportDeviceIndex(DWORD vendorId, DWORD productId, DWORD kindMask) {
  auto& rows = Rows();
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].dwVendorID == vendorId && rows[i].dwProductID == productId && (rows[i].dwKind & kindMask))
      return static_cast<int>(i);
  return -1;
}

int FindSupportDeviceIndexFromStorageLabel(const char* label, DWORD kindMask) {
  std::string text = plat::ToUpperAscii(label ? label : "");
  // The search restarts from the front after each cut, so a "QUIL" formed by joining the remains
  // is removed too. Trimming has to follow, because "QUIL RP-G5" leaves a leading space.
  for (size_t p; (p = text.find("QUIL")) != std::string::npos;) text.erase(p, 4);
  return FindByText(Trim(text), kindMask, false);
}

int FindSupportDeviceIndexFromDisplayLabel(const char* label, DWORD kindMask) {
  return FindByText(plat::ToUpperAscii(Trim(label ? label : "")), kindMask, true);
}

}  // namespace QMZ::Device
