// A 12-bit LZW coder whose codes are the slots of a hashed string table of
// 4,096 entries (not a running counter, so it is not the textbook code:
// "ABABABA" gives FA 1F A2 46 2C 01). Data flows through events: the coder
// asks its owner for input (OnGetData), hands output blocks back (OnSetData)
// and reports the end (OnDone). The EDI reader decompresses LZW bitmaps with
// it; compression is here for completeness and for the tests.
//
// The input is one block: the first read asks OnGetData for up to
// InBufferSize bytes and the data ends with that block. The EDI reader
// relies on it to stop at the end of a page's picture data.
//
// Code stream: two 12-bit codes in three bytes (first code: byte 0 = its
// high 8 bits, high nibble of byte 1 = its low 4 bits; second code: low
// nibble of byte 1 = its high 4 bits, byte 2 = its low 8 bits). An odd code
// count ends with the last code's high 8 bits and a byte holding its low 4
// bits in the high nibble.
//
// A damaged stream ends the operation: a code naming an empty slot that the
// step before cannot have made, or a prefix walk longer than the 4,096-entry
// stack (slots linked into a cycle). OnDone still fires; error() says what
// was found. Output already handed to OnSetData stays with the owner.
//
// Not thread-safe; one owner at a time. Events run on the caller's thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pqzimg {

class TCustomCompressor {
 public:
  // count: on entry the room in the buffer (OnGetData) or the bytes in it
  // (OnSetData); OnGetData sets it to the bytes delivered, 0 at the end.
  using DataEvent = std::function<void(TCustomCompressor& sender, std::uint8_t* buffer, std::int32_t& count)>;
  using DoneEvent = std::function<void(TCustomCompressor& sender)>;

  TCustomCompressor() = default;
  virtual ~TCustomCompressor() = default;
  TCustomCompressor(const TCustomCompressor&) = delete;
  TCustomCompressor& operator=(const TCustomCompressor&) = delete;

  // Sizes below 1 count as 1. A new size replaces an existing buffer.
  std::int32_t InBufferSize() const { return in_size_; }
  void SetInBufferSize(std::int32_t size);
  std::int32_t OutBufferSize() const { return out_size_; }
  void SetOutBufferSize(std::int32_t size);

  DataEvent OnGetData;
  DataEvent OnSetData;
  DoneEvent OnDone;

  // Decompresses (the operation the picture tool runs).
  void Run();
  // Compresses.
  void RunCompress();
  // Asked from an event: the running operation ends after the current block
  // (error() then reads "stopped").
  void Stop() { stop_ = true; }

  bool busy() const { return busy_; }
  std::uint32_t duration_ms() const { return duration_ms_; }
  // Empty after an operation that ran to the end of its data.
  const std::string& error() const { return error_; }

 protected:
  virtual void DoDone();
  virtual void DoGetData(std::uint8_t* buffer, std::int32_t& count);
  virtual void DoSetData(std::uint8_t* buffer, std::int32_t& count);
  virtual void Compress() = 0;
  virtual void Decompress() = 0;

  static constexpr int kEnd = -2;
  // The next input byte, kEnd when the one input block is used up.
  int ReadByte();
  void WriteByte(std::uint8_t b);
  void Flush();
  void ResetBuffers();
  void Fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
  }
  bool stopped() const { return stop_ || !error_.empty(); }

 private:
  void Perform(bool compress);

  std::int32_t in_size_ = 256;
  std::int32_t out_size_ = 256;
  std::vector<std::uint8_t> in_;
  std::vector<std::uint8_t> out_;
  std::size_t in_fill_ = 0, in_pos_ = 0, out_fill_ = 0;
  bool in_read_ = false;
  bool busy_ = false;
  bool stop_ = false;
  std::uint32_t duration_ms_ = 0;
  std::string error_;
};

class TLZWCompressor final : public TCustomCompressor {
 public:
  static constexpr int kTableSize = 4096;
  static constexpr int kMask = 4095;
  static constexpr std::uint16_t kNoPrefix = 0x7FFF;

 protected:
  void Compress() override;
  void Decompress() override;

 private:
  struct Entry {
    bool used = false;
    std::uint16_t prefix = kNoPrefix;
    std::uint16_t character = kNoPrefix;
    std::int16_t next = -1;
  };

  void SetUpTable();
  // The slot (p, c) would take, -1 when the table is full.
  int SlotFor(int p, int c) const;
  void Add(int p, int c);
  int Lookup(int p, int c) const;
  // Writes the string of slot s; answers its first character, -1 when the
  // prefix walk overflows the stack.
  int Emit(int s);
  void PutCode(int code);

  std::vector<Entry> table_;
  int in_use_ = 0;
  std::vector<std::uint8_t> stack_;
  int pending_ = -1;  // low nibble of a half-written code
};

}  // namespace pqzimg
