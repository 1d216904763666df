// The desktop's location service as a location source, made from any Qt position source: the module makes it from
// Qt Positioning's default source (GeoClue on Linux desktops); tests hand it one of their own.
#pragma once

#include "corelocation/LocationSource.h"

class QGeoPositionInfoSource;

namespace corelocation {

// Takes ownership of source.
std::unique_ptr<LocationSource> makeDesktopSourceFrom(QGeoPositionInfoSource* source,
                                                      CLLocationAccuracy desiredAccuracy);

} // namespace corelocation
