// The desktop shell: opening an address or a document with the desktop's
// handler (the shell's "open" verb), starting programs, the trash, and the
// folder operations (move, copy, delete, rename) of the shell's file
// operation, with progress and abort.
//
// Opening has one back end: xdg-open, or the program named by
// QMZ_OPEN_COMMAND when that is set (tests put a recorder there). The target
// is passed as the one argument of that program, never through a shell.
//
// The trash follows the freedesktop.org trash layout: the home trash
// ($XDG_DATA_HOME/Trash) for files on the home trash's file system, else the
// trash at the top of the file's mount ("$top/.Trash/$uid" when that shared
// folder is safe, else "$top/.Trash-$uid"). The ".trashinfo" record is
// created exclusively before the file moves; symbolic links are never
// followed (a link is trashed as the link), and trash folders that are links
// are refused.
//
// Threads: any. Every call blocks until its work is done. "Failed" means the
// program could not be started, the target was refused, or a file could not
// be handled; the error names the path.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "plat/result.h"

namespace plat {

// Opens an http:// or https:// address, or an existing file or folder.
// Other targets (other schemes, missing files, text starting with '-' that
// an opener could read as an option) are refused with
// ERROR_INVALID_PARAMETER. Waits up to wait_ms for the opener: one that
// ended with status 0, or is still running then (some hand the address to a
// browser they wait for), counts as success; one still running is reaped in
// the background.
Status ShellOpen(std::string_view target, unsigned wait_ms = 5000);

// Starts a program (a path, or a bare name looked up in PATH) with its
// arguments as an argument vector (no shell), in working_dir when given.
// The program runs on its own; its end is reaped in the background. The
// answer is its process id. ERROR_FILE_NOT_FOUND when it cannot be started.
Result<int> StartProgram(std::string_view program, const std::vector<std::string>& args,
                         std::string_view working_dir = {});

// Moves a file, a folder (with its contents) or a link into the trash.
// The answer is the path the item now has inside the trash ("files/<name>").
// ERROR_FILE_NOT_FOUND for a missing path; ERROR_NOT_SUPPORTED when no trash
// can take it (no usable trash folder on its file system): the caller
// decides whether to delete it for good.
Result<std::string> TrashFile(std::string_view path);
// The home trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
std::string HomeTrashFolder();

// The shell's folder operations.
enum class FileOpKind {
  Move = 1,    // each source into the destination folder
  Copy = 2,    // each source into the destination folder
  Delete = 3,  // each source removed (or trashed); no destination
  Rename = 4,  // one source to the destination path (same folder or not)
};
struct FileOpProgress {
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::size_t done_items = 0;   // files, folders and links handled
  std::size_t total_items = 0;
  std::string current;          // the path being handled
};
struct FileOpOptions {
  // Delete: into the trash instead of for good. A source no trash can take
  // fails the operation with ERROR_NOT_SUPPORTED before anything of it is
  // removed.
  bool to_trash = false;
  // Move, Copy, Rename: a target that exists gets the name "<stem> (2)<ext>",
  // "(3)", ... instead of failing with ERROR_ALREADY_EXISTS. Nothing is ever
  // overwritten.
  bool rename_on_collision = false;
  // Called before each item and during long copies; answering false aborts
  // (ERROR_CANCELLED). A copy in progress is removed; what was finished stays.
  std::function<bool(const FileOpProgress&)> progress;
};
// Runs the operation on the sources in order and stops at the first failure.
// Links are handled as links: copied as links, moved, deleted, never
// followed. Moving or copying a folder into itself is refused
// (ERROR_INVALID_PARAMETER). A move across file systems copies the whole
// item, then removes the source.
Status FileOperation(FileOpKind kind, const std::vector<std::string>& sources, std::string_view destination,
                     const FileOpOptions& options = {});

}  // namespace plat
