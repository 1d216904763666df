// The device database at launch: parsing, record look-up and populating the property dictionary, for the shipped
// database and for synthetic catalogues of growing size (the cost should grow linearly with the document).
#include "deviceBase.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string shippedText() {
    static const std::string text = [] {
        auto path = NSBundle::mainBundle().pathForResource("deviceData", "json");
        if (!path) return std::string();
        std::ifstream in(*path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
}

// A catalogue of about `bytes` bytes: the shipped records repeated under new identifiers.
std::string syntheticCatalogue(size_t bytes) {
    auto shipped = NSJSONSerialization::JSONObjectWithData(shippedText());
    const auto& records = (*shipped)["devices"];
    nlohmann::json devices = nlohmann::json::array();
    size_t size = 0;
    for (size_t i = 0; size < bytes; ++i) {
        nlohmann::json record = records[i % records.size()];
        record["deviceIdentifier"] = "Tavrin_synthetic," + std::to_string(i);
        size += record.dump().size();
        devices.push_back(std::move(record));
    }
    return nlohmann::json{{"devices", devices}}.dump();
}

const std::string& textFor(int64_t megabytes) {
    static std::map<int64_t, std::string> cache;
    auto& text = cache[megabytes];
    if (text.empty()) text = megabytes == 0 ? shippedText() : syntheticCatalogue(static_cast<size_t>(megabytes) << 20);
    return text;
}

// The identifier of the last record: the look-up walks the whole catalogue.
std::string lastIdentifier(const nlohmann::json& document) {
    return document["devices"].back()["deviceIdentifier"].get<std::string>();
}

// Argument: 0 for the shipped database, otherwise the synthetic catalogue's size in MiB.
void BM_Parse(benchmark::State& state) {
    const std::string& text = textFor(state.range(0));
    for (auto _ : state) {
        auto document = NSJSONSerialization::JSONObjectWithData(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_LookUpAndPopulate(benchmark::State& state) {
    const std::string& text = textFor(state.range(0));
    const auto document = NSJSONSerialization::JSONObjectWithData(text);
    const std::string identifier = lastIdentifier(*document);
    LogCapture quiet;
    deviceBase db{deviceBase::OfflineTag{}};
    for (auto _ : state) {
        db.populateDeviceStringWithJSON_forDeviceIdentifier(*document, identifier);
        benchmark::DoNotOptimize(db);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseLookUpAndPopulate(benchmark::State& state) {
    const std::string& text = textFor(state.range(0));
    const std::string identifier = lastIdentifier(*NSJSONSerialization::JSONObjectWithData(text));
    LogCapture quiet;
    deviceBase db{deviceBase::OfflineTag{}};
    for (auto _ : state) {
        auto document = NSJSONSerialization::JSONObjectWithData(text);
        db.populateDeviceStringWithJSON_forDeviceIdentifier(*document, identifier);
        benchmark::DoNotOptimize(db);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// What launch pays before the update request: reading the resource, parsing and applying it.
void BM_ApplyBundledDatabase(benchmark::State& state) {
    LogCapture quiet;
    for (auto _ : state) {
        deviceBase db{deviceBase::OfflineTag{}};
        benchmark::DoNotOptimize(db);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(shippedText().size()));
}

// What loading the bundled record costs with the build's split (tools/devicerecords): reading and parsing the one
// file of the last record, beside BM_Parse/0, the whole shipped database. Aim: under 0.3 ms.
void BM_LoadSplitRecord(benchmark::State& state) {
    const auto database = NSBundle::mainBundle().pathForResource("deviceData", "json");
    const std::string identifier = lastIdentifier(*NSJSONSerialization::JSONObjectWithData(shippedText()));
    std::string name;
    for (unsigned char c : identifier) name += NSString::stringWithFormat("%02x", c);
    const auto file = database->parent_path() / "deviceData.records" / (name + ".json");
    for (auto _ : state) {
        auto content = NSData::dataWithContentsOfFile(file);
        if (!content) {
            state.SkipWithError("the split database is not in the bundle");
            return;
        }
        auto document = NSJSONSerialization::JSONObjectWithData(*content);
        benchmark::DoNotOptimize(document);
    }
}

} // namespace

BENCHMARK(BM_LoadSplitRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpAndPopulate)->Arg(0)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseLookUpAndPopulate)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyBundledDatabase)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
