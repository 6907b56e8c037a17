// The tree the shell tests browse, made once per test program under its
// temporary folder:
//   home/                       HOME, with .config/user-dirs.dirs
//     Desktop/                  the desktop folder
//       Projects/notes.txt      a folder with a file and a hidden folder
//       Projects/.cache/
//       Linked -> ../Music/Albums   a link to a folder
//       .secret/                a hidden folder
//       readme.txt              a file (files stay out of folder lists)
//     Documents/                no sub-folders
//     Music/Albums/             one sub-folder
//   media/STICK/songs/          a mounted volume under the mount roots
//   cd/Audio/Extras/            where the disc of drive E: is mounted
//   images/E, images/F          the CD drives (the image back end); F: has
//                               no disc mounted
// The CD back end is chosen once per process, so the environment is set
// before the first test runs and stays for the whole program. Place(rel)
// is the full path of a tree entry.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"

namespace shelltest {

inline std::string& Root() {
  static std::string root;
  return root;
}

inline std::string Place(const std::string& rel) { return rel.empty() ? Root() : plat::Join(Root(), rel); }

class Environment : public testing::Environment {
 public:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("shellns");
    ASSERT_TRUE(dir);
    Root() = plat::Normalize(*dir);
    for (const char* d : {"home/Desktop/Projects/.cache", "home/Desktop/.secret", "home/Documents",
                          "home/Music/Albums", "home/.config", "media/STICK/songs", "cd/Audio/Extras", "images/E",
                          "images/F"})
      ASSERT_TRUE(plat::CreateFolders(Place(d)));
    ASSERT_TRUE(plat::WriteFileAtomic(Place("home/Desktop/Projects/notes.txt"), "notes"));
    ASSERT_TRUE(plat::WriteFileAtomic(Place("home/Desktop/readme.txt"), "read me"));
    ASSERT_EQ(::symlink("../Music/Albums", Place("home/Desktop/Linked").c_str()), 0);
    ASSERT_TRUE(plat::WriteFileAtomic(Place("home/.config/user-dirs.dirs"),
                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                      "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                      "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                                      "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"));
    // The mount table: the stick, the disc of E: and a mount outside the
    // mount roots (not a volume of ours). Blanks are escaped as the kernel does.
    ASSERT_TRUE(plat::WriteFileAtomic(Place("mounts"),
                                      "/dev/sdz1 " + Place("media/STICK") + " vfat rw 0 0\n" + Place("images/E") + " " +
                                          Place("cd/Audio") + " iso9660 ro 0 0\n" +
                                          "tmpfs /run/some\\040place tmpfs rw 0 0\n"));
    ::setenv("HOME", Place("home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("QMZ_MOUNTS", Place("mounts").c_str(), 1);
    ::setenv("QMZ_MOUNT_ROOTS", Place("media").c_str(), 1);
    ::setenv("QMZ_CD_BACKEND", "image", 1);
    ::setenv("QMZ_CD_IMAGE", (Place("images/E") + ":" + Place("images/F")).c_str(), 1);
    ::setenv("QMZ_CD_FIRST_LETTER", "E", 1);
    // The namespace's icons come from the resource library.
    auto lib = plat::LoadResourceLibrary("QMZ_DllEng.dll");
    ASSERT_TRUE(lib.ok()) << lib.error().message;
    plat::SetResourceHandle(*lib);
  }
  void TearDown() override {
    if (!Root().empty()) (void)plat::DeleteFolderTree(Root());
  }
};

// Tests of the tree derive from this, which makes sure the tree is there.
class Fixture : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Root().empty()) << "the shell test environment is not set up"; }
};

}  // namespace shelltest
