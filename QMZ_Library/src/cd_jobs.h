// The steps of the library's CD jobs that do not depend on the progress
// dialog: finding the CD drive of a path, naming its tracks, looking the
// disc up in the CD database of the settings, and filling library items
// from the drive and the disc; and the job list without repeats of the
// refresh-or-recognise job.
//
// Threads: any thread; an item is filled by one thread at a time (the
// caller holds the manager lock or owns the item).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QMZ_Library/QMZ_Library.h"
#include "plat/cddb.h"

namespace QMZ::Library::cdjobs {

// The looked-up disc with the service that names its genres.
struct FoundDisc {
  plat::cddb::Disc disc;
  std::unique_ptr<plat::cddb::Service> service;
};

// The CD drive (of the audio library) whose letter begins path ("E:\",
// "e:"); -1 when the path does not begin with a letter and a colon or no
// CD drive has that letter.
int CdDriveOfPath(const char* path);

// "E:\Track01.CDA" to "E:\TrackNN.CDA" for the tracks of the disc in
// drive; empty when there is no disc.
std::vector<std::string> CdTrackNames(int drive);

// The CD-database service that the settings name (Ripping sCDDBServer;
// the absent back end when none is set), registered with the
// installation's client id and tag from [CDDB]; null, logged, when the
// registration fails.
std::unique_ptr<plat::cddb::Service> MakeConfiguredService();

// Looks the disc in drive up in the CD database that the settings name
// (Ripping sCDDBServer; the installation's registration from [CDDB]). With
// several candidates the first is taken; nothing is ever submitted.
// nullopt, logged, when there is no server, no table of contents, no match
// or the look-up failed.
std::optional<FoundDisc> LookUpDisc(int drive);

// Fills the texts of item for track t (from 1) of the disc: album, title,
// artist, year, genre name, "t / count" and the disc's "n / m" (empty
// when the disc does not say).
void FillItemFromDisc(QMZ_LibraryItem& item, const FoundDisc& found, int t);

// One entry of the CD job: the item's texts emptied, filled from the disc
// when there is one (track i + 1), then size 44, 1,411,200 bit/s, 44,100 Hz
// and the length in whole seconds when the drive knows the track's length.
void FillCdItem(QMZ_LibraryItem& item, int drive, int i, const FoundDisc* found);

// Removes repeated indices, keeping the first of each and the order.
void RemoveRepeatedIndices(std::vector<unsigned>& indices);

}  // namespace QMZ::Library::cdjobs
