/*
 * Checks the byte queue's contract: a put stores as much as fits and returns that number, while a
 * take delivers the whole amount or nothing. Bytes makes runs of consecutive values, so a lost,
 * repeated or reordered byte shows up as a wrong value on the way out.
 */
#include <gtest/gtest.h>
#include <numeric>
#include <vector>
#include "byte_ring_queue.h"

namespace {

std::vector<BYTE> Bytes(size_t n, int from) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(from + static_cast<int>(i));
  return v;
}

TEST(ByteRingQueue, TakeNeedsTheWholeAmount) {
  vortane::ByteRingQueue q;
  ASSERT_TRUE(q.Allocate(10000));
  auto in = Bytes(4607, 0);
  EXPECT_EQ(q.Put(in.data(), in.size()), 4607u);
  std::vector<BYTE> out(4608, 0xEE);
  EXPECT_EQ(q.Take(out.data(), 4608), 0u);
  EXPECT_EQ(q.Count(), 4607u);
  EXPECT_EQ(out[0], 0xEE);  // nothing was taken
}

TEST(ByteRingQueue, PutKeepsWhatFitsAndSaysSo) {
  vortane::ByteRingQueue q;
  ASSERT_TRUE(q.Allocate(16));
  auto a = Bytes(10, 0);
  ASSERT_EQ(q.Put(a.data(), 10), 10u);
  auto b = Bytes(10, 100);
  // With 10 of 16 bytes used, only 6 fit: the values 100 to 105, which come out at positions 10 to
  // 15.
  EXPECT_EQ(q.Put(b.data(), 10), 6u);
  EXPECT_EQ(q.Count(), 16u);
  EXPECT_EQ(q.Free(), 0u);
  std::vector<BYTE> out(16);
  ASSERT_EQ(q.Take(out.data(), 16), 16u);
  EXPECT_EQ(out[10], 100);
  EXPECT_EQ(out[15], 105);
}

TEST(ByteRingQueue, ATakeAcrossTheEndKeepsTheOrder) {
  vortane::ByteRingQueue q;
  ASSERT_TRUE(q.Allocate(32));
  std::vector<BYTE> out(32);
  int next_in = 0, next_out = 0;
  // Many rounds of uneven puts and takes wrap around the buffer repeatedly.
  for (int round = 0; round < 50; ++round) {
    auto in = Bytes(static_cast<size_t>(7 + round % 11), next_in);
    size_t kept = q.Put(in.data(), in.size());
    // Advance by what was kept, not offered. In round 10 the queue holds 20 bytes and is offered
    // 17, so only 12 go in and the next round resumes after them.
    next_in += static_cast<int>(kept);
    size_t want = static_cast<size_t>(5 + round % 13);
    // A refused take leaves next_out alone, since those bytes are still queued.
    if (q.Take(out.data(), want) == want) {
      for (size_t i = 0; i < want; ++i) ASSERT_EQ(out[i], static_cast<BYTE>(next_out + static_cast<int>(i))) << round;
      next_out += static_cast<int>(want);
    }
  }
  EXPECT_EQ(q.Count(), static_cast<size_t>(next_in - next_out));
  BYTE head[3];
  if (q.Count() >= 3) {
    ASSERT_TRUE(q.Peek(head, 3));
    EXPECT_EQ(head[0], static_cast<BYTE>(next_out));
    EXPECT_EQ(q.Count(), static_cast<size_t>(next_in - next_out));  // Peek takes nothing
  }
  q.Reset();
  EXPECT_EQ(q.Count(), 0u);
}

}  // namespace
