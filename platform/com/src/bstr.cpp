/*
 * Builds length-prefixed UTF-16 strings on malloc. The allocation functions all end in one
 * allocator that returns a pointer four bytes into its block, and the length queries and
 * SysFreeString step back by the same four bytes. ComBstr's UTF-8 conversions sit on top.
 */
#include "plat/bstr.h"

#include <cstdlib>
#include <cstring>
#include "plat/text.h"

namespace plat {

namespace {

// [UINT32 byte length][bytes][two zero bytes], the pointer at the bytes.
BSTR Allocate(const void* data, UINT bytes) {
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // The third spare byte serves odd counts: with 3 bytes of content the terminating character lies
  // at offsets 4 and 5, so offsets 3, 4 and 5 must all be zero.
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + 2 + 1));
  if (!block) return nullptr;
  const std::uint32_t len = bytes;
  std::memcpy(block, &len, sizeof len);
  unsigned char* text = block + sizeof len;
  if (data) {
    std::memcpy(text, data, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  // Zeros after the text: a character terminator even for an odd byte count.
  text[bytes] = text[bytes + 1] = 0;
  text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}

std::uint32_t ByteLength(BSTR s) {
  std::uint32_t len;
  std::memcpy(&len, reinterpret_cast<const unsigned char*>(s) - sizeof len, sizeof len);
  return len;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return Allocate(text, static_cast<UINT>(WideLength(text) * sizeof(OLECHAR)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  // Checked before doubling, because 0x80000000 * 2 would wrap to 0 in 32 bits.
  if (len > 0x3FFFFFF0u) return nullptr;
  return Allocate(text, len * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) { return Allocate(data, bytes); }

BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  if (!bstr) return FALSE;
  // Copies before freeing, since text may point into *bstr and a failed allocation must leave the
  // old string intact.
  BSTR fresh = SysAllocString(text ? text : u"");
  if (!fresh) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - sizeof(std::uint32_t));
}

// The division drops an odd last byte: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR bstr) { return bstr ? ByteLength(bstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? ByteLength(bstr) : 0; }

ComBstr ComBstr::FromUtf8(std::string_view text) {
  auto wide = Utf8ToUtf16(text);
  if (!wide) return ComBstr();
  return ComBstr(std::u16string_view(*wide));
}

std::string ComBstr::ToUtf8() const { return Utf16ToUtf8Lossy(view()); }

}  // namespace plat
