// The main of the user interface's test programs: the tests run inside the
// program's own application object (its identity names the settings store,
// which the test environment points at a private folder), with the generated
// icons registered.

#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "tools/icons/IconResources.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    didora::InitIconResources();
    didora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
