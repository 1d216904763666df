// Why a catalogue row has no value. A row without a value either describes something this machine does not have,
// or something a reader failed to read (the file and the reason are logged once), or something that has no
// meaning here (the capture rows of a camera the machine lacks). The report serialises it, the window words it.
#pragma once

#include <string_view>

enum class Absence {
    none,          // the row has a value
    notPresent,    // the machine does not have it
    unreadable,    // a reader could not read it
    notApplicable, // it has no meaning on this machine
};

// The JSON text of an absence: "not-present", "unreadable", "not-applicable"; empty for none.
constexpr std::string_view absenceJSONText(Absence absence) {
    switch (absence) {
    case Absence::none: return {};
    case Absence::notPresent: return "not-present";
    case Absence::unreadable: return "unreadable";
    case Absence::notApplicable: return "not-applicable";
    }
    return {};
}
