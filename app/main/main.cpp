/*
 * Hands the command line to runZel to run the program.
 */
#include "app/zel_app.h"

int main(int argc, char** argv) { runZel(argc, argv, nullptr); }
