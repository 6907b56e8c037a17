/*
 * Turns genre numbers into names and names into numbers through one fixed table, and reduces the
 * genre texts found in tags to a plain name. Both lookups run over the same 148 entries, and
 * DecodeId3Genre uses the number lookup for bare and for bracketed numbers. Nothing here keeps
 * state.
 */
#include "id3_genres.h"

#include <algorithm>
#include <cstdlib>

#include "plat/text.h"

namespace QMZ::Media {

namespace {

// An entry's position is its stored number ("Rock" is at index 17), so entries must not be moved
// or inserted. The length is repeated in both lookups below.
constexpr const char* kGenres[148] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "Britpop", "Negerpunk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop",
    "Synthpop"};

}  // namespace

std::string_view Id3GenreName(long n) { return n >= 0 && n < 148 ? kGenres[n] : std::string_view(); }

int Id3GenreNumber(std::string_view name) {
  for (int i = 0; i < 148; ++i)
    if (plat::EqualsNoCaseAscii(name, kGenres[i])) return i;
  return -1;
}

namespace {

bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string DecodeId3Genre(const std::string& text) {
  // Version 2.4 refers to a genre of the list by its bare number ("17").
  if (!text.empty() && text.size() <= 3 && AllDigits(text)) {
    // A bare number outside the list leaves the text as it was: "200" stays "200", while the
    // bracketed "(200)" becomes empty further down.
    const std::string_view name = Id3GenreName(std::atol(text.c_str()));
    return name.empty() ? text : std::string(name);
  }
  // The first bracket of each kind counts, and what stands around the pair is dropped: "(17)Rock"
  // has open 0 and close 3, so inner is "17".
  size_t open = text.find('('), close = text.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return text;
  std::string inner = text.substr(open + 1, close - open - 1);
  if (!AllDigits(inner)) return inner;
  // More than six digits become 1000, which lies outside the list and gives the empty name, so
  // atol never meets a number too large for a long.
  long number = inner.size() > 6 ? 1000 : std::atol(inner.c_str());
  return std::string(Id3GenreName(number));
}

}  // namespace QMZ::Media
