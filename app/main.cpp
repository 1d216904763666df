// Program entry: the windowed application, or the report on the command line.
#include "CommandLine.h"

int main(int argc, char** argv) { return tavrinMain(argc, argv); }
