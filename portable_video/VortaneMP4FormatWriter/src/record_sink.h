// Where the stages hand their encoded frames: the filter appends them to the
// stream files and watches the disk. Called under the filter's receive lock.
#pragma once
#include <cstdint>
#include "plat/types.h"

namespace vortane {

struct RecordSink {
  // time: the start time (100-ns units) of the input sample being processed.
  // S_OK, S_FALSE when the record was refused (the file is finished), or
  // the error that stopped the write.
  virtual HRESULT AppendVideoRecord(const BYTE* data, uint32_t length, uint64_t time) = 0;
  virtual HRESULT AppendAudioRecord(const BYTE* data, uint32_t length, uint64_t time) = 0;

 protected:
  ~RecordSink() = default;
};

}  // namespace vortane
