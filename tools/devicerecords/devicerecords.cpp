// Build step: the bundled device database split into one small file per record, so that a launch reads and parses
// the one record it needs instead of the whole database. The files are named by the hexadecimal bytes of the
// record's identifier (an identifier never becomes a path of its own), each holds {"devices": [record]}, and a file
// named "complete" is written last, holding the source's size: a reader trusts the folder only when it is there.
//
//   tavrin-device-records SOURCE.json FOLDER
#include "DeviceRecordFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tavrin-device-records: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: tavrin-device-records SOURCE.json FOLDER");
    const std::filesystem::path source = argv[1], folder = argv[2];
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("devices") ||
        !document["devices"].is_array())
        return fail(source.string() + " is not a device database");
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) return fail("cannot make " + folder.string() + ": " + error.message());
    std::set<std::string> written;
    for (const auto& record : document["devices"]) {
        if (!record.is_object() || !record.contains("deviceIdentifier") || !record["deviceIdentifier"].is_string())
            continue;
        const auto identifier = record["deviceIdentifier"].get<std::string>();
        // The first record of an identifier is the one a look-up in the whole database finds.
        if (!written.insert(identifier).second) continue;
        std::ofstream(folder / deviceRecordFileName(identifier), std::ios::binary)
            << nlohmann::json{{"devices", nlohmann::json::array({record})}}.dump();
    }
    std::ofstream(folder / "complete") << text.size() << "\n";
    return 0;
}
