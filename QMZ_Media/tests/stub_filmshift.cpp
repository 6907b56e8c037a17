// A stand-in for the conversion control, for the video item tests. The
// "file information" it reports is read from the file itself: a text file
// with lines KEY=value (codec, usec, duration, vbitrate, width, height,
// acodec, abitrate, rate, mark). A file whose name holds "throw" makes it
// throw; one whose name holds "fail" makes it answer 0.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "QMZ_Media/QMZ_VideoConverter.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::map<std::string, std::string> ReadKeys(const char* path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}
}  // namespace

STUB_EXPORT int GetMotionPictureFileInfo(char* path, QMZ::Media::MotionPictureFileInfo* info) {
  if (std::strstr(path, "throw")) throw std::runtime_error("conversion control failure");
  if (std::strstr(path, "fail")) return 0;
  auto keys = ReadKeys(path);
  std::strncpy(info->szVideoCodec, keys["codec"].c_str(), 99);
  info->nMicroSecPerFrame = std::atoi(keys["usec"].c_str());
  info->nDuration = std::atoi(keys["duration"].c_str());
  info->nVideoBitRate = std::atoi(keys["vbitrate"].c_str());
  info->wWidth = static_cast<std::uint16_t>(std::atoi(keys["width"].c_str()));
  info->wHeight = static_cast<std::uint16_t>(std::atoi(keys["height"].c_str()));
  std::strncpy(info->szAudioCodec, keys["acodec"].c_str(), 99);
  info->nAudioBitRate = std::atoi(keys["abitrate"].c_str());
  info->nSampleRate = std::atoi(keys["rate"].c_str());
  return 1;
}

// Copies the mark without a length limit, as the real control does.
STUB_EXPORT int GetMarkModelTypeMotionPictureFile(const char* path, char* model) {
  auto keys = ReadKeys(path);
  if (!keys.count("mark")) return 0;
  std::strcpy(model, keys["mark"].c_str());
  return 1;
}

STUB_EXPORT int InitializeFilmshiftDll(void*) { return 1; }
STUB_EXPORT int ConvertFile(char*, char*, char*, const char*) { return 0; }
STUB_EXPORT long long GetTranscodingPos() { return 0; }
STUB_EXPORT int StopTranscoding() { return 0; }
STUB_EXPORT int SetMarkModelTypeMotionPictureFile() { return 0; }
