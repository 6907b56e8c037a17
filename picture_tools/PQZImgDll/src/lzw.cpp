/*
 * Perform sizes the buffers, runs Compress or Decompress, turns exceptions into an error text and
 * then fires the done event. Both coders begin with SetUpTable, which also resets the byte
 * buffers, and then move bytes through ReadByte and WriteByte. They stay in step because both
 * place new strings through SlotFor in the same order, so a change to the hash, the probe or the
 * order of Add on one side breaks decoding. The decoder makes each entry one code later than the
 * encoder.
 */
#include "lzw.h"

#include <algorithm>
#include <chrono>

namespace pqzimg {

// ---- the component frame ---------------------------------------------------

void TCustomCompressor::SetInBufferSize(std::int32_t size) {
  size = std::max<std::int32_t>(size, 1);
  if (size == in_size_) return;
  in_size_ = size;
  if (!in_.empty()) in_.assign(static_cast<std::size_t>(size), 0);
}

void TCustomCompressor::SetOutBufferSize(std::int32_t size) {
  size = std::max<std::int32_t>(size, 1);
  if (size == out_size_) return;
  out_size_ = size;
  if (!out_.empty()) out_.assign(static_cast<std::size_t>(size), 0);
}

void TCustomCompressor::DoDone() {
  if (OnDone) OnDone(*this);
}

void TCustomCompressor::DoGetData(std::uint8_t* buffer, std::int32_t& count) {
  if (OnGetData) OnGetData(*this, buffer, count);
  else count = 0;
}

void TCustomCompressor::DoSetData(std::uint8_t* buffer, std::int32_t& count) {
  if (OnSetData) OnSetData(*this, buffer, count);
}

void TCustomCompressor::ResetBuffers() {
  in_fill_ = in_pos_ = out_fill_ = 0;
  in_read_ = false;
}

int TCustomCompressor::ReadByte() {
  if (!in_read_) {
    in_read_ = true;
    std::int32_t count = in_size_;
    DoGetData(in_.data(), count);
    // The event's count is held to 0..in_size_, which keeps in_pos_ inside the buffer; a negative
    // count means no data.
    in_fill_ = static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, in_size_));
    in_pos_ = 0;
  }
  if (in_pos_ >= in_fill_) return kEnd;
  return in_[in_pos_++];
}

void TCustomCompressor::WriteByte(std::uint8_t b) {
  out_[out_fill_++] = b;
  if (out_fill_ == out_.size()) Flush();
}

void TCustomCompressor::Flush() {
  if (out_fill_ == 0) return;
  auto count = static_cast<std::int32_t>(out_fill_);
  out_fill_ = 0;
  DoSetData(out_.data(), count);
}

void TCustomCompressor::Perform(bool compress) {
  busy_ = true;
  stop_ = false;
  error_.clear();
  const auto start = std::chrono::steady_clock::now();
  try {
    if (in_.size() != static_cast<std::size_t>(in_size_)) in_.assign(static_cast<std::size_t>(in_size_), 0);
    if (out_.size() != static_cast<std::size_t>(out_size_)) out_.assign(static_cast<std::size_t>(out_size_), 0);
    if (compress) Compress();
    else Decompress();
  } catch (const std::exception& e) {
    Fail(e.what());
  } catch (...) {
    Fail("unexpected failure");
  }
  // Fail keeps the first text, so a stop does not hide an earlier error.
  if (stop_) Fail("stopped");
  duration_ms_ = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  try {
    DoDone();
  } catch (...) {
    Fail("the done event failed");
  }
  busy_ = false;
}

void TCustomCompressor::Run() { Perform(false); }
void TCustomCompressor::RunCompress() { Perform(true); }

// ---- the string table --------------------------------------------------------

void TLZWCompressor::SetUpTable() {
  table_.assign(kTableSize, Entry{});
  in_use_ = 0;
  ResetBuffers();
  // The 256 single characters take slots 0xF00 to 0xFFF without a collision; 'A' (0x41) goes to
  // 0xFA1.
  for (int c = 0; c < 256; ++c) Add(kNoPrefix, c);
}

int TLZWCompressor::SlotFor(int p, int c) const {
  // One slot stays free, so the probe below is sure to end.
  if (in_use_ >= kTableSize - 1) return -1;
  int h = (c ^ (p << 5)) & kMask;
  if (!table_[static_cast<std::size_t>(h)].used) return h;
  // The chain's end; a chain never loops, since each link goes to a slot
  // that was free when it was made.
  while (table_[static_cast<std::size_t>(h)].next != -1) h = table_[static_cast<std::size_t>(h)].next;
  // A colliding string is placed from 101 slots past the chain's end on, where it may take the
  // home slot of another string. Chains can then merge, which is why Lookup compares both prefix
  // and character at each step.
  int s = (h + 101) & kMask;
  while (table_[static_cast<std::size_t>(s)].used) s = (s + 1) & kMask;
  return s;
}

void TLZWCompressor::Add(int p, int c) {
  const int s = SlotFor(p, c);
  // Once the table is full nothing is added, and coding goes on with the strings already there.
  if (s < 0) return;
  const int h = (c ^ (p << 5)) & kMask;
  if (s != h) {
    int last = h;
    while (table_[static_cast<std::size_t>(last)].next != -1) last = table_[static_cast<std::size_t>(last)].next;
    table_[static_cast<std::size_t>(last)].next = static_cast<std::int16_t>(s);
  }
  Entry& e = table_[static_cast<std::size_t>(s)];
  e.used = true;
  e.prefix = static_cast<std::uint16_t>(p);
  e.character = static_cast<std::uint16_t>(c);
  e.next = -1;
  ++in_use_;
}

int TLZWCompressor::Lookup(int p, int c) const {
  int s = (c ^ (p << 5)) & kMask;
  // A chain is at most as long as the table.
  for (int steps = 0; steps < kTableSize; ++steps) {
    const Entry& e = table_[static_cast<std::size_t>(s)];
    // An empty slot holds 0x7FFF as its character, which no byte equals, so used needs no test
    // here.
    if (e.prefix == p && e.character == c) return s;
    if (e.next == -1) return -1;
    s = e.next;
  }
  return -1;
}

// ---- compression -------------------------------------------------------------

void TLZWCompressor::PutCode(int code) {
  // The codes 0xFA1 and 0xFA2 come out as FA 1F A2: the first call writes FA and keeps 1, the
  // second writes 1F and A2.
  if (pending_ < 0) {
    WriteByte(static_cast<std::uint8_t>(code >> 4));
    pending_ = code & 0x0F;
  } else {
    WriteByte(static_cast<std::uint8_t>(pending_ << 4 | code >> 8));
    WriteByte(static_cast<std::uint8_t>(code & 0xFF));
    pending_ = -1;
  }
}

void TLZWCompressor::Compress() {
  SetUpTable();
  pending_ = -1;
  const int a = ReadByte();
  if (a == kEnd) return;
  int w = Lookup(kNoPrefix, a);
  for (int c = ReadByte(); c != kEnd && !stopped(); c = ReadByte()) {
    const int wc = Lookup(w, c);
    if (wc >= 0) {
      w = wc;
    } else {
      Add(w, c);
      PutCode(w);
      // Single characters are in the table from the start, so w does not become -1 here.
      w = Lookup(kNoPrefix, c);
    }
  }
  PutCode(w);
  if (pending_ >= 0) WriteByte(static_cast<std::uint8_t>(pending_ << 4));
  pending_ = -1;
  Flush();
}

// ---- decompression -----------------------------------------------------------

int TLZWCompressor::Emit(int s) {
  // The walk meets the last character first, and the stack turns the order round. Nothing is
  // written until the walk has ended, so an answer of -1 leaves no part of this string in the
  // output.
  std::size_t depth = 0;
  while (table_[static_cast<std::size_t>(s)].prefix != kNoPrefix) {
    if (depth == stack_.size()) return -1;
    stack_[depth++] = static_cast<std::uint8_t>(table_[static_cast<std::size_t>(s)].character);
    s = table_[static_cast<std::size_t>(s)].prefix & kMask;
  }
  const int first = table_[static_cast<std::size_t>(s)].character & 0xFF;
  WriteByte(static_cast<std::uint8_t>(first));
  while (depth > 0) WriteByte(stack_[--depth]);
  return first;
}

void TLZWCompressor::Decompress() {
  SetUpTable();
  stack_.assign(kTableSize, 0);
  // Codes come in pairs from three bytes; a pair's first byte followed by
  // the end of the data is a code by itself.
  int nibble = -1;
  auto next_code = [&]() -> int {
    const int b0 = ReadByte();
    if (b0 == kEnd) return kEnd;
    if (nibble >= 0) {
      const int code = nibble << 8 | b0;
      nibble = -1;
      return code;
    }
    const int b1 = ReadByte();
    if (b1 == kEnd) return b0;
    nibble = b1 & 0x0F;
    return b0 << 4 | b1 >> 4;
  };

  int k = next_code();
  if (k == kEnd) return Flush();
  if (!table_[static_cast<std::size_t>(k)].used) {
    Flush();
    return Fail("the first code " + std::to_string(k) + " names an empty slot");
  }
  int f = Emit(k);
  for (int n = next_code(); n != kEnd && !stopped(); n = next_code()) {
    const bool used = table_[static_cast<std::size_t>(n)].used;
    // An empty slot is accepted only if it is the one the encoder has just filled with string k
    // plus that string's first character. In "ABABABA" the last code, 0xC01, arrives while its
    // slot is empty: k is 0x462 ("AB"), f is 'A' and SlotFor gives 0xC01, so "ABA" is written. A
    // full table gives -1, which matches no code.
    if (!used && SlotFor(k, f) != n) {
      Flush();
      return Fail("code " + std::to_string(n) + " names an empty slot");
    }
    const int first = Emit(used ? n : k);
    if (first < 0) {
      Flush();
      return Fail("the strings of slot " + std::to_string(n) + " run in a cycle");
    }
    if (!used) WriteByte(static_cast<std::uint8_t>(f));
    f = first;
    // The previous string plus the first character of the current one is the entry the encoder
    // made when it wrote k.
    Add(k, f);
    k = n;
  }
  Flush();
}

}  // namespace pqzimg
