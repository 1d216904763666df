// The HTML report of the whole catalogue, in its preview and mail variants.
#pragma once

#include <string>
#include <string_view>

#include "SysInfoData.h"

enum class ReportVariant { Preview, Mail };

// Posts "checkBatteryStatus" with sender, then walks pages in order and writes the document. A notice (what a
// redaction hid) becomes a paragraph of its own before the version line.
std::string buildReport(ReportVariant variant, const PageList& detailPages, const void* sender,
                        std::string_view notice = {});

// The report as a file: a UTF-8 byte-order mark, then the document exactly as built. The document names no
// character set, so a browser opening the file would read "©" as "Â©"; every browser honours the mark.
std::string reportFileContents(std::string_view html);
