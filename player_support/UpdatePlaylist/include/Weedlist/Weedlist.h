// The player playlist pruner. UpdatePL tidies the playlists of a player's
// playlist folder ("E:\MUSIC\PLAYLIST", a Windows form on a player's drive
// letter): entries whose files are gone are dropped, a playlist left empty
// is deleted, and in the folder "SYSTEM\PLAYLIST" every "BPL PLAYLIST" file
// becomes a "PLP PLAYLIST" file (UTF-16 little-endian without byte-order
// mark: "PLP PLAYLIST", "VERSION 1.20", an empty line, then one
// "HDD, <path without drive and leading backslash>" line per track).
//
// Entries are read as UTF-16 and resolved on the playlist's own drive
// through the drive table; no entry reaches above the player's root. A
// rewritten playlist replaces the old one atomically; a converted BPL file
// is deleted only once its PLP file is in place. Failures are silent: a
// file that cannot be read or has no known header is left as it is.
// Runs on the caller's thread; no state between calls.
#pragma once

extern "C" {
void UpdatePL(const char* folder);
}
