// Loki's object-level locking for the engine and the spectrum view, with a
// recursive mutex of our own as its mutex policy.
//
// Loki's pthread build declares two AtomicAssign functions void and returns
// a value from them, which g++ refuses without -fpermissive. Nothing here
// uses them: while the header is read, each of them is declared deleted and
// its body is given to a function of another name that returns the value,
// so the header compiles as it is and no user needs -fpermissive.
#pragma once
#ifndef LOKI_OBJECT_LEVEL_THREADING
#define LOKI_OBJECT_LEVEL_THREADING
#endif
#ifdef AtomicAssign
#error "AtomicAssign is already a macro"
#endif
#define AtomicAssign(...) \
  AtomicAssign(__VA_ARGS__) = delete; \
  static IntType AtomicAssignReturningValue(__VA_ARGS__)
#include <loki/Threads.h>
#undef AtomicAssign
#include <mutex>

namespace QMZ::Player {

// The lock of one engine or spectrum: re-entrant, as operations call each
// other while holding it.
class RecursiveMutex {
 public:
  void Lock() { m_.lock(); }
  void Unlock() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

}  // namespace QMZ::Player
