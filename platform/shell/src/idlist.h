// Item id lists of the namespace: building, walking and decoding them.
// Each SHITEMID of ours holds a kind byte and a payload:
//   'H' the home folder          payload: its path
//   'U' a user folder            payload: its path
//   'C' Computer                 no payload
//   'R' the file system          payload: "/"
//   'V' a mounted volume         payload: its mount point
//   'D' a CD drive               payload: its drive letter
//   'F' an entry of a folder     payload: its file name
// The desktop is the empty list.
#pragma once
#include <string>
#include <vector>
#include "plat/shell_folder.h"

namespace plat::shell {

struct Id {
  char kind = 0;
  std::string payload;
  bool operator==(const Id& o) const { return kind == o.kind && payload == o.payload; }
};

// The ids of a list; false (and what was read) for a malformed list.
bool Decode(LPCITEMIDLIST list, std::vector<Id>* out);
// A new list of the ids (the shell allocator's); nullptr when an id is too long.
LPITEMIDLIST Encode(const std::vector<Id>& ids);

void* Allocate(std::size_t bytes);
void Release(void* p);

}  // namespace plat::shell
