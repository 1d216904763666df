// Sensor cards in tests: a face written as a list of texts, and faces printed readably when a comparison fails.
#pragma once

#include "SensorDataCell.h"

#include <initializer_list>
#include <ostream>

// The icon, then the centre message, then caption and value of lines 1 to 4; texts not given are "".
inline SensorCardFace face(const char* icon, std::initializer_list<const char*> texts) {
    SensorCardFace f;
    f.icon = icon;
    std::string* fields[] = {&f.centerMsg,  &f.line1Label, &f.line1Value, &f.line2Label, &f.line2Value,
                             &f.line3Label, &f.line3Value, &f.line4Label, &f.line4Value};
    size_t i = 0;
    for (const char* t : texts)
        if (i < std::size(fields)) *fields[i++] = t;
    return f;
}

inline void PrintTo(const SensorCardFace& f, std::ostream* out) {
    *out << "{icon \"" << f.icon << "\", message \"" << f.centerMsg << "\", 1 \"" << f.line1Label << "\" \""
         << f.line1Value << "\", 2 \"" << f.line2Label << "\" \"" << f.line2Value << "\", 3 \"" << f.line3Label
         << "\" \"" << f.line3Value << "\", 4 \"" << f.line4Label << "\" \"" << f.line4Value << "\"}";
}
