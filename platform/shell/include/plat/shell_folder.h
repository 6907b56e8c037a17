// The shell's namespace: the folders a user browses (the folder tree, the
// file and folder pickers), with the vocabulary of the Windows shell that
// the suite's trees are written against: item id lists, IShellFolder,
// IEnumIDList, STRRET, SHGetFileInfo and the system image list.
//
// The namespace:
//   Desktop             the XDG desktop folder (the empty item id list)
//     Home              the home folder
//     <user folders>    Documents, Music, Pictures, Videos, Downloads (the
//                       XDG user folders that exist)
//     Computer          virtual: it has no path
//       File System     "/"
//       <volumes>       what is mounted under /media, /run/media and /mnt
//                       (QMZ_MOUNT_ROOTS names others, ':' between them;
//                       the mount table is /proc/mounts, QMZ_MOUNTS names
//                       another file of its form), removable
//       <label> (E:)    each CD drive with its drive letter, removable; its
//                       folders are those of the mounted disc, if any
//     <folders of the desktop folder>
// Below those, a folder's children are its entries: sub-folders (symbolic
// links to folders count as folders and carry SFGAO_LINK), files with
// SHCONTF_NONFOLDERS, and names starting with '.' only with
// SHCONTF_INCLUDEHIDDEN.
//
// An item id list is a run of SHITEMIDs (a 16-bit byte count, then the
// item's bytes) ended by a zero count; an absolute list starts at the
// desktop. Lists are allocated with SHGetMalloc's allocator (ILFree frees
// them). Every list maps back to its path (SHGetPathFromIDList) unless it
// names a virtual folder, and every path to a list (ILCreateFromPath).
//
// Icons: the system image list holds the small icons of the resource
// library (folders, the places, drives, files by kind, the link and share
// overlays); SHGetFileInfo gives an item's index in it. Without a resource
// library the pictures are drawn plainly so that nothing is blank.
//
// Threads: every call may come from any thread; folder objects and
// enumerators are used by one thread at a time. Failures answer an error
// HRESULT (E_INVALIDARG, E_FAIL, HRESULT_FROM_WIN32 of the file error),
// FALSE or nullptr.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include "plat/imagelist.h"
#include "plat/types.h"
#include "plat/winuser.h"

using USHORT = std::uint16_t;

#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;  // bytes of this id, cb itself included
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using PCIDLIST_ABSOLUTE = LPCITEMIDLIST;

// Attributes (GetAttributesOf, SHGetFileInfo with SHGFI_ATTRIBUTES).
constexpr ULONG SFGAO_CANRENAME = 0x00000010;
constexpr ULONG SFGAO_CANDELETE = 0x00000020;
constexpr ULONG SFGAO_LINK = 0x00010000;
constexpr ULONG SFGAO_SHARE = 0x00020000;
constexpr ULONG SFGAO_READONLY = 0x00040000;
constexpr ULONG SFGAO_GHOSTED = 0x00080000;
constexpr ULONG SFGAO_HIDDEN = 0x00080000;
constexpr ULONG SFGAO_REMOVABLE = 0x02000000;
constexpr ULONG SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr ULONG SFGAO_FOLDER = 0x20000000;
constexpr ULONG SFGAO_FILESYSTEM = 0x40000000;
constexpr ULONG SFGAO_HASSUBFOLDER = 0x80000000;

// EnumObjects.
constexpr DWORD SHCONTF_FOLDERS = 0x0020;
constexpr DWORD SHCONTF_NONFOLDERS = 0x0040;
constexpr DWORD SHCONTF_INCLUDEHIDDEN = 0x0080;

// GetDisplayNameOf.
constexpr DWORD SHGDN_NORMAL = 0x0000;
constexpr DWORD SHGDN_INFOLDER = 0x0001;
constexpr DWORD SHGDN_FOREDITING = 0x1000;
constexpr DWORD SHGDN_INCLUDE_NONFILESYS = 0x2000;
constexpr DWORD SHGDN_FORADDRESSBAR = 0x4000;
constexpr DWORD SHGDN_FORPARSING = 0x8000;

// A name handed back by GetDisplayNameOf: here always the text itself.
constexpr UINT STRRET_WSTR = 0;
constexpr UINT STRRET_OFFSET = 1;
constexpr UINT STRRET_CSTR = 2;
constexpr int kStrRetMax = 1024;
struct STRRET {
  UINT uType;
  char cStr[kStrRetMax];  // UTF-8, cut at a character boundary
};

// Special folders (SHGetSpecialFolderLocation, SHGetSpecialFolderPath).
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_DRIVES = 0x0011;
constexpr int CSIDL_TEMPLATES = 0x0015;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// SHGetFileInfo.
constexpr UINT SHGFI_LARGEICON = 0x000000;
constexpr UINT SHGFI_SMALLICON = 0x000001;
constexpr UINT SHGFI_OPENICON = 0x000002;
constexpr UINT SHGFI_PIDL = 0x000008;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x000010;
constexpr UINT SHGFI_DISPLAYNAME = 0x000200;
constexpr UINT SHGFI_TYPENAME = 0x000400;
constexpr UINT SHGFI_ATTRIBUTES = 0x000800;
constexpr UINT SHGFI_SYSICONINDEX = 0x004000;
constexpr UINT SHGFI_LINKOVERLAY = 0x008000;
struct SHFILEINFO {
  int iIcon;
  DWORD dwAttributes;
  char szDisplayName[260];
  char szTypeName[80];
};

// The allocator of item id lists.
class IMalloc {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual void* Alloc(std::size_t bytes) = 0;
  virtual void* Realloc(void* p, std::size_t bytes) = 0;
  virtual void Free(void* p) = 0;

 protected:
  virtual ~IMalloc() = default;
};

// The children of a folder, one at a time (each list is the caller's).
class IEnumIDList {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Up to count child lists into out; S_FALSE when fewer were left.
  virtual HRESULT Next(ULONG count, LPITEMIDLIST* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  virtual ~IEnumIDList() = default;
};

// A folder of the namespace. Child lists are relative to the folder (one
// SHITEMID each, or more for BindToObject and ParseDisplayName).
class IShellFolder {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The folder of a child (a relative list of any depth); the folder is
  // the only kind of object bound here, so no interface is named.
  virtual HRESULT BindToObject(LPCITEMIDLIST child, void* bind_context, IShellFolder** out) = 0;
  virtual HRESULT EnumObjects(HWND owner, DWORD flags, IEnumIDList** out) = 0;
  // The code (low 16 bits, as a short) is negative, 0 or positive as a sorts
  // before, with or after b: places in their order, then names without case.
  virtual HRESULT CompareIDs(LPARAM column, LPCITEMIDLIST a, LPCITEMIDLIST b) = 0;
  // *in_out: the attributes asked for; out: those all the children have.
  virtual HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* children, ULONG* in_out) = 0;
  virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST child, DWORD flags, STRRET* name) = 0;
  // A path (absolute, or relative to a file-system folder) as a list
  // relative to this folder.
  virtual HRESULT ParseDisplayName(HWND owner, void* bind_context, LPCSTR name, ULONG* eaten, LPITEMIDLIST* out,
                                   ULONG* attributes) = 0;

 protected:
  virtual ~IShellFolder() = default;
};

namespace plat {

HRESULT SHGetMalloc(IMalloc** out);
HRESULT SHGetDesktopFolder(IShellFolder** out);
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* out);
BOOL SHGetSpecialFolderPath(HWND owner, char* path, int csidl, BOOL create);
// The path of a list into path (a buffer of 260 bytes or more; longer paths
// fail); FALSE for a virtual folder.
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, char* path);
// The same without a length limit; empty for a virtual folder.
std::string PathFromIDList(LPCITEMIDLIST list);
// The absolute list of an existing path (nullptr when there is none).
LPITEMIDLIST ILCreateFromPath(std::string_view path);
// The drive-table letter of a CD drive's own item ('E' for "Audio (E:)"),
// with or without a disc; 0 for any other item.
char CdLetterFromIDList(LPCITEMIDLIST list);
// With SHGFI_PIDL, item is an LPCITEMIDLIST, else a path. With
// SHGFI_SYSICONINDEX the answer is the system image list (as DWORD_PTR),
// otherwise non-zero on success.
DWORD_PTR SHGetFileInfo(const char* item, DWORD file_attributes, SHFILEINFO* info, UINT info_size, UINT flags);
// The system image list (owned by the process; never destroy it).
HIMAGELIST SystemImageList();

UINT ILGetSize(LPCITEMIDLIST list);  // bytes with the terminator; 0 for nullptr
LPITEMIDLIST ILClone(LPCITEMIDLIST list);
LPITEMIDLIST ILCloneFirst(LPCITEMIDLIST list);
LPITEMIDLIST ILCombine(LPCITEMIDLIST parent, LPCITEMIDLIST child);
LPITEMIDLIST ILFindLastID(LPCITEMIDLIST list);
LPITEMIDLIST ILGetNext(LPCITEMIDLIST list);
BOOL ILRemoveLastID(LPITEMIDLIST list);
BOOL ILIsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b);
BOOL ILIsEmpty(LPCITEMIDLIST list);
void ILFree(LPITEMIDLIST list);
HRESULT StrRetToBuf(STRRET* name, LPCITEMIDLIST list, char* buf, UINT max);

}  // namespace plat

using plat::ILClone;
using plat::ILCloneFirst;
using plat::ILCombine;
using plat::ILCreateFromPath;
using plat::ILFindLastID;
using plat::ILFree;
using plat::ILGetNext;
using plat::ILGetSize;
using plat::ILIsEmpty;
using plat::ILIsEqual;
using plat::ILRemoveLastID;
using plat::SHGetDesktopFolder;
using plat::SHGetFileInfo;
using plat::SHGetMalloc;
using plat::SHGetPathFromIDList;
using plat::SHGetSpecialFolderLocation;
using plat::SHGetSpecialFolderPath;
using plat::StrRetToBuf;
