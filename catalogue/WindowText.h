// How the window words the catalogue's texts. The catalogue, the reports, the JSON and the mail keep values and
// section names as they are written; the window alone shows them in the user's language, looked up in the default
// string table at the moment they are shown. A text without an entry (a model name, a number with its unit) shows as
// it is: numbers keep their format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text in the user's language: the table's entry for the text without the spaces around it, else the text.
std::string windowText(std::string_view text);

// What an empty row shows instead of its missing value ("Not reported" in the user's language). The window draws it
// dimmed; the reports keep the empty cell.
std::string notReportedText();

// A row's value as the window shows it: nothing when the row has no value (the caller shows notReportedText()).
std::optional<std::string> windowValue(const std::optional<std::string>& value);
