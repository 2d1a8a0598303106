// The tests run inside the program's own application object, as the
// program's code does.

#include "app/ApplicationMain.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    didora::InitApplicationResources();
    didora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
