// The JPEG metadata tool, loaded at run time for the length of one export
// call. BindJpegTool loads it by absolute path (the program folder, or the
// folder given; never a search path); a failed load sends one notice and
// the call goes on without it. The wrappers look their export up the first
// time they are used while the tool is bound and call nothing while it is
// not: then the integer wrappers answer 255 (the tool's own failure code)
// and the others leave their outputs as they were.
// Call under the export lock (module_state.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct TPQZExifInfo;
namespace pqz {
class JpegImage;
class MemoryStream;
}  // namespace pqz

namespace pqzimg {

constexpr std::int32_t kJpegToolFailed = 255;

// folder empty: the program folder.
void BindJpegTool(std::string_view folder);
void UnbindJpegTool();
bool JpegToolBound();
// The file the tool is loaded from.
std::string JpegToolPath(std::string_view folder);

void JpegReadExifInfo(std::string_view file_name, TPQZExifInfo* info);
void JpegReadFileComment(std::string_view file_name, std::string& comment);
std::int32_t JpegIsExistThumb(std::string_view file_name);
std::int32_t JpegReplaceImage(std::string_view source, std::string_view dest, pqz::MemoryStream& jpeg,
                              pqz::JpegImage* thumbnail);
std::int32_t JpegDeleteThumb(std::string_view file_name);

// Unbinds at scope exit, also when the work inside failed.
class JpegToolScope {
 public:
  JpegToolScope() { BindJpegTool({}); }
  ~JpegToolScope() { UnbindJpegTool(); }
  JpegToolScope(const JpegToolScope&) = delete;
  JpegToolScope& operator=(const JpegToolScope&) = delete;
};

}  // namespace pqzimg
