#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lzw.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pqzimg::TLZWCompressor;

struct Outcome {
  Bytes out;
  std::string error;
  int done = 0;
  int set_calls = 0;
};

// Runs one operation over the input as one block, with small output buffers
// so that several OnSetData calls happen.
Outcome Code(const Bytes& in, bool compress, int out_buffer = 7) {
  Outcome o;
  TLZWCompressor z;
  z.SetInBufferSize(static_cast<std::int32_t>(std::max<std::size_t>(in.size(), 1)));
  z.SetOutBufferSize(out_buffer);
  std::size_t pos = 0;
  z.OnGetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), in.size() - pos);
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n), buf);
    pos += n;
    count = static_cast<std::int32_t>(n);
  };
  z.OnSetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) {
    o.out.insert(o.out.end(), buf, buf + count);
    ++o.set_calls;
  };
  z.OnDone = [&](pqzimg::TCustomCompressor& s) {
    ++o.done;
    EXPECT_TRUE(s.busy()) << "busy until done has fired";
  };
  if (compress) z.RunCompress();
  else z.Run();
  EXPECT_FALSE(z.busy());
  o.error = z.error();
  return o;
}

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Lzw, CodesAreTableSlots) {
  struct Case {
    const char* text;
    Bytes code;
  } cases[] = {
      // A = slot 0xFA1, B = 0xFA2, AB = 0x462, ABA = 0xC01 (made the step before it is sent).
      {"ABABABA", {0xFA, 0x1F, 0xA2, 0x46, 0x2C, 0x01}},
      // An odd code count: the last code's high 8 bits, then its low 4 bits in a high nibble.
      {"ABA", {0xFA, 0x1F, 0xA2, 0xFA, 0x10}},
      {"A", {0xFA, 0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome packed = Code(Of(c.text), true);
    EXPECT_EQ(packed.out, c.code);
    EXPECT_EQ(packed.error, "");
    EXPECT_EQ(packed.done, 1);
    const Outcome back = Code(c.code, false);
    EXPECT_EQ(back.out, Of(c.text));
    EXPECT_EQ(back.error, "");
  }
}

TEST(Lzw, EmptyInputGivesEmptyOutputBothWays) {
  for (bool compress : {true, false}) {
    const Outcome o = Code({}, compress);
    EXPECT_TRUE(o.out.empty());
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.done, 1) << "done fires also for nothing";
  }
}

TEST(Lzw, RandomDataAndAFullTableComeBackByteForByte) {
  std::mt19937 rng(20240611);
  struct Case {
    const char* name;
    std::size_t size;
    int alphabet;
  } cases[] = {
      {"few symbols, long strings", 60000, 3},
      {"text-like", 40000, 26},
      {"every byte value: the table fills early", 50000, 256},
      {"one byte", 1, 256},
      {"two bytes", 2, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in(c.size);
    std::uniform_int_distribution<int> d(0, c.alphabet - 1);
    for (auto& b : in) b = static_cast<std::uint8_t>(c.alphabet == 256 ? d(rng) : 'a' + d(rng));
    const Outcome packed = Code(in, true, 4096);
    ASSERT_EQ(packed.error, "");
    const Outcome back = Code(packed.out, false, 0x200000);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.out, in);
  }
}

TEST(Lzw, OnlyOneInputBlockIsRead) {
  // The data after InBufferSize bytes is never asked for: the EDI reader
  // stops at the end of a page's picture this way.
  const Bytes code = {0xFA, 0x1F, 0xA2, 0x46, 0x2C, 0x01};
  TLZWCompressor z;
  z.SetInBufferSize(3);
  int asked = 0;
  z.OnGetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) {
    ++asked;
    EXPECT_EQ(count, 3);
    std::copy(code.begin(), code.begin() + 3, buf);
  };
  Bytes out;
  z.OnSetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) { out.insert(out.end(), buf, buf + count); };
  z.Run();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(out, Of("AB"));
}

TEST(Lzw, DamagedStreamsEndWithAnError) {
  // A code naming a slot that nothing made yet.
  EXPECT_NE(Code({0xFA, 0x10, 0x00}, false).error, "");
  EXPECT_NE(Code({0x00, 0x00, 0x00}, false).error, "") << "the first code must name a single byte";
  // Fixed-seed corruptions and every truncation of a real stream: never a
  // hang or a crash; whatever comes out is bounded by the codes read.
  std::mt19937 rng(7);
  Bytes in(3000);
  for (auto& b : in) b = static_cast<std::uint8_t>('a' + rng() % 5);
  const Bytes packed = Code(in, true, 4096).out;
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    Bytes bad = packed;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    const Outcome o = Code(bad, false, 4096);
    EXPECT_LE(o.out.size(), (bad.size() * 2 / 3 + 2) * 4096);
    refused += !o.error.empty();
    EXPECT_EQ(o.done, 1);
  }
  EXPECT_GT(refused, 0);
  for (std::size_t n = 0; n < packed.size(); ++n) {
    const Outcome o = Code(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n)), false, 4096);
    // A pair's first byte followed by the end is a code of its own, which
    // names some other string; every other cut gives a prefix of the data.
    if (n % 3 == 1) continue;
    ASSERT_LE(o.out.size(), in.size());
    EXPECT_TRUE(std::equal(o.out.begin(), o.out.end(), in.begin())) << "a cut stream gives a prefix, at " << n;
  }
}

TEST(Lzw, StopFromTheOutputEventEndsTheRun) {
  Bytes in(20000, 'x');
  for (std::size_t i = 0; i < in.size(); i += 3) in[i] = 'y';
  const Bytes packed = Code(in, true, 4096).out;
  TLZWCompressor z;
  z.SetInBufferSize(static_cast<std::int32_t>(packed.size()));
  z.SetOutBufferSize(100);
  z.OnGetData = [&](pqzimg::TCustomCompressor&, std::uint8_t* buf, std::int32_t& count) {
    std::copy(packed.begin(), packed.end(), buf);
    count = static_cast<std::int32_t>(packed.size());
  };
  std::size_t got = 0;
  z.OnSetData = [&](pqzimg::TCustomCompressor& s, std::uint8_t*, std::int32_t& count) {
    got += static_cast<std::size_t>(count);
    if (got >= 1000) s.Stop();
  };
  z.Run();
  EXPECT_EQ(z.error(), "stopped");
  EXPECT_LT(got, 1000u + 4096u + 100u);
}

}  // namespace
