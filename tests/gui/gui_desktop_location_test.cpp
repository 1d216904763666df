// The desktop's location source starts and stops the Qt position source in pairs: Qt's GeoClue source warns
// ("Already stopped") about a stop without a start, which a visit of the sensor page used to cause twice (a start
// stops first, and the page stops its sources before it is destroyed).
#include "corelocation/gui/DesktopLocation.h"

#include <QGeoPositionInfoSource>

#include <gtest/gtest.h>

namespace {

// A position source that warns as Qt's GeoClue source does, and counts what it is asked.
class StrictSource : public QGeoPositionInfoSource {
public:
    explicit StrictSource(int& starts, int& stops) : QGeoPositionInfoSource(nullptr), starts_(starts), stops_(stops) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 1000; }
    Error error() const override { return NoError; }
    void startUpdates() override {
        if (running_) qWarning("Already running");
        running_ = true;
        ++starts_;
    }
    void stopUpdates() override {
        if (!running_) qWarning("Already stopped");
        running_ = false;
        ++stops_;
    }
    void requestUpdate(int) override {}

private:
    bool running_ = false;
    int& starts_;
    int& stops_;
};

TEST(DesktopLocation, AVisitStartsAndStopsThePositionSourceOnceWithoutAWarning) {
    int starts = 0, stops = 0;
    {
        auto source = corelocation::makeDesktopSourceFrom(new StrictSource(starts, stops), kCLLocationAccuracyBest);
        ASSERT_NE(source, nullptr);
        source->start({});
        source->stop();    // the page disappears
    }                      // and is destroyed
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);

    starts = stops = 0;
    {
        auto source = corelocation::makeDesktopSourceFrom(new StrictSource(starts, stops), kCLLocationAccuracyBest);
        source->start({});
        source->start({}); // started again: the running one stops first
    }                      // destroyed while running: stopped
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 2);
    // A Qt warning fails the test (the test main's handler).
}

} // namespace
