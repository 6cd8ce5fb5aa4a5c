// Test main: window tests run offscreen unless the caller chose a platform (the end-to-end
// run chooses xcb on a real X server).
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
