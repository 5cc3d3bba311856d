// Test main for domain code: a QCoreApplication, Qt test paths, a clean common
// state around every test.
#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "tests/support/state_reset.h"

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    installStateResetListener();
    return RUN_ALL_TESTS();
}
