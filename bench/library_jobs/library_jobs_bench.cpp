// Adding 2,000 songs (MP3 with ID3v2 and Ogg Vorbis, made by ffmpeg and
// mutagen in a temporary folder of its own) through the add job, headless,
// compared in the same run with reading the same files' tags and audio
// properties with TagLib. Prints both rates in files per second (the best
// of a few rounds each) and, last, "ratio: R" (ours over TagLib's).
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Library.h"
#include "plat/file.h"
#include "plat/path.h"
#include "plat/resource.h"

using namespace QMZ::Library;

namespace {

constexpr int kSongs = 2000;
constexpr int kRounds = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  auto folder = plat::UniqueTempFolder("jobsbench");
  if (!folder.ok()) return 1;
  const std::string songs = plat::Join(*folder, "songs");
  if (std::system(("/usr/bin/python3 '" QMZ_JOBS_FIXTURE "' mixed '" + songs + "' " + std::to_string(kSongs)).c_str()) != 0) {
    std::printf("the songs could not be made\n");
    return 1;
  }
  // The language library of the program folder (the benchmark lives apart).
  auto eng = plat::LoadResourceLibrary(plat::Join(QMZ_BENCH_PROGRAM_DIR, "QMZ_DllEng"));
  if (!eng.ok()) {
    std::printf("no language library: %s\n", eng.error().message.c_str());
    return 1;
  }
  plat::SetResourceHandle(*eng);
  std::vector<std::string> paths;
  for (int i = 1; i <= kSongs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "song%04d.%s", i, i % 2 ? "mp3" : "ogg");
    paths.push_back(plat::Join(songs, name));
  }

  // Each side runs a few rounds in turn and keeps its best: the machine may
  // be busy with other work during any one of them.
  double ours = 1e9, theirs = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Ours: the add job (library, playlist, reads under the progress dialog).
    {
      QMZ_Manager m;
      const unsigned p = m.InsertPlaylist("bench");
      std::vector<std::string> copy = paths;
      const auto start = std::chrono::steady_clock::now();
      const int added = m.ShowPlaylist_AddFiles(nullptr, p, copy);
      ours = std::min(ours, Seconds(start));
      if (added != kSongs || m.m_Library[kSongs - 1].m_sTitle != "Song 2000") {
        std::printf("the add read %d songs\n", added);
        return 1;
      }
    }
    // TagLib: tags and audio properties of the same files.
    {
      long long check = 0;
      const auto start = std::chrono::steady_clock::now();
      for (const std::string& path : paths) {
        TagLib::FileRef file(path.c_str(), true, TagLib::AudioProperties::Average);
        if (file.isNull() || !file.tag()) continue;
        check += file.tag()->title().size() + file.tag()->artist().size() + file.audioProperties()->bitrate() +
                 file.audioProperties()->sampleRate() + file.audioProperties()->lengthInSeconds();
      }
      theirs = std::min(theirs, Seconds(start));
      if (check == 0) std::printf("TagLib read nothing\n");
    }
  }
  (void)plat::DeleteFolderTree(*folder);
  const double ourRate = kSongs / ours, theirRate = kSongs / theirs;
  std::printf("add job: %.0f files/s (%.3f s)\n", ourRate, ours);
  std::printf("TagLib:  %.0f files/s (%.3f s)\n", theirRate, theirs);
  std::printf("ratio: %.3f\n", ourRate / theirRate);
  return 0;
}
