/*
 * Owns one dlopen handle at a time and looks up entry points in it by name or by number. Load,
 * move assignment and the destructor go through Free, so a handle is closed once and its place set
 * to null. Pointers obtained from a library must not be used after its Free, since dlclose may
 * unmap the code. Failures to load are reported twice, in the returned Status and through
 * SetLastError.
 */
#include "plat/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "plat/locations.h"
#include "plat/path.h"

namespace plat {

Library::~Library() { Free(); }

// The source's handle is cleared, or both destructors would close it.
Library::Library(Library&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) { o.handle_ = nullptr; }

Library& Library::operator=(Library&& o) noexcept {
  // Without this test a self-move would close the handle and then keep it.
  if (this != &o) {
    Free();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = nullptr;
  }
  return *this;
}

// Closes the current library first, so after a failed load the object holds none.
Status Library::Load(std::string_view full_path) {
  Free();
  // dlopen searches the system's library folders for a name without a slash, so only full paths
  // reach it.
  if (!IsAbsolute(full_path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return MakeError(ERROR_INVALID_PARAMETER,
                     "refusing to load a library by a name that is not a full path: '" + std::string(full_path) + "'");
  }
  path_ = std::string(full_path);
  // RTLD_NOW makes unresolved functions fail here rather than at the first call; RTLD_LOCAL keeps
  // the symbols out of later libraries' lookups.
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    // If the file exists, the load failed for another reason, which may also be a dependency that
    // was not found.
    const DWORD code = ::access(path_.c_str(), F_OK) == 0 ? 193 /* ERROR_BAD_EXE_FORMAT */ : ERROR_FILE_NOT_FOUND;
    SetLastError(code);
    return MakeError(code, "cannot load '" + path_ + "': " + (why ? why : "unknown error"));
  }
  return {};
}

void Library::Free() {
  if (handle_) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* Library::Symbol(std::string_view name) const { return SymbolOf(handle_, name); }
void* Library::Ordinal(unsigned ordinal) const { return OrdinalOf(handle_, ordinal); }

std::string LibraryFileName(std::string_view module_name) { return "lib" + std::string(module_name) + ".so"; }

std::string ProgramLibraryPath(std::string_view module_name) {
  return Join(ProgramFolder(), LibraryFileName(module_name));
}

void* SymbolOf(void* handle, std::string_view name) {
  if (!handle) return nullptr;
  // The copy adds the terminating NUL that dlsym needs and a string_view may lack.
  return ::dlsym(handle, std::string(name).c_str());
}

// Walks a table exported by the library, maps the number to a name and looks that up. The table
// ends at ordinal 0 or a null name, so 0 can never be asked for.
void* OrdinalOf(void* handle, unsigned ordinal) {
  if (!handle || ordinal == 0) return nullptr;
  const auto* table = static_cast<const OrdinalEntry*>(::dlsym(handle, "QMZ_OrdinalTable"));
  if (!table) return nullptr;
  for (; table->ordinal != 0 && table->name; ++table) {
    if (table->ordinal == ordinal) return ::dlsym(handle, table->name);
  }
  return nullptr;
}

}  // namespace plat
