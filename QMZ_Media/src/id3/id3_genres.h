// The genre list of ID3v1 (with the extension to 148 entries) and the forms
// genres take in ID3 tags.
#pragma once
#include <string>
#include <string_view>

namespace QMZ::Media {

// The name of genre number n (0 "Blues" ... 147 "Synthpop"); empty outside the list.
std::string_view Id3GenreName(long n);

// The number of a genre name in the list (compared without regard to
// ASCII case); -1 when the list does not hold it.
int Id3GenreNumber(std::string_view name);

// A genre text as shown: "(17)" and "(17)Rock" give the name of ID3v1 genre
// 17 ("(200)" gives the empty text), "(RX)" gives "RX", any other text stays.
std::string DecodeId3Genre(const std::string& text);

}  // namespace QMZ::Media
