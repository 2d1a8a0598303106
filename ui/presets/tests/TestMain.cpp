// The tests run inside the program's own application object, with the
// collation and the interface language pinned: tree order and the texts of
// presets must not depend on the machine's locale.

#include "effects/framework/BaseGraphicsApplication.h"

#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    didora::BaseGraphicsApplication app(argc, argv);
    didora::ProductIdentity::SetUiLanguageOverride(QStringLiteral("en-us"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
