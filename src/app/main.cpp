/*
 * Process entry point: hands the command line to fs::FoursetsMain and returns its result as the
 * exit code.
 */
#include "app/Commands.h"

int main(int argc, char** argv) { return fs::FoursetsMain(argc, argv); }
