/*
 * Tests how a file's kind is recognised and a group of small helpers for names, texts, window
 * positions, folders and the help library. Sniffing is driven with hand-made headers, with bare
 * names, and with real files that are then shortened or damaged; the same bytes go in through a
 * file and through a stream and must give the same number. Kind 23 is the answer for anything not
 * recognised, including empty and missing input. The helper tests work on real files, environment
 * variables and a stub library, so their steps depend on the order in which they stand.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "helpers.h"
#include "picture_fixtures.h"
#include "picture_tools/memory_stream.h"
#include "plat/file.h"
#include "plat/locations.h"
#include "sniff.h"

namespace {

using namespace pqzimg;
using Bytes = std::vector<std::uint8_t>;

// Zero-fills up to the given size but never shortens a longer start, so a signature is followed by
// neutral bytes instead of the end of the data. Taking ints lets values such as 0xFF be listed
// without a cast.
Bytes Head(std::initializer_list<int> start, std::size_t size = 20) {
  Bytes b(std::max(size, start.size()), 0);
  std::size_t i = 0;
  for (int v : start) b[i++] = static_cast<std::uint8_t>(v);
  return b;
}
// Copies by the string's length, so zero bytes inside the text survive, provided the caller built
// the string with an explicit length.
Bytes Text(const std::string& s, std::size_t size = 20) {
  Bytes b(std::max(size, s.size()), 0);
  std::copy(s.begin(), s.end(), b.begin());
  return b;
}
// An EXIF JPEG whose APP1 is followed by the given segment marker.
Bytes ExifThen(int marker, const std::string& text) {
  // The APP1 length of 8 counts its own two bytes and the six of the Exif mark. From offset 4 that
  // leads to offset 12, exactly where the next marker starts, so a reader that follows the length
  // finds it.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0, 0xFF, static_cast<std::uint8_t>(marker), 0x00, 0x10};
  for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
  b.resize(40, 0);
  return b;
}

TEST(Sniff, ByContent) {
  // Some literals need care: a zero inside a text is kept only by giving the length, and the video
  // CD text is split because C and D are hex digits and would be drawn into the escape before
  // them. The cases also fix limits of the matching: a lower-case doctype is not recognised though
  // lower-case html is, and an icon file with two images counts as unknown.
  struct Case {
    const char* what;
    Bytes bytes;
    int kind;
  } cases[] = {
      {"EDI", Text(std::string("EDI\0", 4)), 0},
      {"JPEG", Head({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}), 1},
      {"Photoshop JPEG", Text(std::string("\xFF\xD8\xFF\xED\x00\x20", 6) + "Photoshop 3.0"), 2},
      {"EXIF then Photoshop", ExifThen(0xED, "Photoshop 3.0"), 2},
      {"EXIF then DQT", ExifThen(0xDB, std::string("\x00\x43\x00\x10", 4)), 1},
      {"GIF87a", Text("GIF87a"), 3},
      {"GIF89a", Text("GIF89a"), 3},
      {"PCX", Head({0x0A, 5, 1, 8, 0, 0, 0, 0, 19, 0, 9, 0}), 4},
      {"BMP", Head({'B', 'M', 0x36, 0x10, 0, 0, 0, 0, 0, 0}), 5},
      {"WMF", Head({0xD7, 0xCD, 0xC6, 0x9A, 0, 0}), 6},
      {"EMF", Head({1, 0, 0, 0, 0x6C, 0, 0, 0}), 7},
      {"icon", Head({0, 0, 1, 0, 1, 0}), 8},
      {"icon with two images", Head({0, 0, 1, 0, 2, 0}), 23},
      {"AutoCAD", Text("AC1009"), 9},
      {"AutoCAD 101x", Text("AC1015"), 9},
      {"BA DA", Head({0xBA, 0xDA}), 10},
      {"TIFF II", Head({'I', 'I', '*', 0}), 11},
      {"TIFF MM*", Head({'M', 'M', '*', 0}), 11},
      {"TIFF big-endian", Head({'M', 'M', 0, 0x2A}), 11},
      {"Photoshop document", Head({'8', 'B', 'P', 'S', 0, 1, 0}), 12},
      {"HWP", Text("HWP Document File V3.00"), 13},
      {"HTML upper", Text("<HTML><BODY>"), 14},
      {"HTML lower", Text("<html><body>"), 14},
      {"doctype upper", Text("<!DOCTYPE HTML PUBLIC"), 14},
      {"doctype lower", Text("<!doctype html>"), 23},
      {"Galmuri", Text("(c) KSR Galmuri File"), 15},
      {"video CD", Text("RIFF\x10\x20\x30\x40" "CDXAfmt "), 17},
      {"cabinet", Text("MSCF"), 18},
      {"compound", Head({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}), 19},
      {"firm's word processor", Head({'B', 'R', 'A', 'N', 'T', 'E', 'L', ' ', 186, 167, 183, 206, 180, 220, 188, 214}), 20},
      {"Targa RLE", Head({0, 0, 0x0A, 0, 0, 0}), 21},
      {"Targa", Head({0, 0, 2, 0, 0, 0}), 21},
      {"Targa mapped RLE", Head({0, 1, 9, 0, 0, 0}), 21},
      {"PNG", Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A}), 22},
      {"ID3", Text("ID3\x03"), 26},
      {"MP3 frame", Head({0xFF, 0xFB, 0x90}), 26},
      {"text", Text("hello, world"), 23},
      {"empty", Bytes{}, 23},
  };
  const std::string dir = pqztest::TempDir("sniff");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/f" + std::to_string(++n) + ".bin";
    pqztest::WriteBytes(file, c.bytes);
    EXPECT_EQ(SniffFileKind(file, nullptr, true), c.kind);
    pqz::MemoryStream stream(c.bytes);
    // Leaves the position at the end on purpose: the sniffer has to go back to the start itself,
    // or it would read nothing and answer 23.
    stream.Seek(stream.size());
    EXPECT_EQ(SniffFileKind("", &stream, true), c.kind) << "from a stream";
  }
  // The .jpg name does not help here; when content is asked for, a file that can't be read is
  // unknown and the extension is not used instead.
  EXPECT_EQ(SniffFileKind(dir + "/missing.jpg", nullptr, true), 23);
  EXPECT_EQ(SniffFileKind("", nullptr, true), 23);
}

TEST(Sniff, ByExtension) {
  // None of these files is created, so the answer comes from the name alone. Case is ignored, and
  // an extension may run on past a known one: jpegx still counts as JPEG and TIFFX as TIFF. The
  // doc, xls and ppt names share the kind that compound files get by content.
  struct Case {
    const char* name;
    int kind;
  } cases[] = {{"a.jpeg", 1}, {"A.JPG", 1}, {"b.jpe", 1},   {"c.gif", 3},   {"d.pcx", 4},   {"e.bmp", 5},
               {"f.wmf", 6},  {"g.emf", 7}, {"h.ico", 8},   {"i.dwg", 9},   {"j.tif", 11},  {"k.tiff", 11},
               {"l.TIFFX", 11}, {"m.psd", 12}, {"n.hwp", 13}, {"o.doc", 19}, {"p.xls", 19}, {"q.ppt", 19},
               {"r.gul", 20}, {"s.tga", 21}, {"t.png", 22},  {"u.mp3", 26},  {"v.edi", 0},   {"w.txt", 23},
               {"noext", 23}, {"x.jpegx", 1}};
  for (const Case& c : cases) EXPECT_EQ(SniffFileKind(c.name, nullptr, false), c.kind) << c.name;
}

// Files written by ImageMagick sniff as what they are; every truncation and
// corrupted copies sniff without harm.
TEST(Sniff, RealFilesTruncatedAndCorrupted) {
  const std::string dir = pqztest::TempDir("sniffreal");
  pqztest::WritePpm(pqztest::SixteenColors(24, 16), dir + "/src.ppm");
  struct Case {
    const char* out;
    int kind;
  } cases[] = {{"JPEG:a.jpg", 1}, {"GIF:a.gif", 3}, {"PCX:a.pcx", 4}, {"BMP3:a.bmp", 5}, {"TIFF:a.tif", 11},
               {"PNG:a.png", 22}, {"ICO:a.ico", 8}};
  // A fixed seed makes the damaged copies the same in every run, so a failure can be repeated.
  std::mt19937 rng(31);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out(c.out);
    const std::string file = dir + "/" + out.substr(out.find(':') + 1);
    // The part up to the colon names the format for ImageMagick and the rest is the file name, so
    // "JPEG:a.jpg" becomes the prefix followed by the quoted full path.
    ASSERT_TRUE(pqztest::Shell("/usr/bin/convert '" + dir + "/src.ppm' " + out.substr(0, out.find(':') + 1) + "'" + file + "'"));
    EXPECT_EQ(SniffFileKind(file, nullptr, true), c.kind);
    const Bytes good = pqztest::ReadBytes(file);
    // Starts at length 0 and cuts within the first 64 bytes, so signatures and header fields get
    // broken off at each possible place.
    for (std::size_t len = 0; len < std::min<std::size_t>(good.size(), 64); ++len) {
      pqz::MemoryStream s(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)));
      const int k = SniffFileKind("", &s, true);
      // A shortened file may well be taken for another kind, so only the range is checked, without
      // the numbers 16, 24 and 25, which are not expected as answers.
      EXPECT_TRUE(k <= 26 && k != 16 && k != 24 && k != 25) << k;
    }
    for (int i = 0; i < 200; ++i) {
      // Keeps 40 bytes and overwrites one, so the damage falls in the header that sniffing looks
      // at, not in picture data far behind it.
      Bytes bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(good.size(), 40)));
      bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      pqz::MemoryStream s(bad);
      const int k = SniffFileKind("", &s, true);
      EXPECT_TRUE(k <= 26) << k;
    }
  }
  // An EXIF length that points past the end of the file.
  pqz::MemoryStream s(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f'});
  EXPECT_EQ(SniffFileKind("", &s, true), 1);
}

TEST(Helpers, NamesAndTexts) {
  const std::string dir = pqztest::TempDir("names");
  // The first choice is the plain name with the new extension; a number is added only when that
  // name is taken, counting up from 1. Each file written below takes one more name away.
  EXPECT_EQ(UniqueFileName(dir + "/pic.jpg", ".bmp"), dir + "/pic.bmp");
  pqztest::WriteBytes(dir + "/pic.bmp", {1});
  EXPECT_EQ(UniqueFileName(dir + "/pic.jpg", ".bmp"), dir + "/pic-1.bmp");
  pqztest::WriteBytes(dir + "/pic-1.bmp", {1});
  EXPECT_EQ(UniqueFileName(dir + "/pic.jpg", ".bmp"), dir + "/pic-2.bmp");
  // An empty extension keeps the file's own, so pic.bmp and pic-1.bmp are both taken and the
  // answer is number 2.
  EXPECT_EQ(UniqueFileName(dir + "/pic.bmp", ""), dir + "/pic-2.bmp");
  std::string long_text;
  // A hundred pieces of five characters make 500; removing three from each leaves 200.
  for (int i = 0; i < 100; ++i) long_text += "ab<x>";
  EXPECT_EQ(RemoveAll(long_text, "<x>").size(), 200u) << "texts past 255 characters lose every piece";
  // Of three dashes in a row the first two go and the third stays, as it has no partner.
  EXPECT_EQ(RemoveAll("a--b---c", "--"), "ab-c");
  EXPECT_EQ(BrToCrLf("one<BR>two<br>three<BR>"), "one\r\ntwo<br>three\r\n");
  EXPECT_EQ(IncludeBackslash("/a/b"), "/a/b/");
  EXPECT_EQ(IncludeBackslash("/a/b/"), "/a/b/");
  EXPECT_TRUE(IsWinNT());
}

TEST(Helpers, FormPositions) {
  const SIZE form{400, 300}, screen{1920, 1080};
  // A window is moved until it lies on the screen, its size unchanged: left 1900 with width 400
  // would end at 2300, so it becomes 1920 - 400 = 1520, and top 1060 becomes 1080 - 300 = 780. A
  // negative left becomes 0.
  struct Case {
    const char* stored;
    int left, top, width, height;
  } cases[] = {{"  100    50   400   300", 100, 50, 400, 300},
               {"  -20    50   400   300", 0, 50, 400, 300},
               {" 1900    50   400   300", 1520, 50, 400, 300},
               {"  100  1060   400   300", 100, 780, 400, 300}};
  for (const Case& c : cases) {
    auto p = ReadFormPosition(c.stored, form, screen);
    ASSERT_TRUE(p) << c.stored;
    EXPECT_EQ(p->left, c.left);
    EXPECT_EQ(p->top, c.top);
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->height, c.height);
  }
  // One unreadable number rejects the whole stored text, so no half-read position is returned.
  EXPECT_FALSE(ReadFormPosition("  1x0    50   400   300", form, screen));
  EXPECT_FALSE(ReadFormPosition("", form, screen));
}

TEST(Helpers, SpecialFoldersComeFromTheUsersFolders) {
  const std::string home = std::getenv("HOME");
  ASSERT_TRUE(plat::CreateFolders(home + "/.config"));
  // The folder names are given relative to $HOME, as desktop systems store them, so the reader has
  // to expand that variable. Templates is left out on purpose and must fall back to its usual name
  // under the home folder.
  ASSERT_TRUE(plat::WriteFileAtomic(home + "/.config/user-dirs.dirs",
                                    "XDG_PICTURES_DIR=\"$HOME/사진\"\nXDG_DOCUMENTS_DIR=\"$HOME/문서\"\n"));
  EXPECT_EQ(SpecialFolder("My Pictures"), home + "/사진/");
  EXPECT_EQ(SpecialFolder("My Documents"), home + "/문서/");
  EXPECT_EQ(SpecialFolder("TEMPLATES"), home + "/Templates/");
  EXPECT_EQ(SpecialFolder("Documents and Settings User"), home + "/");
  EXPECT_EQ(SpecialFolder("System32"), plat::ProgramFolder() + "/");
  // A name that is not known gives the program folder, not an empty string. The results here end
  // in a slash, so callers can append a file name directly.
  EXPECT_EQ(SpecialFolder("anything"), plat::ProgramFolder() + "/");
  EXPECT_EQ(WindowsFolder(), plat::DataFolder() + "/");
  EXPECT_EQ(TempFolder(), plat::TempFolder() + "/");
  ASSERT_TRUE(plat::DeleteFile(home + "/.config/user-dirs.dirs"));
}

// The help library is loaded from an absolute path only, once, and freed by
// CloseHelp; a missing library or export shows nothing.
TEST(Helpers, HelpLibraryLoadUseUnload) {
  const std::string out = pqztest::TempDir("help") + "/topics.txt";
  // Set before the library is first opened, since this variable tells the stub where to record the
  // topics it is shown.
  setenv("QMZ_HELP_STUB_OUT", out.c_str(), 1);
  const std::string stub = std::string(QMZ_TEST_LIBRARY_DIR) + "/libpqzimg_help_stub.so";
  OpenHelp(stub, nullptr, "resize");
  OpenHelp(stub, nullptr, "rotate");
  CloseHelp("HH Parent", nullptr);
  OpenHelp("libpqzimg_help_stub.so", nullptr, "relative");  // no search path: nothing
  // Opening after CloseHelp must load the library afresh; the topic "again" in the record proves
  // that it did.
  OpenHelp(stub, nullptr, "again");
  CloseHelp("HH Parent", nullptr);
  OpenHelp("/nonexistent/PQZHelp.so", nullptr, "missing");
  CloseHelp("HH Parent", nullptr);
  // The record holds just the three topics opened through the absolute path; "relative" and
  // "missing" must leave no trace.
  const auto topics = pqztest::ReadBytes(out);
  EXPECT_EQ(std::string(topics.begin(), topics.end()), "resize\nrotate\nagain\n");
  unsetenv("QMZ_HELP_STUB_OUT");
  EXPECT_EQ(ScreenColorDepth(), 32);
}

}  // namespace
