// The one loader of shared objects at run time: the program's own modules (the windowed module, the web engine
// module), found beside the executable or under lib/tavrin when installed, never on a path taken from the
// environment; and system libraries that only some runs need (libcurl for transfers, libnl for Wi-Fi, libudev for
// battery events), by their versioned name.
#pragma once

#include "DebugLog.h"

#include <string>

// A loaded shared object; it stays loaded for the life of the process (modules register classes and threads that
// outlive any owner), so the handle is never closed.
class LoadedLibrary {
public:
    // The system library by its versioned file name ("libcurl.so.4"), through the dynamic loader's own search.
    // Nothing, with the loader's reason in error (when given), when it cannot be loaded.
    static const LoadedLibrary* system(const char* soname, std::string* error);

    // The symbol's address, or nullptr.
    void* symbol(const char* name) const;

    // Points function at the symbol; false when the library lacks it.
    template <typename Function>
    bool bind(const char* name, Function& function) const {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    explicit LoadedLibrary(void* handle) : handle_(handle) {}

private:
    void* handle_;
};

// The entry points of a system library that only some runs need, as a table that bindAll(library, table) fills
// (true when every one is there), made once per process on the first call. Nothing when the library cannot be
// loaded or lacks an entry point; the reason then goes to the debug channel, followed by withoutIt (what the
// program does without the library).
template <typename Table, typename BindAll>
const Table* systemLibraryTable(const char* soname, BindAll bindAll, const char* withoutIt) {
    static const Table* loaded = [&]() -> const Table* {
        static Table table;
        std::string error;
        const LoadedLibrary* library = LoadedLibrary::system(soname, &error);
        if (library && bindAll(*library, table)) return &table;
        debugLog([&] {
            return std::string(soname) + " " + (library ? std::string("lacks an entry point") : error) + "; " +
                   withoutIt;
        });
        return nullptr;
    }();
    return loaded;
}

// dlopens the first candidate that exists and returns what its entry point (a function without arguments)
// answers; the module stays loaded for the life of the process. Nothing, with the reason in error (when given),
// when no candidate can be loaded or its entry point answers nothing.
const void* loadProgramModule(const char* fileName, const char* entryPoint, std::string* error);
