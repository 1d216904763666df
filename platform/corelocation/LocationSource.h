// The sources behind the location manager. A source reports from any thread; the manager moves its reports to
// the main thread. A source that cannot work reports a failure, and the manager goes on to the next one.
#pragma once

#include "CLLocationManager.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace corelocation {

struct SourceEvents {
    std::function<void(const CLLocation&)> location;
    std::function<void(double trueHeading)> heading;
    std::function<void(const NSError&)> failure;
};

class LocationSource {
public:
    virtual ~LocationSource() = default;
    virtual void start(SourceEvents events) = 0;
    // Returns once no more events will come.
    virtual void stop() = 0;
};

// What a receiver may do before it counts as broken, and how often its readings are passed on. A receiver that
// sends no valid sentence for longestSilence seconds (unplugged, wrong device such as /dev/zero, wrong speed)
// fails; locations come at most once per locationInterval and headings once per headingInterval, however fast
// sentences arrive; input beyond mostBytesPerSecond (far above any receiver) waits, so noise cannot spin a core.
struct NmeaSourceLimits {
    double longestSilence = 10.0;
    double locationInterval = 1.0;
    double headingInterval = 0.1;
    size_t mostBytesPerSecond = 64u << 10;
};

// An NMEA log replayed at the pace of its time stamps (pauses capped at 10 seconds); ends quietly at its end.
std::unique_ptr<LocationSource> makeNmeaLogSource(std::string log);
// A receiver on a serial line (raw, 8N1 at baudRate) or any other readable file or FIFO.
std::unique_ptr<LocationSource> makeSerialNmeaSource(std::filesystem::path device, int baudRate,
                                                     NmeaSourceLimits limits = {});
// A gpsd server, asked to watch and pass on NMEA.
std::unique_ptr<LocationSource> makeGpsdSource(std::string host, int port, NmeaSourceLimits limits = {});
// The desktop's location service (GeoClue through Qt Positioning); nothing when the desktop has none, or when the
// windowed module, which brings it, is not loaded (the command-line modes never need a position).
std::unique_ptr<LocationSource> makeDesktopLocationSource(CLLocationAccuracy desiredAccuracy);
using DesktopLocationSourceMaker = std::unique_ptr<LocationSource> (*)(CLLocationAccuracy desiredAccuracy);
void setDesktopLocationSourceMaker(DesktopLocationSourceMaker maker);

} // namespace corelocation
