// Audio recognition of one file: its decoded sound handed to a recognizer
// of the CD database until it has heard enough.
//
// Threads: any thread; the recognizer is the caller's.
#pragma once
#include <string>
#include "plat/cddb.h"

namespace QMZ::Library {

// Decodes the file at path (opened exactly as given) and feeds the
// recognizer blocks of one second of 44,100 Hz 16-bit stereo until it
// answers 1 (its fingerprint then goes to *result), answers a negative
// value or the file ends. Only MP1/2/3, Ogg Vorbis, WAV, WMA and ASF files
// are decoded. true when the file was recognised; false without a
// recognizer, for other kinds, or when the file cannot be decoded.
bool RecognizeAudioFile(plat::cddb::Recognizer* recognizer, std::string* result, const char* path);

}  // namespace QMZ::Library
