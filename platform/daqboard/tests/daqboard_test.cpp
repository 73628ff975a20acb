/*
 * Expects null from the loader, which ignores its name argument, so any name passes.
 */
#include <platform/daqboard.h>

#include <gtest/gtest.h>

TEST(DaqBoard, TheVendorLibraryIsNotInstalled) {
  EXPECT_EQ(platform::LoadDaqBoardLibrary("cbw32.dll"), nullptr);
}
