// The publisher's tool for the live-update lists.
//
//   qmz-update-sign keygen <private key> <public key>
//       Makes an Ed25519 key pair: the private key (PEM, mode 0600; an
//       existing file is never replaced) and the public key (PEM), which
//       ships beside the live-update program as QMZ_LiveUpdate.pub.
//   qmz-update-sign hash <list> <folder>
//       Writes every item's Sha256 and RealFileSize from its file
//       (RealFileName) in the folder; every other line stays as it was.
//   qmz-update-sign sign <list> <private key>
//       Writes <list>.sig, the signature of the list's exact bytes. A list
//       without VERSION, or with an item lacking Sha256 or RealFileSize, is
//       not signed (the updater would refuse it).
//   qmz-update-sign verify <list> <public key>
//       Exit status 0 when <list>.sig is the key's signature of the list;
//       otherwise a message and status 1.
// Exit status 2 for wrong use.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "parser.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/text.h"
#include "signature.h"

namespace {

using QMZ::LiveUpdate::QMZ_LiveUpdateParser;

int Usage() {
  std::fprintf(stderr,
               "usage: qmz-update-sign keygen <private key> <public key>\n"
               "       qmz-update-sign hash <list> <folder>\n"
               "       qmz-update-sign sign <list> <private key>\n"
               "       qmz-update-sign verify <list> <public key>\n");
  return 2;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "qmz-update-sign: %s\n", text.c_str());
  return 1;
}

int KeyGen(const std::string& private_path, const std::string& public_path) {
  std::string priv, pub;
  if (auto s = QMZ::LiveUpdate::GenerateKeyPair(&priv, &pub); !s) return Fail(s.error().message);
  const int fd = ::open(private_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Fail("cannot create " + private_path + ": " + std::strerror(errno));
  const bool written = ::write(fd, priv.data(), priv.size()) == static_cast<ssize_t>(priv.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(private_path.c_str());
    return Fail("cannot write " + private_path);
  }
  if (auto s = plat::WriteFileAtomic(public_path, pub); !s) return Fail(s.error().message);
  std::printf("private key: %s (keep it secret)\npublic key:  %s (ship it as QMZ_LiveUpdate.pub)\n",
              private_path.c_str(), public_path.c_str());
  return 0;
}

// A list as lines, each with its own line ending, grouped into blocks the
// way the updater reads them.
struct Line {
  std::string text;  // without the line ending
  std::string end;   // "\n", "\r\n" or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back({text.substr(pos), ""});
      break;
    }
    Line l{text.substr(pos, nl - pos), "\n"};
    if (!l.text.empty() && l.text.back() == '\r') {
      l.text.pop_back();
      l.end = "\r\n";
    }
    lines.push_back(std::move(l));
    pos = nl + 1;
  }
  return lines;
}

bool IsBlank(const std::string& s) { return QMZ_LiveUpdateParser::TrimSpaces(s).empty(); }

bool IsGeneralHeader(const std::string& raw) {
  const std::string line = QMZ_LiveUpdateParser::StripComment(raw);
  return line.size() >= 2 && line.front() == '[' && line.find(']') == line.size() - 1 &&
         plat::EqualsNoCaseAscii(QMZ_LiveUpdateParser::TrimBlanks(line.substr(1, line.size() - 2)), "GENERAL");
}

int Hash(const std::string& list_path, const std::string& folder) {
  auto text = plat::ReadFile(list_path);
  if (!text) return Fail(text.error().message);
  std::vector<Line> lines = SplitLines(*text);
  const std::string eol = (!lines.empty() && lines.front().end == "\r\n") ? "\r\n" : "\n";
  // The updater reads a block only when an empty line closes it.
  if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
  std::vector<Line> out;
  std::size_t i = 0;
  int items = 0;
  while (i < lines.size()) {
    if (IsBlank(lines[i].text)) {
      out.push_back(lines[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < lines.size() && !IsBlank(lines[end].text)) ++end;
    bool general = false;
    std::string name;
    for (std::size_t k = i; k < end; ++k) {
      general = general || IsGeneralHeader(lines[k].text);
      std::string v;
      if (QMZ_LiveUpdateParser::ReadValue(QMZ_LiveUpdateParser::StripComment(lines[k].text), "RealFileName", &v) ==
          S_OK)
        name = QMZ_LiveUpdateParser::TrimSpaces(v);
    }
    if (general || name.empty()) {
      out.insert(out.end(), lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end));
      i = end;
      continue;
    }
    auto path = plat::JoinFileName(folder, name);
    if (!path) return Fail("RealFileName '" + name + "' is not a plain file name");
    auto size = plat::FileSize(*path);
    if (!size) return Fail(size.error().message);
    auto sum = QMZ::LiveUpdate::FileSha256Hex(*path);
    if (!sum) return Fail(sum.error().message);
    bool have_sha = false, have_size = false;
    std::string block_eol = lines[i].end.empty() ? eol : lines[i].end;
    for (std::size_t k = i; k < end; ++k) {
      const std::string stripped = QMZ_LiveUpdateParser::StripComment(lines[k].text);
      std::string v;
      if (QMZ_LiveUpdateParser::ReadValue(stripped, "Sha256", &v) == S_OK) {
        out.push_back({"Sha256 = " + *sum, lines[k].end});
        have_sha = true;
      } else if (QMZ_LiveUpdateParser::ReadValue(stripped, "RealFileSize", &v) == S_OK) {
        out.push_back({"RealFileSize = " + std::to_string(*size), lines[k].end});
        have_size = true;
      } else {
        out.push_back(lines[k]);
      }
    }
    if (!have_size) out.push_back({"RealFileSize = " + std::to_string(*size), block_eol});
    if (!have_sha) out.push_back({"Sha256 = " + *sum, block_eol});
    ++items;
    i = end;
  }
  std::string result;
  for (const Line& l : out) result += l.text + l.end;
  if (!out.empty() && !IsBlank(out.back().text)) result += eol;  // close the last block
  if (auto s = plat::WriteFileAtomic(list_path, result); !s) return Fail(s.error().message);
  std::printf("%d item(s) hashed in %s\n", items, list_path.c_str());
  return 0;
}

// What the updater would refuse in a list regardless of where it runs.
std::string ListProblem(const std::string& text) {
  bool version = false;
  std::vector<Line> lines = SplitLines(text);
  std::size_t i = 0;
  while (i < lines.size()) {
    if (IsBlank(lines[i].text)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lines.size() && !IsBlank(lines[end].text)) ++end;
    bool general = false, sha = false, size = false;
    std::string name;
    for (std::size_t k = i; k < end; ++k) {
      general = general || IsGeneralHeader(lines[k].text);
      const std::string s = QMZ_LiveUpdateParser::StripComment(lines[k].text);
      std::string v;
      if (QMZ_LiveUpdateParser::ReadValue(s, "VERSION", &v) == S_OK && QMZ_LiveUpdateParser::ReadVersion(v) != 0)
        version = true;
      if (QMZ_LiveUpdateParser::ReadValue(s, "RealFileName", &v) == S_OK) name = v;
      if (QMZ_LiveUpdateParser::ReadValue(s, "Sha256", &v) == S_OK && v.size() == 64) sha = true;
      QWORD n = 0;
      if (QMZ_LiveUpdateParser::ReadInteger(s, "RealFileSize", &n) == S_OK && n > 0) size = true;
    }
    if (!general && !name.empty() && (!sha || !size))
      return "the item " + name + " has no Sha256 or RealFileSize (run 'hash' first)";
    i = end;
  }
  if (!version) return "the list has no [GENERAL] block with a VERSION";
  return {};
}

int Sign(const std::string& list_path, const std::string& private_path) {
  auto list = plat::ReadFile(list_path);
  if (!list) return Fail(list.error().message);
  if (const std::string problem = ListProblem(*list); !problem.empty()) return Fail(list_path + ": " + problem);
  auto key = plat::ReadFile(private_path);
  if (!key) return Fail(key.error().message);
  auto sig = QMZ::LiveUpdate::SignData(*key, *list);
  if (!sig) return Fail(sig.error().message);
  if (auto s = plat::WriteFileAtomic(list_path + ".sig", *sig); !s) return Fail(s.error().message);
  std::printf("signed: %s.sig\n", list_path.c_str());
  return 0;
}

int Verify(const std::string& list_path, const std::string& public_path) {
  auto list = plat::ReadFile(list_path);
  if (!list) return Fail(list.error().message);
  auto sig = plat::ReadFile(list_path + ".sig");
  if (!sig) return Fail(sig.error().message);
  auto key = plat::ReadFile(public_path);
  if (!key) return Fail(key.error().message);
  if (auto s = QMZ::LiveUpdate::VerifySignature(*key, *list, *sig); !s) return Fail(list_path + ": " + s.error().message);
  std::printf("%s: the signature is good\n", list_path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string command = argv[1];
  if (command == "keygen") return KeyGen(argv[2], argv[3]);
  if (command == "hash") return Hash(argv[2], argv[3]);
  if (command == "sign") return Sign(argv[2], argv[3]);
  if (command == "verify") return Verify(argv[2], argv[3]);
  return Usage();
}
