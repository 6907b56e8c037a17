// The shell's namespace on a tree the test makes: a home folder with XDG
// user folders, a desktop folder, a mounted volume, a CD drive served from
// an image with a "mounted" disc, links and hidden folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <unistd.h>
#include <string>
#include <vector>
#include "plat/file.h"
#include "plat/gdi_surface.h"
#include "plat/path.h"
#include "plat/resource.h"
#include "plat/shell_folder.h"
#include "shell_fixture.h"

namespace {

using shelltest::Place;

// A failed call gives "<error>", so it shows up in a comparison of names instead of stopping the
// helper.
std::string Name(IShellFolder* folder, LPCITEMIDLIST child, DWORD flags = SHGDN_INFOLDER) {
  STRRET s{};
  if (FAILED(folder->GetDisplayNameOf(child, flags, &s))) return "<error>";
  char buf[512];
  StrRetToBuf(&s, child, buf, sizeof buf);
  return buf;
}

// The display names of a folder's children in the namespace's order.
std::vector<std::string> ChildNames(IShellFolder* folder, DWORD flags, std::vector<LPITEMIDLIST>* keep = nullptr) {
  // The enumerator pointer is tested as well as the result, since EnumObjects can succeed with
  // S_FALSE and hand back none.
  IEnumIDList* e = nullptr;
  std::vector<std::string> out;
  if (FAILED(folder->EnumObjects(nullptr, flags, &e)) || !e) return {"<error>"};
  std::vector<LPITEMIDLIST> kids;
  LPITEMIDLIST one = nullptr;
  ULONG got = 0;
  while (e->Next(1, &one, &got) == S_OK && got == 1) kids.push_back(one);
  e->Release();
  std::sort(kids.begin(), kids.end(), [&](LPITEMIDLIST a, LPITEMIDLIST b) {
    // CompareIDs returns its order in the low 16 bits of the HRESULT. The cast to short restores
    // the sign: 0xFFFF becomes -1, meaning that a comes before b.
    return static_cast<short>(folder->CompareIDs(0, a, b) & 0xFFFF) < 0;
  });
  for (LPITEMIDLIST k : kids) out.push_back(Name(folder, k));
  // With keep the lists pass to the caller, in the same order as the names, and the caller has to
  // ILFree each one. Without it they are freed here.
  if (keep) *keep = kids;
  else
    for (LPITEMIDLIST k : kids) ILFree(k);
  return out;
}

class Namespace : public shelltest::Fixture {};

TEST_F(Namespace, TheDesktopHoldsHomeUserFoldersComputerAndItsOwnFolders) {
  IShellFolder* desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  std::vector<LPITEMIDLIST> kids;
  // The order is part of the expectation: the attribute cases below pick children by their index
  // here, 0 for Home up to 5 for Projects.
  EXPECT_EQ(ChildNames(desktop, SHCONTF_FOLDERS, &kids),
            (std::vector<std::string>{"Home", "Documents", "Music", "Computer", "Linked", "Projects"}))
      << "hidden folders and files stay out";
  // Attributes: sub-folders, links, the file system.
  struct Case {
    std::size_t index;
    // Bits in on must be set and bits in off must be clear. A bit in neither is not checked, so a
    // case names only what matters for its item.
    ULONG on, off;
  } cases[] = {{0, SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER, SFGAO_LINK},
               {1, SFGAO_FOLDER | SFGAO_FILESYSTEM, SFGAO_HASSUBFOLDER},
               {2, SFGAO_FOLDER | SFGAO_HASSUBFOLDER, SFGAO_REMOVABLE},
               {3, SFGAO_FOLDER | SFGAO_HASSUBFOLDER, SFGAO_FILESYSTEM},
               {4, SFGAO_FOLDER | SFGAO_LINK, SFGAO_HIDDEN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // The value goes both ways: it carries in the attributes asked about and comes back with those
    // that hold. It therefore has to be filled again for each item.
    ULONG a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_LINK | SFGAO_REMOVABLE | SFGAO_HIDDEN;
    LPCITEMIDLIST one = kids[c.index];
    ASSERT_EQ(desktop->GetAttributesOf(1, &one, &a), S_OK);
    EXPECT_EQ(a & c.on, c.on);
    EXPECT_EQ(a & c.off, 0u);
  }
  EXPECT_EQ(Name(desktop, kids[2], SHGDN_FORPARSING), Place("home/Music"));
  // Files come with SHCONTF_NONFOLDERS, hidden entries with SHCONTF_INCLUDEHIDDEN.
  IShellFolder* projects = nullptr;
  ASSERT_EQ(desktop->BindToObject(kids[5], nullptr, &projects), S_OK);
  EXPECT_EQ(ChildNames(projects, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS), (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(ChildNames(projects, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN),
            (std::vector<std::string>{".cache", "notes.txt"}));
  projects->Release();
  IShellFolder* none = nullptr;
  // ILCreateFromPath gives a list that starts at the desktop, so the desktop folder can take it
  // whole although the file lies two levels down.
  LPITEMIDLIST file = ILCreateFromPath(Place("home/Desktop/Projects/notes.txt"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(FAILED(desktop->BindToObject(file, nullptr, &none))) << "a file is no folder";
  ILFree(file);
  for (LPITEMIDLIST k : kids) ILFree(k);
  desktop->Release();
}

TEST_F(Namespace, ComputerHoldsTheFileSystemVolumesAndCdDrivesByLetter) {
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  LPITEMIDLIST drives = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
  IShellFolder* computer = nullptr;
  ASSERT_EQ(desktop->BindToObject(drives, nullptr, &computer), S_OK);
  std::vector<LPITEMIDLIST> kids;
  EXPECT_EQ(ChildNames(computer, SHCONTF_FOLDERS, &kids),
            (std::vector<std::string>{"File System", "STICK", "Audio (E:)", "CD Drive (F:)"}));
  // The checks below index up to kids[3], so a wrong count has to end the test here.
  ASSERT_EQ(kids.size(), 4u);
  ULONG a = SFGAO_REMOVABLE | SFGAO_FILESYSTEM;
  LPCITEMIDLIST stick = kids[1];
  computer->GetAttributesOf(1, &stick, &a);
  // Both bits were asked for and both must come back: the stick is removable and has a path. The
  // empty drive below has to lose the file system bit.
  EXPECT_EQ(a, SFGAO_REMOVABLE | SFGAO_FILESYSTEM);
  // The empty drive: removable, no path, no children, not an error.
  LPCITEMIDLIST empty = kids[3];
  a = SFGAO_REMOVABLE | SFGAO_FILESYSTEM;
  computer->GetAttributesOf(1, &empty, &a);
  EXPECT_EQ(a, SFGAO_REMOVABLE);
  IShellFolder* drive = nullptr;
  // Binding to a drive without a disc must work, since an empty drive is a folder with no children
  // and not a failure.
  ASSERT_EQ(computer->BindToObject(kids[3], nullptr, &drive), S_OK);
  EXPECT_TRUE(ChildNames(drive, SHCONTF_FOLDERS).empty());
  drive->Release();
  // The mounted disc lists its folders.
  ASSERT_EQ(computer->BindToObject(kids[2], nullptr, &drive), S_OK);
  EXPECT_EQ(ChildNames(drive, SHCONTF_FOLDERS), (std::vector<std::string>{"Extras"}));
  drive->Release();
  // The computer's display name, as the folder panel finds its node by it.
  SHFILEINFO info{};
  // The item list travels through the char pointer parameter; SHGFI_PIDL tells the function to
  // read it as a list.
  SHGetFileInfo(reinterpret_cast<const char*>(drives), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
  EXPECT_STREQ(info.szDisplayName, "Computer");
  // The buffer starts out non-empty, so the last check proves that a failed lookup clears it.
  char path[260] = "x";
  EXPECT_FALSE(SHGetPathFromIDList(drives, path)) << "a virtual folder has no path";
  EXPECT_STREQ(path, "");
  for (LPITEMIDLIST k : kids) ILFree(k);
  ILFree(drives);
  computer->Release();
  desktop->Release();
}

TEST_F(Namespace, ItemIdListsMapBackToTheirPaths) {
  // The paths cover the different starting points: the desktop and a folder on it, home, a user
  // folder, a volume, a disc and the plain file system down to its root.
  const std::string cases[] = {Place("home/Desktop"), Place("home/Desktop/Projects"), Place("home"),
                               Place("home/Music/Albums"), Place("media/STICK/songs"), Place("cd/Audio/Extras"), "/usr/share",
                               "/"};
  for (const std::string& p : cases) {
    SCOPED_TRACE(p);
    LPITEMIDLIST list = ILCreateFromPath(p);
    ASSERT_TRUE(list);
    char back[260] = {};
    ASSERT_TRUE(SHGetPathFromIDList(list, back));
    EXPECT_EQ(std::string(back), p);
    // A copy, taken apart and put together, names the same folder.
    LPITEMIDLIST last = ILClone(ILFindLastID(list));
    // ILRemoveLastID shortens the list in place, so it works on a copy. The last item is cloned
    // too, because ILFindLastID only points into the original.
    LPITEMIDLIST parent = ILClone(list);
    // The desktop's own list is empty and has nothing to remove, so the call returns false and the
    // rebuilding is skipped for it.
    if (ILRemoveLastID(parent)) {
      LPITEMIDLIST again = ILCombine(parent, last);
      EXPECT_TRUE(ILIsEqual(again, list));
      ILFree(again);
    }
    ILFree(parent);
    ILFree(last);
    ILFree(list);
  }
  // A path that does not exist and one that is not absolute both give no list at all.
  EXPECT_EQ(ILCreateFromPath(Place("home/missing")), nullptr);
  EXPECT_EQ(ILCreateFromPath("relative/path"), nullptr);
  // The desktop itself is the empty list, and its path the desktop folder.
  LPITEMIDLIST desk = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desk), S_OK);
  EXPECT_TRUE(ILIsEmpty(desk));
  EXPECT_EQ(plat::PathFromIDList(desk), Place("home/Desktop"));
  ILFree(desk);
  char music[260];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, music, CSIDL_MYMUSIC, FALSE));
  EXPECT_EQ(std::string(music), Place("home/Music"));
  // Parsing names relative to a folder.
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  LPITEMIDLIST home = ILCreateFromPath(Place("home"));
  IShellFolder* home_folder = nullptr;
  ASSERT_EQ(desktop->BindToObject(home, nullptr, &home_folder), S_OK);
  LPITEMIDLIST rel = nullptr;
  // The attributes are a question on the way in and the answer on the way out; SFGAO_FOLDER
  // surviving means the parsed item is a folder.
  ULONG attrs = SFGAO_FOLDER;
  ASSERT_EQ(home_folder->ParseDisplayName(nullptr, nullptr, "Music/Albums", nullptr, &rel, &attrs), S_OK);
  EXPECT_EQ(attrs, SFGAO_FOLDER);
  // The parsed list starts at the home folder, so home's own list has to go in front before it can
  // be turned into a path.
  LPITEMIDLIST full = ILCombine(home, rel);
  EXPECT_EQ(plat::PathFromIDList(full), Place("home/Music/Albums"));
  // A name must stay below the folder that parses it, so climbing out with ".." fails.
  EXPECT_TRUE(FAILED(home_folder->ParseDisplayName(nullptr, nullptr, "../etc", nullptr, &rel, nullptr)));
  ILFree(full);
  ILFree(home);
  home_folder->Release();
  desktop->Release();
}

TEST_F(Namespace, CdDrivesAreKnownByTheirLetterWithOrWithoutADisc) {
  LPITEMIDLIST drives = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  IShellFolder* computer = nullptr;
  ASSERT_EQ(desktop->BindToObject(drives, nullptr, &computer), S_OK);
  std::vector<LPITEMIDLIST> kids;
  ASSERT_EQ(ChildNames(computer, SHCONTF_FOLDERS, &kids).size(), 4u);
  const char letters[] = {0, 0, 'E', 'F'};  // File System, STICK, Audio (E:), CD Drive (F:)
  for (std::size_t k = 0; k < kids.size(); ++k) {
    SCOPED_TRACE(k);
    // A child's list is relative to Computer. Only with Computer's own list in front does it lead
    // from the desktop to the drive, and only then is a letter expected.
    LPITEMIDLIST full = ILCombine(drives, kids[k]);
    EXPECT_EQ(plat::CdLetterFromIDList(full), letters[k]);
    EXPECT_EQ(plat::CdLetterFromIDList(kids[k]), 0) << "a relative list names no drive";
    ILFree(full);
  }
  // A folder on the disc is not the drive itself.
  LPITEMIDLIST extras = ILCreateFromPath(Place("cd/Audio/Extras"));
  ASSERT_TRUE(extras);
  // Here 0 means that no drive is named. It is also the answer for a null list, so callers need no
  // check of their own.
  EXPECT_EQ(plat::CdLetterFromIDList(extras), 0);
  EXPECT_EQ(plat::CdLetterFromIDList(nullptr), 0);
  ILFree(extras);
  for (LPITEMIDLIST k : kids) ILFree(k);
  ILFree(drives);
  computer->Release();
  desktop->Release();
}

TEST_F(Namespace, SmallIconsComeFromTheResourceLibrary) {
  SHFILEINFO info{};
  // One call gives two results: the return value is the shared list's handle, and info.iIcon is
  // the index into it.
  auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfo(Place("home/Music").c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ASSERT_TRUE(list);
  EXPECT_EQ(list, plat::SystemImageList());
  // The count covers the whole Icon enum, overlays included, so a new icon means changing this
  // number.
  EXPECT_EQ(ImageList_GetImageCount(list), 14);
  int folder = info.iIcon;
  SHGetFileInfo(Place("home/Music").c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_OPENICON);
  EXPECT_NE(info.iIcon, folder) << "an open folder has its own icon";
  // The path does not exist; with SHGFI_USEFILEATTRIBUTES the icon and the type come from the name
  // alone. The upper case extension must still be known as audio, unlike the text file's below.
  SHGetFileInfo("/x/song.MP3", 0, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_TYPENAME);
  int audio = info.iIcon;
  EXPECT_STREQ(info.szTypeName, "MP3 File");
  SHGetFileInfo("/x/notes.txt", 0, &info, sizeof info, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX);
  EXPECT_NE(info.iIcon, audio);
  // The folder icon's body is the library's yellow.
  HBITMAP bm = CreateBitmap(16, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // An image list offers no direct look at its pixels here, so the icon is drawn into a bitmap and
  // one pixel is read back.
  ImageList_Draw(list, folder, dc, 0, 0, ILD_NORMAL);
  // The expected colour is (242, 199, 92), while the drawn stand-by folder uses (240, 200, 90).
  // The exact match therefore shows that the icon came from the library and not from the fallback.
  EXPECT_EQ(GetPixel(dc, 8, 9), RGB(0xF2, 0xC7, 0x5C));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

}  // namespace
