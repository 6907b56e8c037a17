#include <gtest/gtest.h>
#include "mp3/mp3_decoder.h"
TEST(Mp3DecoderHeader, Builds) { mp3::Decoder d; EXPECT_EQ(d.sample_rate(), 44100); }
