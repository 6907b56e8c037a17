// The replacements of one update run, kept undoable until the run is known
// to be good.
//
// Replace() puts a copy of a downloaded file in place of an installed one:
// the copy is written to "<target>.new" in the target's folder and flushed,
// the old file is renamed aside to "<target>.qmz-old", and the new one is
// renamed into place. Every write is checked first: the target's folder,
// canonically, must lie inside the install tree. Programs (extension "exe"
// or an ELF executable) get mode 0755, other files 0644.
//
// The old files stay aside until Commit() (called once the main program or
// the handed-over updater has started) deletes them; Rollback() puts every
// old file back and removes the files and folders this run created. An
// object destroyed with neither rolls back.
//
// Threads: one thread at a time (the setup worker, then the user-interface
// thread once the worker waits or has ended).
#pragma once
#include <string>
#include <vector>

#include "plat/result.h"

namespace QMZ::LiveUpdate {

class QMZ_LiveUpdateInstall {
 public:
  explicit QMZ_LiveUpdateInstall(std::string tree);
  ~QMZ_LiveUpdateInstall();
  QMZ_LiveUpdateInstall(const QMZ_LiveUpdateInstall&) = delete;
  QMZ_LiveUpdateInstall& operator=(const QMZ_LiveUpdateInstall&) = delete;

  // Errors name the file and the step that failed; the target is then as it
  // was before the call.
  plat::Status Replace(const std::string& source, const std::string& target);
  void Commit();
  void Rollback();
  bool HasChanges() const { return !m_Steps.empty(); }
  // The targets replaced or created, in order.
  std::vector<std::string> Targets() const;

  static std::string NewPath(const std::string& target) { return target + ".new"; }
  static std::string AsidePath(const std::string& target) { return target + ".qmz-old"; }

 private:
  struct Step {
    std::string target;
    bool had_old = false;
    std::vector<std::string> created_folders;  // deepest last
  };
  plat::Status WriteNew(const std::string& source, const std::string& path, unsigned mode);

  std::string m_sTree;
  std::vector<Step> m_Steps;
};

}  // namespace QMZ::LiveUpdate
