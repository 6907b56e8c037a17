// The loaders by scheme: about, file and res here, http and https through
// the network loader the program hands in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <mutex>
#include "html_internal.h"
#include "plat/file.h"
#include "plat/gdi_surface.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/text.h"

namespace plat::html {
namespace {

// Answers a load request with bytes and a content type, or with an error that begins with the
// address. Fetch chooses the way by scheme: about needs no reading, file and res end in
// ReadRegularFile or a resource library, and http and https go to the loader kept in
// NetLoaderSlot. That slot is shared between threads and guarded by this mutex. SetNetworkLoader
// has to run before the first http or https request, which otherwise fails.
std::mutex& LoaderMutex() {
  static std::mutex m;
  return m;
}
// The caller holds LoaderMutex for as long as it uses the reference. The pointer is allocated and
// not freed, so no static destructor takes the loader away from a thread still fetching at exit.
std::shared_ptr<Loader>& NetLoaderSlot() {
  static auto* slot = new std::shared_ptr<Loader>();
  return *slot;
}

Error Fail(DWORD code, const std::string& url, const std::string& why) {
  return MakeError(code, url + ": " + why);
}

// Only the extension decides, in either case of letters: "A.HTM" gives text/html. An unknown
// extension gives an empty type.
std::string TypeOfName(std::string_view name) {
  std::string ext = ToLowerAscii(Extension(name));
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "css") return "text/css";
  if (ext == "gif") return "image/gif";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "bmp") return "image/bmp";
  if (ext == "txt") return "text/plain";
  return "";
}

// A regular file's bytes, at most kMaxMemoryAnswer of them.
Result<std::string> ReadRegularFile(const std::string& path, const std::string& url) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
  // could be checked.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(Win32ErrorFromErrno(errno), url, "cannot open " + path);
  // Asking the open descriptor, not the path, ensures that the file checked is the one read, even
  // if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED, url, path + " is not a regular file");
  }
  // Checked before the buffer is allocated, since the buffer takes the full size at once.
  if (static_cast<std::uint64_t>(st.st_size) > plat::net::kMaxMemoryAnswer) {
    ::close(fd);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, url, path + " is larger than a page may be");
  }
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats up to the size measured above. A
  // file that shrank meanwhile ends the loop early and the resize below drops the unused tail;
  // bytes appended meanwhile are left out.
  while (got < out.size()) {
    ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

Result<LoadResponse> LoadFile(const LoadRequest& req) {
  UrlParts p = SplitUrl(req.url);
  if (p.has_authority && !p.authority.empty() && !EqualsNoCaseAscii(p.authority, "localhost"))
    return Fail(ERROR_INVALID_PARAMETER, req.url, "a file address names another host");
  std::string path = PercentDecode(p.path);
  // Tested after decoding, so that an encoded %00 is caught too: open would take the path as
  // ending at the zero byte.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
    return Fail(ERROR_BAD_PATHNAME, req.url, "not an absolute path");
  auto body = ReadRegularFile(path, req.url);
  if (!body) return body.take_error();
  LoadResponse r;
  r.url = req.url;
  r.content_type = TypeOfName(path);
  r.body = std::move(*body);
  return r;
}

// Libraries named by res: addresses stay loaded: there are few of them.
HINSTANCE ResourceLibraryAt(const std::string& folder) {
  static std::mutex m;
  static auto* libs = new std::map<std::string, HINSTANCE>();
  // Held through the load as well, so two threads asking for the same folder load it once.
  std::lock_guard lock(m);
  auto it = libs->find(folder);
  if (it != libs->end()) return it->second;
  // A failure is not remembered; the next request for the folder tries again.
  auto lib = LoadResourceLibrary(folder);
  if (!lib) return nullptr;
  (*libs)[folder] = *lib;
  return *lib;
}

bool AllDigits(std::string_view s) {
  // Five digits at most keep the later stoi and stoul in range: the largest value is 99999.
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A BMP file of a 32-bit bitmap, in memory.
std::string BmpBytes(HBITMAP bm) {
  // Gives an empty string for a bitmap whose pixels can't be had or aren't 32-bit.
  gdi::PixelView v;
  if (!gdi::GetPixels(bm, &v) || v.bits_per_pixel != 32) return "";
  std::string out;
  auto put32 = [&](std::uint32_t x) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t x) {
    out.push_back(static_cast<char>(x & 0xFF));
    out.push_back(static_cast<char>(x >> 8));
  };
  // Rows of four-byte pixels need no padding. A 2 by 3 bitmap has 24 image bytes, and its file 54
  // + 24 = 78, the 54 being a 14-byte file header and a 40-byte info header.
  std::uint32_t image = static_cast<std::uint32_t>(v.width) * static_cast<std::uint32_t>(v.height) * 4;
  out += "BM";
  put32(54 + image);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(v.width));
  put32(static_cast<std::uint32_t>(-v.height));  // top-down rows
  put16(1);
  put16(32);
  put32(0);
  put32(image);
  put32(3780);
  put32(3780);
  put32(0);
  put32(0);
  // Copied row by row through v.row, so the bitmap's rows need not be contiguous in memory.
  for (int y = 0; y < v.height; ++y) out.append(reinterpret_cast<const char*>(v.row(y)), static_cast<std::size_t>(v.width) * 4);
  return out;
}

// res://<library folder>/<id or name>, or res://<library folder>/2/<bitmap id>.
Result<LoadResponse> LoadRes(const LoadRequest& req) {
  UrlParts p = SplitUrl(req.url);
  std::string path = PercentDecode((p.has_authority ? p.authority : "") + p.path);
  if (path.find('\0') != std::string::npos) return Fail(ERROR_BAD_PATHNAME, req.url, "a zero byte in the address");
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return Fail(ERROR_BAD_PATHNAME, req.url, "no library and name");
  std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  if (folder.empty() || folder[0] != '/') folder = "/" + folder;
  // The library is named as it is: no dot segments, and a folder holding a
  // library's sources.
  if (Normalize(folder) != folder) return Fail(ERROR_BAD_PATHNAME, req.url, "the library's folder has dot segments");
  auto is_library = [](const std::string& f) { return FileExists(Join(f, "strings.txt")); };
  int type = 0;
  // The whole folder is tried first, so a library whose own folder is called "2" is still found.
  // Otherwise "/opt/app/2" with name "130" becomes type 2 in "/opt/app".
  if (!is_library(folder)) {
    // "<folder>/<type>/<id>": a typed resource.
    std::size_t s2 = folder.rfind('/');
    if (s2 != std::string::npos && s2 > 0 && AllDigits(folder.substr(s2 + 1))) {
      type = std::stoi(folder.substr(s2 + 1));
      folder = folder.substr(0, s2);
    }
  }
  if (!is_library(folder)) return Fail(ERROR_FILE_NOT_FOUND, req.url, folder + " is not a resource library");
  HINSTANCE lib = ResourceLibraryAt(folder);
  if (!lib) return Fail(ERROR_FILE_NOT_FOUND, req.url, folder + " is not a resource library");
  LoadResponse r;
  r.url = req.url;
  // Type 0 means the address gave none; 23 is the number of RT_HTML. A name of up to five digits
  // without a type is therefore a page id, not a file name.
  if (AllDigits(name) && (type == 0 || type == 23)) {
    UINT id = static_cast<UINT>(std::stoul(name));
    HRSRC res = FindResource(lib, MAKEINTRESOURCE(id), RT_HTML);
    if (!res) return Fail(ERROR_FILE_NOT_FOUND, req.url, "the library has no page " + name);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(lib, res)));
    r.body.assign(bytes, SizeofResource(lib, res));
    r.content_type = "text/html";
    return r;
  }
  if (AllDigits(name) && type == 2) {
    HBITMAP bm = LoadBitmap(lib, MAKEINTRESOURCE(static_cast<UINT>(std::stoul(name))));
    if (!bm) return Fail(ERROR_FILE_NOT_FOUND, req.url, "the library has no bitmap " + name);
    // The pixels are copied into the body before the bitmap is deleted.
    r.body = BmpBytes(bm);
    DeleteObject(bm);
    r.content_type = "image/bmp";
    return r;
  }
  if (type != 0) return Fail(ERROR_FILE_NOT_FOUND, req.url, "no resource of type " + std::to_string(type));
  // A named file of the library's html folder (or its base library's),
  // never one outside it.
  for (const std::string& dir : {Join(folder, "html"), Join(folder, "base/html")}) {
    auto file = JoinFileName(dir, name);
    if (!file) return Fail(ERROR_BAD_PATHNAME, req.url, "the name leaves the library's folder");
    // The library's own folder comes first, so its file hides one of the same name in the base.
    // Only absence moves on to the base; a file that exists but can't be read ends the request
    // with its error.
    if (!FileExists(*file)) continue;
    auto body = ReadRegularFile(*file, req.url);
    if (!body) return body.take_error();
    r.body = std::move(*body);
    r.content_type = TypeOfName(name);
    return r;
  }
  return Fail(ERROR_FILE_NOT_FOUND, req.url, "the library has no file " + name);
}

}  // namespace

void SetNetworkLoader(std::shared_ptr<Loader> loader) {
  std::lock_guard lock(LoaderMutex());
  NetLoaderSlot() = std::move(loader);
}

// Returns a shared copy, so Fetch calls Load without holding the mutex, and a loader replaced
// during a request lives until that request ends.
std::shared_ptr<Loader> NetworkLoader() {
  std::lock_guard lock(LoaderMutex());
  return NetLoaderSlot();
}

Result<LoadResponse> Fetch(const LoadRequest& req) {
  std::string scheme = SchemeOf(req.url);
  // Every about address, whatever follows the scheme, succeeds with an empty HTML body.
  if (scheme == "about") {
    LoadResponse r;
    r.url = req.url;
    r.content_type = "text/html";
    return r;
  }
  if (scheme == "file") return LoadFile(req);
  if (scheme == "res") return LoadRes(req);
  if (scheme == "http" || scheme == "https") {
    auto loader = NetworkLoader();
    if (!loader) return Fail(plat::net::ERROR_INTERNET_UNRECOGNIZED_SCHEME, req.url, "no network loader is set");
    return loader->Load(req);
  }
  return Fail(plat::net::ERROR_INTERNET_UNRECOGNIZED_SCHEME, req.url, "no loader for the scheme \"" + scheme + "\"");
}

}  // namespace plat::html
