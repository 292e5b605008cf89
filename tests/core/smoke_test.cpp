/*
 * Checks that a world with no objects steps one frame and counts it.
 */
#include <gtest/gtest.h>
#include "platform/core/world.h"
TEST(Smoke, Builds) { platform::core::World w; w.frame(0.016f); EXPECT_EQ(w.time().frame_count, 1); }
