// A stand-in for the outside help library: ShowHelp appends the topic it is
// given to the file named by QMZ_HELP_STUB_OUT.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void ShowHelp(void*, const char* topic) {
  const char* out = std::getenv("QMZ_HELP_STUB_OUT");
  if (!out) return;
  if (FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "%s\n", topic ? topic : "");
    std::fclose(f);
  }
}
