// The picture tool's process-wide state: what the exports leave for the
// next call and the forms, the lock that spans every export, the drawing
// flags of the banded reducer, and the notice hook.
//
// Threads: every export holds ExportLock() (recursive) for its whole call, so
// a second thread waits instead of meeting half-changed state or a JPEG tool
// unbound under it. State() and the flags are used only under that lock, or
// on the thread that holds it (message handlers run by a banded draw).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace pqzimg {

// File kinds of SniffFileKind (sniff.h): 27 means "still to be sniffed".
constexpr std::uint8_t kKindUnknown = 27;

struct ModuleState {
  int InterfaceCodePage = 0;
  std::string HostFolder;
  std::string ListFolder;
  std::string HelpTopic;
  std::string SettingsKey;
  std::string TargetFileName;
  std::uint8_t CurrentKind = kKindUnknown;
  std::string CurrentExt;  // upper case, with the dot, at most 5 characters
  std::uint16_t SourceWidth = 0;
  std::uint16_t SourceHeight = 0;
};

ModuleState& State();
std::recursive_mutex& ExportLock();

// The banded reducer's flags (draw.h): DrawBusy is set while a banded draw
// runs, and clearing it asks the running draw to stop; DrawIdle is set
// whenever no banded draw runs.
extern std::uint8_t DrawBusy;
extern std::uint8_t DrawIdle;

// Texts meant for the user (a missing JPEG tool, a format that cannot be
// saved, a read-only destination) go to the notice hook, which the forms
// set to show them; without a hook they go to the log. The picture tool
// never opens a window for them on its own: the conversion control calls it
// with no window to show.
using NoticeHook = std::function<void(std::string_view text, std::string_view caption)>;
void SetNoticeHook(NoticeHook hook);
void Notice(std::string_view text, std::string_view caption);

// "abc.JpEg" -> ".JPEG", cut to 5 characters; "" without an extension.
std::string UpperExtension(std::string_view path, std::size_t max_chars = 5);

}  // namespace pqzimg
