// The catalogue written out for the command line: a text report a person reads in a terminal, a JSON document
// for programs (display texts with typed values, described by the report schema of the bundle) and OpenMetrics
// gauges for monitoring. The HTML variants come from the report builder of the screens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include <vector>

#include "HardwareTestResults.h"
#include "SysInfoData.h"

struct CatalogueSnapshot {
    std::string version; // "1.0.0 (1)": the short version and the build version
    const ItemList& overviewItems;
    const PageList& detailPages;
    std::vector<std::string> redacted = {}; // the kinds of value a redaction hid, as the reader is told them
    std::vector<HardwareTestResult> hardwareTests = {}; // the hardware tests' last results, when tests were run
};

// Text as it may reach a terminal: control characters and bytes that are not well-formed UTF-8 as \xNN.
std::string terminalText(std::string_view text);

// Pages titled by their overview item, each grouped into sections as the detail page groups them (rows shown on
// the page only, sections in the order of their first row), labels and values in aligned columns. Control
// characters and bytes that are not UTF-8 are written as \xNN: the text is meant for a terminal.
std::string reportText(const CatalogueSnapshot& catalogue);

// The version of the report schema this program writes: a new key is a minor step, a changed meaning, type or
// unit of a key a major one.
inline constexpr std::string_view kReportSchemaVersion = "1.3.0";

// {"schemaVersion", "generator", "version", "overview": [row...], "pages": [{"id", "title", "rows": [row...]}...]};
// every row with its id (unique in the report), key, label, value (the display text, null when absent), data
// (the typed value in its key's unit, null when absent), absent (why data is null), section (pages) or icon
// (overview) and its three flags; "hardwareTests": [{"test", "result", "time", "detail"}...] after the pages when
// hardware tests were run. Everything but the display texts is the same under every locale and time zone.
std::string reportJSON(const CatalogueSnapshot& catalogue);

// The id of each page ("device", "battery": the overview icon's name) and of each row ("battery.wearLevel";
// "network.ipAddresses.2" where a key repeats on its page), the same rule for writing and for reading reports that
// predate ids.
std::string pageIdentifier(const std::optional<std::string>& overviewIcon, size_t index);
std::vector<std::string> rowIdentifiers(std::string_view pageId, const std::vector<std::string>& keys);

// The report schema of the bundle (report.schema.json), parsed; nothing when it is missing or malformed.
std::optional<nlohmann::ordered_json> reportSchema();
// Its text as installed, for "tavrin report --schema"; nothing when it is missing.
std::optional<std::string> reportSchemaText();

// The numeric rows of the pages as OpenMetrics gauges named tavrin_<metric>_<unit> after the schema's "metric"
// and "unit" of their key, labelled with the device model and the page, and one tavrin_device_info gauge whose
// labels are the rows the schema marks "info". Ends with "# EOF".
std::string reportOpenMetrics(const CatalogueSnapshot& catalogue, const nlohmann::ordered_json& schema);
