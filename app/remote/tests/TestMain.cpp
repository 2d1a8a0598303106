// The render server's tests run inside the program's own application object
// with the effects installed, as the server does.

#include "app/ApplicationMain.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

int main(int argc, char** argv)
{
    // Servers whose plug-in was killed come back to this process, so a test
    // can collect their exit status.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    didora::InitApplicationResources();
    didora::InstallDidoraEffects();
    didora::BaseGraphicsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
