// The namespace: what lists name, their children and attributes, the folder
// objects and the path calls.
#include "namespace.h"
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include "places.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "plat/path.h"
#include "plat/text.h"

namespace plat::shell {
namespace {

// Gives id lists their meaning: it turns ids into places with a path and a name, lists what lies
// below a place, and maps a path back to ids. Resolve, Children and IdsOfPath are the core. A
// Folder keeps the ids from the desktop down to itself, appends a child's ids and resolves the
// whole on each call, so it follows the present state of the disk; Enum hands out children
// gathered beforehand. Both objects start with one reference, owned by the caller, and delete
// themselves at zero.
constexpr DWORD kErrorDirectory = 267;  // the name is not a folder's

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool HasSubfolders(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // ".", ".." and hidden entries
    // d_type answers without a stat in the common case; links and file systems that give no type
    // need IsDir.
    if (e->d_type == DT_DIR || ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && IsDir(Join(path, e->d_name)))) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Two sets share the numbers, since 'H', 'U' and 'C' are siblings on the desktop and 'R', 'V' and
// 'D' under Computer. Folder entries sort after both.
int Rank(char kind) {
  switch (kind) {
    case 'H': return 0;
    case 'U': return 1;
    case 'C': return 2;
    case 'R': return 0;
    case 'V': return 1;
    case 'D': return 2;
    default: return 3;
  }
}

// Payloads of 'U' and 'V' are full paths, of which the last part is shown; an entry's payload is
// its name already.
std::string ShownName(const Id& id) {
  switch (id.kind) {
    case 'U':
    case 'V': return FileName(id.payload);
    default: return id.payload;
  }
}

HRESULT Entries(const std::string& path, DWORD flags, std::vector<Id>* out) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return HResultFromErrno(errno);
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN)) continue;
    std::string full = Join(path, name);
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link
    bool dir_entry = S_ISDIR(st.st_mode);
    // stat has followed links, so a link to a folder needs SHCONTF_FOLDERS. Sockets, devices and
    // the like fit neither flag and are left out.
    if (dir_entry ? !(flags & SHCONTF_FOLDERS) : !(S_ISREG(st.st_mode) && (flags & SHCONTF_NONFOLDERS))) continue;
    out->push_back(Id{'F', name});
  }
  ::closedir(dir);
  return S_OK;
}

}  // namespace

// Walks the ids from the desktop down, with "it" holding the place reached so far and each id
// checked against its parent: 'C', 'V' "/media/x", 'F' "a" ends at "/media/x/a". out is written
// only on success, and no ids at all give the desktop.
bool Resolve(const std::vector<Id>& ids, Item* out) {
  Item it;
  it.place = Place::Desktop;
  it.path = DesktopPath();
  it.name = "Desktop";
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const Id& id = ids[k];
    bool first = k == 0, under_computer = k == 1 && ids[0].kind == 'C';
    switch (id.kind) {
      case 'H':
      case 'U':
        if (!first || id.payload.empty() || id.payload[0] != '/') return false;
        it.place = id.kind == 'H' ? Place::Home : Place::User;
        it.path = Normalize(id.payload);
        it.name = id.kind == 'H' ? "Home" : FileName(it.path);
        break;
      case 'C':
        if (!first) return false;
        it = Item{Place::Computer, "", "Computer", 0, true};
        break;
      case 'R':
        if (!under_computer) return false;
        it = Item{Place::Root, "/", "File System", 0, true};
        break;
      case 'V':
        if (!under_computer || id.payload.empty() || id.payload[0] != '/') return false;
        it = Item{Place::Volume, Normalize(id.payload), FileName(Normalize(id.payload)), 0, true};
        break;
      case 'D': {
        if (!under_computer || id.payload.size() != 1) return false;
        CdPlace cd;
        // The drive is looked up at each call, so the place takes the mount and label found now;
        // the mount is empty without a disc.
        if (!CdDriveOf(id.payload[0], &cd)) return false;
        it = Item{Place::Cd, cd.mount, cd.label, cd.letter, true};
        break;
      }
      case 'F': {
        // The payload must be a single name, so an id cannot step to another folder by ".." or a
        // slash. A place with an empty path, such as Computer or a drive with no disc, has no
        // entries below it.
        if (it.path.empty() || !it.folder || id.payload.empty() || id.payload == "." || id.payload == ".." ||
            id.payload.find('/') != std::string::npos || id.payload.find('\0') != std::string::npos)
          return false;
        std::string p = Join(it.path, id.payload);
        // The entry itself need not exist: a missing one resolves as a non-folder, and callers
        // that care look at the disk themselves.
        it = Item{Place::Entry, p, id.payload, 0, IsDir(p)};
        break;
      }
      default: return false;
    }
  }
  *out = it;
  return true;
}

ULONG Attributes(const Item& item, ULONG asked) {
  if (asked == 0) asked = ~0u;
  ULONG a = 0;
  switch (item.place) {
    case Place::Desktop:
    case Place::Computer: a = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER; break;
    case Place::Home:
    case Place::User:
    case Place::Root:
    case Place::Volume:
      a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
      if (item.place == Place::Volume) a |= SFGAO_REMOVABLE;
      // This needs a directory scan, so it is done only when the bit is asked for; the link and
      // write checks below follow the same rule.
      if ((asked & SFGAO_HASSUBFOLDER) && HasSubfolders(item.path)) a |= SFGAO_HASSUBFOLDER;
      break;
    case Place::Cd:
      a = SFGAO_FOLDER | SFGAO_REMOVABLE;
      if (!item.path.empty()) {
        a |= SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
        if ((asked & SFGAO_HASSUBFOLDER) && HasSubfolders(item.path)) a |= SFGAO_HASSUBFOLDER;
      }
      break;
    case Place::Entry:
      a = SFGAO_FILESYSTEM | SFGAO_CANRENAME | SFGAO_CANDELETE;
      if (item.folder) {
        a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
        if ((asked & SFGAO_HASSUBFOLDER) && HasSubfolders(item.path)) a |= SFGAO_HASSUBFOLDER;
      }
      if ((asked & SFGAO_LINK) && IsLink(item.path)) a |= SFGAO_LINK;
      if (!item.name.empty() && item.name[0] == '.') a |= SFGAO_HIDDEN;
      if ((asked & SFGAO_READONLY) && ::access(item.path.c_str(), W_OK) != 0) a |= SFGAO_READONLY;
      break;
  }
  return a & asked;
}

HRESULT Children(const Item& item, DWORD flags, std::vector<Id>* out) {
  out->clear();
  if (!item.folder) return E_INVALIDARG;
  switch (item.place) {
    case Place::Desktop: {
      std::string home = HomePath();
      // When the home folder serves as the desktop folder, its contents already show here and it
      // gets no id of its own.
      if (item.path != home) out->push_back(Id{'H', home});
      for (const UserPlace& u : UserPlaces()) out->push_back(Id{'U', u.path});
      out->push_back(Id{'C', ""});
      std::vector<Id> entries;
      HRESULT hr = Entries(item.path, flags, &entries);
      // A user folder inside the desktop folder (the home folder when there
      // is no desktop folder) shows once, as the place.
      for (Id& e : entries) {
        std::string p = Join(item.path, e.payload);
        bool place = p == home;
        for (const UserPlace& u : UserPlaces()) place = place || u.path == p;
        if (!place) out->push_back(std::move(e));
      }
      return hr;
    }
    case Place::Computer:
      out->push_back(Id{'R', "/"});
      for (const Volume& v : Volumes()) out->push_back(Id{'V', v.mount});
      for (const CdPlace& c : CdDrives()) out->push_back(Id{'D', std::string(1, c.letter)});
      return S_OK;
    case Place::Cd:
      if (item.path.empty()) return S_OK;  // no disc: no children, not an error
      return Entries(item.path, flags, out);
    default: return Entries(item.path, flags, out);
  }
}

int CompareSiblings(const Id& a, const Id& b) {
  int ra = Rank(a.kind), rb = Rank(b.kind);
  if (ra != rb) return ra < rb ? -1 : 1;
  // Names compare without case, and the raw payload settles ties, so "a" and "A" keep a fixed
  // order and 0 is left for equal payloads.
  int c = CompareNoCase(ShownName(a), ShownName(b));
  if (c == 0) c = a.payload.compare(b.payload);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Finds the route by which the tree shows a path, trying the desktop, CD mounts, volumes, user
// folders, home and last the file system root. The first match wins, so a volume mounted inside
// home goes by Computer. The path has to be absolute and exist; on failure out is empty.
bool IdsOfPath(std::string_view raw, std::vector<Id>* out) {
  out->clear();
  if (raw.empty() || raw[0] != '/') return false;
  std::string path = Normalize(raw);
  if (GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return false;
  // Adds the head id if wanted, then one 'F' per part below base: base "/media/x" and path
  // "/media/x/a/b" give 'F' "a", 'F' "b".
  auto below = [&](const std::string& base, char kind, std::string payload, bool with_head) {
    if (with_head) out->push_back(Id{kind, std::move(payload)});
    std::string rest = path.size() > base.size() ? path.substr(base == "/" ? 1 : base.size() + 1) : std::string();
    std::size_t start = 0;
    while (start < rest.size()) {
      std::size_t slash = rest.find('/', start);
      std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!part.empty()) out->push_back(Id{'F', part});
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  };
  std::string desk = DesktopPath(), home = HomePath();
  // If the desktop folder is home, paths inside it pass on, so mounts and user folders there are
  // still found under their own places.
  if (path == desk || (IsInsideFolder(desk, path) && desk != home)) {
    below(desk, 0, "", false);
    return true;
  }
  for (const CdPlace& c : CdDrives())
    if (!c.mount.empty() && IsInsideFolder(c.mount, path)) {
      out->push_back(Id{'C', ""});
      below(c.mount, 'D', std::string(1, c.letter), true);
      return true;
    }
  for (const Volume& v : Volumes())
    if (IsInsideFolder(v.mount, path)) {
      out->push_back(Id{'C', ""});
      below(v.mount, 'V', v.mount, true);
      return true;
    }
  // A user folder is reached from the desktop directly, as it shows there.
  for (const UserPlace& u : UserPlaces())
    if (IsInsideFolder(u.path, path)) {
      below(u.path, 'U', u.path, true);
      return true;
    }
  if (IsInsideFolder(home, path)) {
    // Children offers no 'H' when home is the desktop folder, so the entries start straight from
    // the desktop.
    if (desk == home) {
      below(home, 0, "", false);
    } else {
      below(home, 'H', home, true);
    }
    return true;
  }
  out->push_back(Id{'C', ""});
  below("/", 'R', "/", true);
  return true;
}

Icon IconOfFileName(std::string_view name) {
  std::string ext = ToLowerAscii(Extension(name));
  for (const char* a : {"mp3", "ogg", "wma", "wav", "asf", "cda", "m3u", "pls", "flac", "m4a"})
    if (ext == a) return Icon::Audio;
  for (const char* v : {"avi", "mpg", "mpeg", "wmv", "mp4", "qvx", "mov", "mkv", "rm", "rmvb", "3gp"})
    if (ext == v) return Icon::Video;
  for (const char* p : {"jpg", "jpeg", "bmp", "gif", "png", "tif", "tiff"})
    if (ext == p) return Icon::Picture;
  return Icon::File;
}

Icon IconOf(const Item& item, bool open) {
  switch (item.place) {
    case Place::Desktop: return Icon::Desktop;
    case Place::Home: return Icon::Home;
    case Place::Computer: return Icon::Computer;
    case Place::Root: return Icon::Drive;
    case Place::Volume: return Icon::Removable;
    case Place::Cd: return Icon::Cd;
    case Place::User:
    case Place::Entry:
      if (!item.folder) return IconOfFileName(item.name);
      return open ? Icon::FolderOpen : Icon::Folder;
  }
  return Icon::Folder;
}

namespace {

void CopyName(const std::string& text, STRRET* out) {
  out->uType = STRRET_CSTR;
  // Keeps one byte for the terminator and then backs off to the start of a UTF-8 character, as a
  // cut name must not end in half of one.
  std::size_t n = std::min(text.size(), sizeof out->cStr - 1);
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out->cStr, text.data(), n);
  out->cStr[n] = 0;
}

// The order goes in the low 16 bits and leaves the rest zero, so it still counts as success: -1
// becomes 0xFFFF, which the caller reads back as a short.
HRESULT ToCode(int c) { return static_cast<HRESULT>(static_cast<USHORT>(static_cast<short>(c))); }

// Works on a fixed set of ids taken at creation, so changes on disk during the enumeration do not
// show.
class Enum final : public IEnumIDList {
 public:
  explicit Enum(std::vector<Id> ids) : ids_(std::move(ids)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT Next(ULONG count, LPITEMIDLIST* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    // Each list is newly made and passes to the caller. Running out early returns S_FALSE: with 2
    // ids left and count 5, fetched is 2.
    ULONG n = 0;
    while (n < count && at_ < ids_.size()) out[n++] = Encode({ids_[at_++]});
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    at_ = std::min(ids_.size(), at_ + count);
    return at_ < ids_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }

 private:
  std::vector<Id> ids_;
  std::size_t at_ = 0;
  std::atomic<ULONG> refs_{1};
};

class Folder final : public IShellFolder {
 public:
  explicit Folder(std::vector<Id> ids) : ids_(std::move(ids)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }

  HRESULT BindToObject(LPCITEMIDLIST child, void*, IShellFolder** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::vector<Id> rel;
    if (!Decode(child, &rel) || rel.empty()) return E_INVALIDARG;
    std::vector<Id> all = ids_;
    all.insert(all.end(), rel.begin(), rel.end());
    Item item;
    if (!Resolve(all, &item)) return E_INVALIDARG;
    if (!item.folder) return HRESULT_FROM_WIN32(kErrorDirectory);
    // Places such as a volume resolve as folders without a look at the disk, so the path is tested
    // here.
    if (!item.path.empty() && !IsDir(item.path)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    *out = new Folder(std::move(all));
    return S_OK;
  }

  HRESULT EnumObjects(HWND, DWORD flags, IEnumIDList** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Item item;
    if (!Resolve(ids_, &item)) return E_FAIL;
    std::vector<Id> kids;
    HRESULT hr = Children(item, flags, &kids);
    if (FAILED(hr)) return hr;
    *out = new Enum(std::move(kids));
    return S_OK;
  }

  HRESULT CompareIDs(LPARAM, LPCITEMIDLIST a, LPCITEMIDLIST b) override {
    std::vector<Id> ia, ib;
    if (!Decode(a, &ia) || !Decode(b, &ib)) return E_INVALIDARG;
    // Compares level by level from the top; when one list runs out with all levels equal, the
    // shorter sorts first.
    for (std::size_t k = 0; k < ia.size() && k < ib.size(); ++k)
      if (int c = CompareSiblings(ia[k], ib[k])) return ToCode(c);
    return ToCode(ia.size() < ib.size() ? -1 : ia.size() > ib.size() ? 1 : 0);
  }

  HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* children, ULONG* in_out) override {
    if (!in_out) return E_POINTER;
    // Starts from all bits and keeps those that each child has: with one folder and one file,
    // SFGAO_FOLDER drops out. No children give 0, and a bad child fails the call with in_out
    // unchanged.
    ULONG asked = *in_out, all = ~0u;
    for (UINT k = 0; k < count; ++k) {
      Item item;
      if (!ResolveChild(children ? children[k] : nullptr, &item)) return E_INVALIDARG;
      all &= Attributes(item, asked);
    }
    *in_out = count ? all & (asked ? asked : ~0u) : 0;
    return S_OK;
  }

  HRESULT GetDisplayNameOf(LPCITEMIDLIST child, DWORD flags, STRRET* name) override {
    if (!name) return E_POINTER;
    Item item;
    if (!ResolveChild(child, &item)) return E_INVALIDARG;
    // The full path is given only for parsing outside the folder's own context; a place with no
    // path, such as Computer, falls back to its name.
    bool parsing = (flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER) && !item.path.empty();
    CopyName(parsing ? item.path : item.name, name);
    return S_OK;
  }

  HRESULT ParseDisplayName(HWND, void*, LPCSTR name, ULONG* eaten, LPITEMIDLIST* out, ULONG* attributes) override {
    if (!name || !out) return E_INVALIDARG;
    *out = nullptr;
    std::string text = name;
    Item self;
    if (!Resolve(ids_, &self)) return E_FAIL;
    std::vector<Id> rel;
    if (!text.empty() && text[0] == '/') {
      std::vector<Id> abs;
      if (!IdsOfPath(text, &abs)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      // An absolute path is usable if its ids start with this folder's own; what follows them is
      // the relative list.
      bool prefixed = abs.size() >= ids_.size() && std::equal(ids_.begin(), ids_.end(), abs.begin());
      if (prefixed) {
        rel.assign(abs.begin() + static_cast<std::ptrdiff_t>(ids_.size()), abs.end());
      } else if (!self.path.empty() && IsInsideFolder(self.path, text)) {
        // The folder was reached by another route than the one IdsOfPath prefers, say home by way
        // of the file system root. The path is cut down to the part below this folder and parsed
        // as relative.
        text = Normalize(text).substr(self.path == "/" ? 1 : self.path.size() + 1);
      } else {
        return E_INVALIDARG;
      }
    }
    if (rel.empty() && !text.empty() && text[0] != '/') {
      if (self.path.empty()) return E_INVALIDARG;
      std::size_t start = 0;
      while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Ids can only go down, so ".." is refused; "." and empty parts are dropped, and "a//b"
        // gives 'F' "a", 'F' "b".
        if (part == "..") return E_INVALIDARG;
        if (!part.empty() && part != ".") rel.push_back(Id{'F', part});
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
    }
    std::vector<Id> all = ids_;
    all.insert(all.end(), rel.begin(), rel.end());
    Item item;
    if (!Resolve(all, &item)) return E_INVALIDARG;
    // Resolve accepts entries that do not exist, so existence is checked here; places without a
    // path are exempt.
    if (!item.path.empty() && GetFileAttributes(item.path) == INVALID_FILE_ATTRIBUTES)
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *out = Encode(rel);
    if (!*out) return E_INVALIDARG;
    if (eaten) *eaten = static_cast<ULONG>(std::strlen(name));
    if (attributes) *attributes = Attributes(item, *attributes);
    return S_OK;
  }

 private:
  // An empty list names the folder itself, while a null or malformed one fails.
  bool ResolveChild(LPCITEMIDLIST child, Item* out) const {
    std::vector<Id> rel;
    if (!Decode(child, &rel)) return false;
    std::vector<Id> all = ids_;
    all.insert(all.end(), rel.begin(), rel.end());
    return Resolve(all, out);
  }

  std::vector<Id> ids_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace plat::shell

namespace plat {
using namespace plat::shell;

HRESULT SHGetDesktopFolder(IShellFolder** out) {
  if (!out) return E_POINTER;
  *out = new Folder({});
  return S_OK;
}

// An empty result stands for a malformed list as well as for a place with no path.
std::string PathFromIDList(LPCITEMIDLIST list) {
  std::vector<Id> ids;
  Item item;
  if (!Decode(list, &ids) || !Resolve(ids, &item)) return {};
  return item.path;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, char* path) {
  if (!path) return FALSE;
  // Set first so that a failure leaves an empty string. The buffer must hold 260 bytes, that is
  // 259 for the path and one for the terminator.
  path[0] = 0;
  std::string p = PathFromIDList(list);
  if (p.empty() || p.size() >= 260) return FALSE;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return TRUE;
}

char CdLetterFromIDList(LPCITEMIDLIST list) {
  std::vector<Id> ids;
  // Only the list's shape is checked, 'C' then 'D'; whether the drive is there is not.
  if (!Decode(list, &ids) || ids.size() != 2 || ids[0].kind != 'C' || ids[1].kind != 'D' || ids[1].payload.size() != 1)
    return 0;
  return ids[1].payload[0];
}

LPITEMIDLIST ILCreateFromPath(std::string_view path) {
  std::vector<Id> ids;
  if (!IdsOfPath(path, &ids)) return nullptr;
  return Encode(ids);
}

namespace {

// The path of a special folder; "" for a virtual one or an unknown kind.
std::string SpecialPath(int csidl, bool* is_virtual) {
  *is_virtual = false;
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return DesktopPath();
    case CSIDL_DRIVES: *is_virtual = true; return {};
    case CSIDL_PERSONAL: return Normalize(UserFolder("XDG_DOCUMENTS_DIR", "Documents"));
    case CSIDL_MYMUSIC: return Normalize(UserFolder("XDG_MUSIC_DIR", "Music"));
    case CSIDL_MYVIDEO: return Normalize(UserFolder("XDG_VIDEOS_DIR", "Videos"));
    case CSIDL_MYPICTURES: return Normalize(UserFolder("XDG_PICTURES_DIR", "Pictures"));
    case CSIDL_TEMPLATES: return Normalize(UserFolder("XDG_TEMPLATES_DIR", "Templates"));
    case CSIDL_PROFILE: return HomePath();
  }
  return {};
}

}  // namespace

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  int kind = csidl & ~CSIDL_FLAG_CREATE;
  if (kind == CSIDL_DESKTOP) {
    *out = Encode({});
    return S_OK;
  }
  if (kind == CSIDL_DRIVES) {
    *out = Encode({Id{'C', ""}});
    return S_OK;
  }
  bool is_virtual = false;
  std::string p = SpecialPath(kind, &is_virtual);
  if (p.empty()) return E_INVALIDARG;
  // Created first because ILCreateFromPath finds no ids for a path that does not exist.
  if ((csidl & CSIDL_FLAG_CREATE) && !DirectoryExists(p) && !CreateFolders(p).ok()) return E_FAIL;
  *out = ILCreateFromPath(p);
  return *out ? S_OK : E_FAIL;
}

BOOL SHGetSpecialFolderPath(HWND, char* path, int csidl, BOOL create) {
  if (!path) return FALSE;
  path[0] = 0;
  bool is_virtual = false;
  std::string p = SpecialPath(csidl & ~CSIDL_FLAG_CREATE, &is_virtual);
  if (p.empty() || p.size() >= 260) return FALSE;
  // A missing folder is a failure unless creation is asked for, by the argument or by the flag,
  // and succeeds.
  if (!DirectoryExists(p) && (!(create || (csidl & CSIDL_FLAG_CREATE)) || !CreateFolders(p).ok())) return FALSE;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return TRUE;
}

}  // namespace plat
