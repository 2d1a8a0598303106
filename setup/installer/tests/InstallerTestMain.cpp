// The installer's tests run with a widget application on the offscreen
// platform (set by the test's environment).

#include "tools/icons/IconResources.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    didora::InitIconResources();
    return RUN_ALL_TESTS();
}
