// Registers the environment of the shell tests (see shell_fixture.h).
#include "shell_fixture.h"

namespace {
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new shelltest::Environment);
}  // namespace
