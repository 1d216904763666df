// Modules of the program (the windowed module, the web engine module): shared objects loaded on demand from beside
// the executable, or from lib/tavrin when installed, never from a path taken from the environment.
#pragma once

#include <string>

// dlopens the first candidate that exists and returns what its entry point (a function without arguments)
// answers; the module stays loaded for the life of the process. Nothing, with the reason in error (when given),
// when no candidate can be loaded or its entry point answers nothing.
const void* loadProgramModule(const char* fileName, const char* entryPoint, std::string* error);
