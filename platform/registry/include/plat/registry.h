// The registry: keys and typed values in three hives (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT), each kept as one text file in
// ConfigFolder(): "HKCU.hive", "HKLM.hive", "HKCR.hive".
//
// Calls follow the Win32 functions of the same names with narrow UTF-8
// strings (the "A" forms) and return Win32 error numbers (ERROR_SUCCESS on
// success). Key and value names compare case-insensitively and keep the case
// they were created with. Subkeys enumerate in name order; values in the
// order they were first set.
//
// Sharing between processes. Every change takes an exclusive flock on
// "<hive>.lock" beside the hive, reloads the hive when another process has
// replaced it, applies the change and replaces the file atomically before the
// lock is released, so concurrent writers never lose each other's values.
// Every read looks at the file's identity (inode, size, modification time)
// and reloads when another process has changed it. Writes go to disk before
// the call returns; RegFlushKey therefore has nothing left to do.
// A handle names its key by path: when another process deletes the key,
// calls on the handle answer ERROR_KEY_DELETED (a key created again under the
// same path is the same key to an open handle).
//
// A damaged hive (a file that does not parse) is never emptied in place. The
// call that finds it moves the file aside to "<hive>.damaged-<UTC time>"
// (under the hive's lock), writes an error naming the file, the line, what
// was found and what was expected to the log (component "registry"), and
// answers ERROR_BADDB. From then on the hive starts empty. When the damaged
// file cannot be moved aside every call on the hive answers ERROR_BADDB and
// the file is left untouched. An empty (0-byte) file counts as an empty hive.
//
// Hive file format (UTF-8 text, one item a line; written by this layer,
// readable and editable by hand while no program runs):
//
//   #QMZ-HIVE 1                           first line, required
//   # comment                             lines starting with '#' or ';'
//   [Software\Korvel\Quil Studio]         a key: its path from the hive root
//   @=sz:"QMZ_Cryptography Object"        the default (unnamed) value
//   "Volume"=dword:00000032               REG_DWORD, 8 hex digits
//   "Big"=qword:0000000000000032          REG_QWORD, 16 hex digits
//   "Path"=expand_sz:"%HOME%\\Music"      REG_EXPAND_SZ, stored unexpanded
//   "Blob"=hex:00,01,fe                   REG_BINARY, bytes as hex pairs
//   "Other"=hex(7):61,00,00,00            any type (hex type number) or any
//                                         data not in its type's usual shape
//
// Every key is written as its own "[...]" line, parents before children, so
// empty keys survive. Key paths escape '%', '[', ']', control bytes and
// bytes of invalid UTF-8 as %HH. Quoted names and texts escape '\' and '"'
// with a backslash, and control bytes, DEL and bytes of invalid UTF-8 as
// \xHH; a text is written as sz:/expand_sz: only when its data ends with a
// zero byte, which the quoted form leaves implicit (embedded zeros are
// \x00); any other data of those types, and a DWORD/QWORD of the wrong
// size, is written as hex(N). Values stay under the line of their key; a
// name may appear once per key. Anything else is damage.
//
// Thread-safe: calls from any thread; a handle may be used by several threads.
#pragma once
#include <cstdint>
#include "plat/types.h"

// Registry key handle. The predefined roots are fixed values; other handles
// come from RegCreateKeyEx/RegOpenKeyEx and are closed with RegCloseKey.
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
struct FILETIME;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Value types (stored on disk as these numbers).
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights. Values are read with KEY_QUERY_VALUE, written and deleted
// with KEY_SET_VALUE, subkeys listed with KEY_ENUMERATE_SUB_KEYS; a handle
// without the right answers ERROR_ACCESS_DENIED. The predefined roots have
// every right.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyEx options and dispositions. REG_OPTION_VOLATILE keys are kept
// like the others (there is no reboot to forget them at).
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

namespace plat {

// Creates the key (and any missing parents) or opens it when it exists.
// subkey null or "" gives a new handle to `key` itself. A subkey must not
// start with '\' nor contain "\\" (ERROR_BAD_PATHNAME); a trailing '\' is
// ignored; a name longer than 255 characters is ERROR_INVALID_PARAMETER.
// cls and security are ignored; disposition (may be null) receives
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. *result is null on failure.
LONG RegCreateKeyEx(HKEY key, const char* subkey, DWORD reserved, char* cls, DWORD options,
                    REGSAM sam, const void* security, PHKEY result, DWORD* disposition);
// RegCreateKeyEx with KEY_ALL_ACCESS.
LONG RegCreateKey(HKEY key, const char* subkey, PHKEY result);
// Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY key, const char* subkey, DWORD options, REGSAM sam, PHKEY result);
LONG RegOpenKey(HKEY key, const char* subkey, PHKEY result);  // KEY_ALL_ACCESS
// Closing a predefined root is a no-op; an unknown handle is ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key);

// name null or "" is the key's default value. data may be null only with
// size 0. Data is stored as given (a REG_SZ should include its terminating
// zero in size, as on Windows).
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD size);
// Reads a value. type and size may be null; size must be given with data.
// data null: *size receives the size needed. *size too small: ERROR_MORE_DATA
// and *size receives the size needed (type is set too). A missing value is
// ERROR_FILE_NOT_FOUND. reserved must be null. The data is returned as stored
// (a text without its zero stays without it).
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* size);
LONG RegDeleteValue(HKEY key, const char* name);
// Deletes a subkey without subkeys of its own (ERROR_ACCESS_DENIED when it
// has some; ERROR_FILE_NOT_FOUND when it does not exist). subkey null or ""
// deletes `key` itself. A predefined root cannot be deleted.
LONG RegDeleteKey(HKEY key, const char* subkey);
// Deletes the subkey with everything below it; with subkey null, deletes
// every value and subkey of `key` and keeps the key.
LONG RegDeleteTree(HKEY key, const char* subkey);

// Enumeration by index (0, 1, ...) until ERROR_NO_MORE_ITEMS. name_len is in
// bytes and counts the terminating zero on input; on success it receives the
// length without the zero; when the buffer is too small the call answers
// ERROR_MORE_DATA and *name_len receives the size needed with the zero.
// cls/cls_len and last_write are not kept: cls_len receives 0, last_write is
// left as it is.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* name_len, DWORD* reserved, char* cls,
                  DWORD* cls_len, FILETIME* last_write);
// As RegEnumKeyEx for the name; type/data/data_len as RegQueryValueEx. When
// either buffer is too small: ERROR_MORE_DATA, and both sizes receive what is
// needed.
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* name_len, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* data_len);
// Counts and longest lengths (in bytes, without terminating zeros); any
// pointer may be null.
LONG RegQueryInfoKey(HKEY key, DWORD* subkeys, DWORD* max_subkey_len, DWORD* values,
                     DWORD* max_value_name_len, DWORD* max_value_len);
// Every change is on disk when its call returns; this checks the handle.
LONG RegFlushKey(HKEY key);

}  // namespace plat
