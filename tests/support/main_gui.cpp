// Test main for widgets: the offscreen platform unless one is chosen, chosen
// before the QApplication exists (test discovery runs this binary too), and
// the Fusion style, so shots and pixel checks do not depend on the desktop.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "tests/support/state_reset.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    ::testing::InitGoogleTest(&argc, argv);
    installStateResetListener();
    return RUN_ALL_TESTS();
}
