// The HTML report of the whole catalogue, in its preview and mail variants.
#pragma once

#include <string>

#include "SysInfoData.h"

enum class ReportVariant { Preview, Mail };

// Posts "checkBatteryStatus" with sender, then walks pages in order and writes the document.
std::string buildReport(ReportVariant variant, const PageList& detailPages, const void* sender);
