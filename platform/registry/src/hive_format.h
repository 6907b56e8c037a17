// The in-memory tree of one hive and its text form (described in
// <plat/registry.h>). Not thread-safe: the registry guards every tree with
// its own lock.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "plat/result.h"
#include "plat/types.h"

namespace plat::reg {

// The form names are compared in: case folded.
std::string FoldName(std::string_view name);

struct Value {
  std::string name;
  std::string folded;
  DWORD type = 0;
  std::string data;  // raw bytes
};

struct Key {
  std::string name;  // as created; empty for the root
  std::vector<Value> values;                            // in the order first set
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name

  Key* Child(std::string_view name) const;
  Value* FindValue(std::string_view name);
  // Adds or replaces (keeping its place); true when anything changed.
  bool SetValue(std::string_view name, DWORD type, std::string_view data);
  bool RemoveValue(std::string_view name);
};

// Walks the path from `root`; null when a part is missing.
Key* FindKey(Key* root, const std::vector<std::string>& path);

// Parses a hive file. The error names the file, the line, what was found and
// what was expected.
Result<std::unique_ptr<Key>> ParseHive(std::string_view text, std::string_view file_name);
std::string SerializeHive(const Key& root);

}  // namespace plat::reg
