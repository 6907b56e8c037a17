// Helpers that several windows of the main program share: folders, file
// sizes and names, time texts, CD track paths, a registry value, and the
// system version code the owner-drawn menus ask for.
//
// Paths are Linux paths ("/" separated); a trailing "\" is taken like a
// trailing "/" where a helper drops one. Stateless; any thread, except
// GetSpecialFolder(0), which reads the process's current folder.
#pragma once
#include <cstdint>
#include <string>
#include "plat/registry.h"
#include "plat/types.h"

namespace QMZ::Main {

// 0: the current folder; 1: the program's folder; 2: "<temporary folder>/QMZ_Temp"
// (not created). "" for another kind or when the folder cannot be read.
std::string GetSpecialFolder(int kind);
std::string GetTempFolder();

// Creates the folder and its missing parents (one trailing separator
// dropped). Always 0; what could not be made is simply missing.
int CreateDirectoryRecursive(const std::string& path);
// Walks the path's parts from the first and creates each missing folder;
// stops at the first that can be neither found nor made. True when the
// whole path exists at the end.
bool CreateFolderPath(const std::string& path);

// Deletes a folder with everything in it. Links are removed as links, never
// followed; read-only folders are made writable by their owner so that they
// can be emptied; the current folder is never changed. A path of fewer
// than 3 characters (after one trailing separator is dropped, "C:", "/")
// is refused with E_FAIL and nothing is touched. Otherwise 0: what could
// not be deleted stays, unreported.
HRESULT DeleteFolderTree(const std::string& path);

// The size of a file in bytes; -1 when it does not exist or cannot be
// read (an empty file is 0).
std::int64_t GetFileSizeByName(const std::string& path);

// Replaces the characters a file name cannot hold: "\" "/" "*" "?" "|" by
// "_", ":" by ";", a double quote by "'", "<" by "(" and ">" by ")". In
// mode 1 (path mode) "\", "/" and ":" stay. Bytes of multi-byte UTF-8
// sequences are never looked at. An empty text gives 1; a text holding
// "://" is left alone and gives 0; otherwise 1.
int SanitizeFileName(std::string& text, int mode);

// "%02d:%02d" of minutes and seconds; minutes are not wrapped at 60.
std::string FormatMinutesSeconds(int seconds);
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A CD track path "X:\TrackNN.cda" (X a CD drive's letter of the drive
// table): *track is NN - 1 and *drive the number of CD drives with an
// earlier letter; S_OK. E_FAIL, with *drive 0 and *track as far as read,
// when X is not a CD drive's letter or the form does not hold.
HRESULT ParseCdTrackPath(const std::string& path, int* drive, int* track);

// Writes a REG_DWORD value only into a key that this call created; an
// existing key is left alone. 0 (also for a null subkey or name), or
// E_FAIL when the key cannot be made or the value written.
HRESULT WriteRegistryDwordOnCreate(HKEY root, const char* subkey, const char* name, DWORD value);

// The system version code of the owner-drawn menus: this platform answers
// as an NT-family system of a version the menus know no native shadow for
// (5), so they draw their own.
int GetOsVersionCode();

}  // namespace QMZ::Main
