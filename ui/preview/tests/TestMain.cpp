// The preview's tests run inside the program's own application object (a
// widget application on the offscreen platform).

#include "effects/framework/BaseGraphicsApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    didora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
