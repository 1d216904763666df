// The catalogue written out for the command line: a text report a person reads in a terminal, and a JSON
// document for programs. The HTML variants come from the report builder of the screens.
#pragma once

#include <string>
#include <vector>

#include "SysInfoData.h"

struct CatalogueSnapshot {
    std::string version; // "1.0.0 (1)": the short version and the build version
    const ItemList& overviewItems;
    const PageList& detailPages;
    std::vector<std::string> redacted = {}; // the kinds of value a redaction hid, as the reader is told them
};

// Pages titled by their overview item, each grouped into sections as the detail page groups them (rows shown on
// the page only, sections in the order of their first row), labels and values in aligned columns. Control
// characters and bytes that are not UTF-8 are written as \xNN: the text is meant for a terminal.
std::string reportText(const CatalogueSnapshot& catalogue);

// {"version": ..., "overview": [row...], "pages": [{"title": ..., "rows": [row...]}...]}; every row with its key,
// label, value (null when absent), section (pages) or icon (overview) and its three flags.
std::string reportJSON(const CatalogueSnapshot& catalogue);
