// The last-state file "UserLastInfo.ini" in the user's data folder: the view
// the user left (tree kind, folder-tree node, playlist index) and a test
// section that can override the interface language and the edition.
//
//   [LASTINFO] CMD       text: 0 folder tree, 1 playlist tree, -1 or "" none
//              TREENODE  text: the folder tree's node texts joined by "/"
//              PLAYINDEX integer -1..9999 (default -1)
//   [TESTMODE] MODE      integer, default 0: non-zero switches the overrides on
//              ENG       integer, default 1: 1 international edition
//              LANGID    integer, default 1042: the interface language
//
// Integers are written as decimal text and read as decimal, or hexadecimal
// after "0x"/"0X"; an empty value gives the default. Each object reads the
// whole file when it is made; a missing key (or a PLAYINDEX out of range)
// marks it dirty, and a dirty object writes every key back when it is
// destroyed. Writes replace the file atomically.
//
// Threads: an object is used by one thread; every use opens its own object,
// so the file is the only shared state.
#pragma once
#include <memory>
#include <string>
#include "QMZ_Library/QMZ_Ini.h"
#include "plat/ini.h"

namespace QMZ::Main {

constexpr char kUserLastInfoFile[] = "UserLastInfo.ini";

// Settings over an INI file in the data folder.
class QMZ_IniImpl_File : public QMZ::Util::QMZ_IniImpl {
 public:
  // A read value holds at most this many characters.
  static constexpr std::size_t kReadBuffer = 1284;

  ~QMZ_IniImpl_File() override;
  void ExchangeValue(const char* name, const char* def) override;
  // Writes what was exchanged in save mode; failures are not reported.
  void Flush() override;
  // The data folder joined with name; with no name the program's file name
  // with ".ini".
  void OpenKey(const char* name) override;
  void OpenSection(const char* section) override;
  const std::string& GetPath() const { return m_sPath; }

 protected:
  QMZ_IniImpl_File() = default;

 private:
  std::string m_sPath;
  plat::IniFile m_File;
  bool m_bPending = false;
};

class QMZ_UserLastInfo : public QMZ_IniImpl_File {
 public:
  // Opens the file and reads every value (defaults for missing ones).
  explicit QMZ_UserLastInfo(const char* name = kUserLastInfoFile);
  // Writes every value back when dirty.
  ~QMZ_UserLastInfo() override;
  QMZ_UserLastInfo(const QMZ_UserLastInfo&) = delete;
  QMZ_UserLastInfo& operator=(const QMZ_UserLastInfo&) = delete;

  void ExchangeAll() override;
  // Writes all six values now and clears the dirty flag.
  void Save();

  std::string sCMD;
  std::string sTREENODE;
  int nPLAYINDEX = -1;
  int nMODE = 0;
  int nENG = 1;
  int nLANGID = 1042;
};

}  // namespace QMZ::Main
