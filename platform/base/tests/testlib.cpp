// A small library loaded by the loader tests: exports by name and by ordinal.
#include "plat/library.h"

extern "C" __attribute__((visibility("default"))) int TestLibAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) int TestLibTwice(int x) { return 2 * x; }

PLAT_ORDINAL_TABLE = {{1, "TestLibAnswer"}, {3, "TestLibTwice"}, {0, nullptr}};
