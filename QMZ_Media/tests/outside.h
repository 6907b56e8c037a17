// Fixtures made, and files read back, by programs other than ours: the
// encoders (ffmpeg, lame, oggenc), the taggers (mutagen, eyeD3) and the
// readers (mutagen, ffprobe), driven by tools/media_fixture.py.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace outside {

// Whether every program the fixtures need is installed (scripts/install-deps
// installs them).
::testing::AssertionResult ToolsPresent();

// Runs media_fixture.py with these arguments ("audio mp3-vbr out.mp3", ...).
::testing::AssertionResult Fixture(const std::vector<std::string>& args);

// A JPEG cover of about 900 KB, made once per test program.
const std::string& Cover();

// Every tag of the file as the other programs read it: "id3:<frame>",
// "raw:<frame id>#<n>" (the frame's bytes as stored, by digest), "id3v1",
// "vorbis:<key>#<n>", "asf:<name>#<n>", "ffprobe:<where>:<key>", and
// "audio:decoded" (the digest of the decoded audio).
using Tags = std::map<std::string, std::string>;
Tags Dump(const std::string& path);

// The keys whose values differ between two dumps, or that only one holds.
std::vector<std::string> ChangedKeys(const Tags& before, const Tags& after);

}  // namespace outside
