// The name of a device record's file in the split bundled database: the identifier's bytes in hexadecimal, so that
// an identifier never becomes a path of its own. The build step that writes the files and the launch that reads them
// both name them here.
#pragma once

#include <string>
#include <string_view>

inline std::string deviceRecordFileName(std::string_view identifier) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name;
    name.reserve(identifier.size() * 2 + 5);
    for (unsigned char c : identifier) {
        name += kDigits[c >> 4];
        name += kDigits[c & 15];
    }
    return name + ".json";
}
