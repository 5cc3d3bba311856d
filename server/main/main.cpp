/*
 * Creates the QApplication that runKestrServer needs, then returns its exit code.
 */
#include <QApplication>

#include "server/kestr_app.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runKestrServer();
}
