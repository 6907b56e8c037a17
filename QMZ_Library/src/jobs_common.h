// Small pieces the manager's jobs share.
#pragma once
#include <functional>

#include "plat/window.h"

namespace QMZ::Library {

// The wait cursor while an operation prepares and finishes its job.
class WaitCursor {
 public:
  WaitCursor() : m_previous(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { ::SetCursor(m_previous); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR m_previous;
};

// For tests: called on a reading thread before the read of job entry index
// (from 0); it may block or throw. Empty: nothing is called.
using BeforeReadHook = std::function<void(unsigned index)>;
void SetBeforeReadHook(BeforeReadHook hook);

}  // namespace QMZ::Library
