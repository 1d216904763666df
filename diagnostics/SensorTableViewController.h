// The live sensor page: seven cards (GPS, Rotation, Acceleration, Magnetic Field, RAW Magnetic Field, Altimeter,
// Motion Coprocessor), one table section each. Loading the page starts every source the device has; each source
// reports on an operation queue of its own and moves the reading to the main queue, where it is written into its
// card; a card that changed repaints its own row (only location events reload the table). Leaving the page stops
// every source. A card's row repaints at most at the card's update rate: a reading that comes sooner shows with
// the next repaint. Under each card whose sensor the device has, a second row draws the card's trace (the last
// 30 s of each axis), repainted at most twice a second.
#pragma once

#include "RepaintPacer.h"
#include "SensorDataCell.h"
#include "SensorTrace.h"

#include "coremotion/CMAltimeter.h"
#include "coremotion/CMMotionActivityManager.h"
#include "coremotion/CMMotionManager.h"
#include "corelocation/CLLocationManager.h"
#include "foundation/NSTimer.h"
#include "uikit/UITableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SensorTableViewController : public UITableViewController, public CLLocationManagerDelegate {
public:
    SensorTableViewController();
    ~SensorTableViewController() override;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning();
    // Shows the cards' current texts in their cells without reloading the table: the rows of the cards that changed
    // repaint, each at most once per its card's update interval (a change within it shows at the interval's end).
    // Nothing before the table's first load.
    void cardsDidChange();
    // Seconds of a monotonic clock, for pacing the repaints and timing the traces (tests set their own).
    std::function<double()> clock;
    // The trace under each card; nothing for a card without one (its sensor is missing, or it has no axes).
    std::vector<std::unique_ptr<SensorTrace>> traces;

    long numberOfSectionsInTableView(UITableView& tableView) override;
    long tableView_numberOfRowsInSection(UITableView& tableView, long section) override;
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView& tableView, long section) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& tableView,
                                                                     const NSIndexPath& indexPath) override;

    void locationManager_didUpdateLocations(CLLocationManager& manager,
                                            const std::vector<CLLocation>& locations) override;
    void locationManager_didUpdateHeading(CLLocationManager& manager, const CLHeading& heading) override;
    void locationManager_didFailWithError(CLLocationManager& manager, const NSError& error) override;

    std::unique_ptr<CLLocationManager> myLocation;
    std::unique_ptr<CMMotionManager> myMotion;
    std::unique_ptr<CMAltimeter> myPressure;
    std::unique_ptr<CMMotionActivityManager> myActivity;
    std::vector<std::shared_ptr<SensorDataCell>> sensorDataSource;
    std::shared_ptr<SensorDataCell> gpsCell, rotationCell, accelerationCell, magneticCell, magneticRawCell,
        altimeterCell, coreMotionCell;

private:
    // A card whose readings come at most every updateInterval seconds (0: as they come).
    std::shared_ptr<SensorDataCell> addCard(const char* title, const char* icon, double updateInterval);
    const SensorDataCell* cardAt(long section) const;
    void addTrace(const std::shared_ptr<SensorDataCell>& card, std::vector<std::string> names, std::string unit);
    void record(const std::shared_ptr<SensorDataCell>& card, const std::array<double, 3>& values);
    // The rows whose cell shows something older than their card or trace.
    bool rowChanged(long section, long row);
    std::vector<NSIndexPath> changedTraceRows();
    // Binds rows that changed, now or, within their pacer's interval, once that has passed. A card's row has its
    // own pacer (group: its section); every trace row shares one (group kTraces), so that they repaint together.
    void showRows(long group);
    static constexpr long kTraces = -1;
    void bindRow(UITableViewCell& cell, long section, long row, double now);
    // Runs work on the main queue later, unless the page has gone by then. Handlers on the sources' queues hold
    // the page only through this weak reference.
    static void onMainQueue(const std::weak_ptr<SensorTableViewController*>& page,
                            std::function<void(SensorTableViewController&)> work);
    // A handler for a source's queue: it copies the reading (an absent one stays absent) and has show write it
    // into the page's cards on the main queue.
    template <class Reading>
    auto movedToMainQueue(void (*show)(SensorTableViewController&, const Reading*)) {
        return [page = std::weak_ptr(self_), show](const Reading* data, const NSError*) {
            std::optional<Reading> reading;
            if (data) reading = *data;
            onMainQueue(page, [reading, show](SensorTableViewController& shown) {
                show(shown, reading ? &*reading : nullptr);
                shown.cardsDidChange();
            });
        };
    }

    std::shared_ptr<SensorTableViewController*> self_;
    struct RowPacing {
        RepaintPacer pacer;
        std::shared_ptr<NSTimer> waiting;
    };
    RowPacing& pacingOf(long group) { return group == kTraces ? tracePacing_ : pacing_[static_cast<size_t>(group)]; }
    std::vector<RowPacing> pacing_; // per card
    RowPacing tracePacing_{RepaintPacer(UIPlotView::kMinimumRepaintInterval), nullptr};
    std::vector<unsigned long> traceShown_; // per card: the trace's readings when last bound
};
