// Where files live.
//   ProgramFolder: what we ship (libraries, resource libraries, default
//     configuration); read-only at run time. Override: QMZ_PROGRAM_DIR;
//     otherwise the folder of the running executable.
//   DataFolder:    the user's data that the programs write (user.dat,
//     UserLastInfo.ini, downloads): QMZ_DATA_DIR, else $XDG_DATA_HOME/quil-studio,
//     else ~/.local/share/quil-studio.
//   ConfigFolder:  registry hives and settings: QMZ_CONFIG_DIR, else
//     $XDG_CONFIG_HOME/quil-studio, else ~/.config/quil-studio.
//   StateFolder:   logs: QMZ_STATE_DIR, else $XDG_STATE_HOME/quil-studio, else
//     ~/.local/state/quil-studio.
//   RuntimeFolder: sockets and locks of this user: QMZ_RUNTIME_DIR, else
//     $XDG_RUNTIME_DIR/quil-studio, else /tmp/quil-studio-<uid>; mode 0700.
//   TempFolder:    private temporary files: QMZ_TEMP_DIR, else RuntimeFolder()/tmp.
// Each call reads the environment afresh (tests change it) and creates the
// folder when missing. Thread-safe.
#pragma once
#include <string>
#include <string_view>

namespace plat {

std::string ProgramFolder();
std::string DataFolder();
std::string ConfigFolder();
std::string StateFolder();
std::string RuntimeFolder();
std::string TempFolder();
std::string HomeFolder();
// A folder of the user's desktop by its XDG name ("XDG_PICTURES_DIR", ...),
// as $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs) names
// it; without an entry, usual ("Pictures") under the home folder. Not
// created.
std::string UserFolder(std::string_view xdg_name, std::string_view usual);

}  // namespace plat
