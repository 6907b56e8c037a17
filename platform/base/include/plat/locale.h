// The user's language as a Windows language id, from the locale variables
// (LC_ALL, then LC_MESSAGES, then LANG; the first that is set): ko -> 1042,
// ja -> 1041, fr -> 1036, de -> 1031, zh_TW and zh_HK -> 1028, other zh ->
// 2052, en and anything else -> 1033. Any thread.
#pragma once
#include "plat/types.h"

namespace plat {

LANGID UserDefaultLangID();

}  // namespace plat
