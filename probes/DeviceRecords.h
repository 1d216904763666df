// The device records of a database document (the bundled database, an update answer, a cached answer), shared by
// the bundled look-up and the online update.
#pragma once

#include "foundation/NSJSONSerialization.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace devicerecords {

// Keeps, of the "devices" list of a database document, only the records of the given identifiers.
NSJSONElementFilter recordsOf(std::vector<std::string> identifiers);
// The record a document holds for the identifier: the document itself in the single-record form, else the first
// element of "devices" with that identifier; nullptr when it holds none.
const nlohmann::json* findRecord(const nlohmann::json& json, const std::string& identifier);
// The same, but only a record whose deviceIdentifier is that very identifier (a single-record document may name
// another device): what the answer cache keeps and takes back.
const nlohmann::json* findOwnRecord(const nlohmann::json& json, const std::string& identifier);

} // namespace devicerecords
