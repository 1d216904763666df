// The command line: "tavrin" (the windowed application) and "tavrin report ...", with --device-root, --help and
// --version in every mode.
#pragma once

int tavrinMain(int argc, char** argv);
