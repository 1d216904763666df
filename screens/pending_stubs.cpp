// TEMPORARY: until the report builder lands; deleted by its owner.
#include "ReportBuilder.h"

std::string buildReport(ReportVariant, const PageList&, const void*) { return {}; }
