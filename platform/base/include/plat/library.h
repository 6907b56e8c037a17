// Loading shared libraries at run time (LoadLibrary/GetProcAddress/FreeLibrary).
// A library is only ever loaded by its full path: a bare name is refused, so
// the search path never decides which code runs. Symbols are found by name or
// by ordinal; a library that exports ordinals carries a table
//   extern "C" const plat::OrdinalEntry QMZ_OrdinalTable[];  // ends with {0, nullptr}
// (see PLAT_ORDINAL_TABLE below).
#pragma once
#include <string>
#include <string_view>
#include "plat/result.h"

namespace plat {

struct OrdinalEntry {
  unsigned ordinal;
  const char* name;  // exported symbol that this ordinal stands for
};

class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& o) noexcept;
  Library& operator=(Library&& o) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Refuses a path that is not absolute (ERROR_INVALID_PARAMETER).
  Status Load(std::string_view full_path);
  void Free();
  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  void* handle() const { return handle_; }

  void* Symbol(std::string_view name) const;
  void* Ordinal(unsigned ordinal) const;
  template <typename F>
  F Function(std::string_view name) const { return reinterpret_cast<F>(Symbol(name)); }
  template <typename F>
  F FunctionByOrdinal(unsigned ordinal) const { return reinterpret_cast<F>(Ordinal(ordinal)); }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// The file name of a suite library on this platform: "QMZ_Crypto" -> "libQMZ_Crypto.so".
std::string LibraryFileName(std::string_view module_name);
// ProgramFolder()/LibraryFileName(module_name).
std::string ProgramLibraryPath(std::string_view module_name);

// Symbol lookups on raw handles (as GetProcAddress), for code that was given a
// handle by another module. Null for a null handle or a missing symbol.
void* SymbolOf(void* handle, std::string_view name);
void* OrdinalOf(void* handle, unsigned ordinal);

}  // namespace plat

#define PLAT_ORDINAL_TABLE extern "C" __attribute__((visibility("default"))) const plat::OrdinalEntry QMZ_OrdinalTable[]
