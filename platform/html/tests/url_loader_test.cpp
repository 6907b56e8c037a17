#include <gtest/gtest.h>
#include "plat/html.h"
TEST(Url, Placeholder) { EXPECT_EQ(plat::html::SchemeOf("HTTP://x"), "http"); }
