// Global memory blocks (GlobalAlloc and its family), as the clipboard and
// the callers that hand memory to it use them. A handle is the address of
// the block's bytes; GlobalLock gives that address back. Any thread may use
// a block; one block must not be freed while another thread uses it.
#pragma once
#include <cstddef>
#include "plat/types.h"

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

namespace plat {

// nullptr (ERROR_NOT_ENOUGH_MEMORY) when the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// nullptr for a handle that is not a live block (ERROR_INVALID_HANDLE).
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
std::size_t GlobalSize(HGLOBAL mem);
// nullptr when freed; the handle itself when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL mem);

}  // namespace plat

using plat::GlobalAlloc;
using plat::GlobalFree;
using plat::GlobalLock;
using plat::GlobalSize;
using plat::GlobalUnlock;
