/*
 * Runs the fixture script as a child process and turns its exit status and output into test
 * results. Fixture and Dump share CommandLine, which quotes the interpreter, script path and
 * arguments for the shell. Dump returns a sorted map, so dumps taken before and after a change can
 * go straight to ChangedKeys.
 */
#include "outside.h"

#include <sstream>

#include "fixtures.h"
#include "qmz_outside_tools.h"

namespace outside {

namespace {

std::string Script() { return std::string(QMZ_TEST_SOURCE_DIR) + "/tools/media_fixture.py"; }

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = qmz_test::ShellQuote(qmz_test::kDebianPython) + " " + qmz_test::ShellQuote(Script());
  for (const std::string& a : args) line += " " + qmz_test::ShellQuote(a);
  return line;
}

}  // namespace

::testing::AssertionResult ToolsPresent() {
  for (const char* program : {"ffmpeg", "ffprobe", "lame", "oggenc", "eyeD3"})
    if (!qmz_test::HaveProgram(program))
      return ::testing::AssertionFailure() << program << " is not installed (scripts/install-deps installs it)";
  if (qmz_test::RunCommand(std::string(qmz_test::kDebianPython) + " -c 'import mutagen'").status != 0)
    return ::testing::AssertionFailure() << "python3-mutagen is not installed (scripts/install-deps installs it)";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Fixture(const std::vector<std::string>& args) {
  const qmz_test::CommandOutput r = qmz_test::RunCommand(CommandLine(args));
  if (r.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << CommandLine(args) << " failed (" << r.status << "): " << r.err;
}

const std::string& Cover() {
  static fixtures::TempDir dir;
  // The lambda runs on the first call only. dir is static too, so the folder object lives as long
  // as the path handed out.
  static const std::string path = [] {
    const std::string made = dir.Path("cover.jpg");
    EXPECT_TRUE(Fixture({"cover", made}));
    return made;
  }();
  return path;
}

Tags Dump(const std::string& path) {
  Tags tags;
  const qmz_test::CommandOutput r = qmz_test::RunCommand(CommandLine({"dump", path}));
  EXPECT_EQ(r.status, 0) << "dump of " << path << ": " << r.err;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    // Splits at the first tab, so a value may hold tabs itself. Lines without a tab are dropped,
    // and a repeated key keeps its last value.
    if (tab != std::string::npos) tags[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return tags;
}

// The first loop finds changed and removed keys, the second added ones, so no key appears twice.
// From {a=1, b=2} to {b=3, c=4} the result is a, b, c.
std::vector<std::string> ChangedKeys(const Tags& before, const Tags& after) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : before) {
    auto it = after.find(key);
    if (it == after.end() || it->second != value) keys.push_back(key);
  }
  for (const auto& [key, value] : after)
    if (!before.count(key)) keys.push_back(key);
  return keys;
}

}  // namespace outside
