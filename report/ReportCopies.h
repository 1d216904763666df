// Copies of the report handed to another program (the web browser) live in a hand-off folder of each run
// (host/HandoffFolder.h) with this prefix; the windowed application removes those of ended runs when it starts.
#pragma once

inline constexpr const char* kReportCopyFolderPrefix = "tavrin-report-";
