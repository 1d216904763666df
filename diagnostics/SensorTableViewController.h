// The live sensor page: seven cards (GPS, Rotation, Acceleration, Magnetic Field, RAW Magnetic Field, Altimeter,
// Motion Coprocessor), one table section each. Loading the page starts every source the device has; each source
// reports on an operation queue of its own and moves the reading to the main queue, where it is written into its
// card; a card that changed repaints its own row (only location events reload the table). Leaving the page stops
// every source.
#pragma once

#include "SensorDataCell.h"

#include "coremotion/CMAltimeter.h"
#include "coremotion/CMMotionActivityManager.h"
#include "coremotion/CMMotionManager.h"
#include "corelocation/CLLocationManager.h"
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
    // repaint, at most once per reading. Nothing before the table's first load.
    void cardsDidChange();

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
    std::shared_ptr<SensorDataCell> addCard(const char* title, const char* icon);
    const SensorDataCell* cardAt(long section) const;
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
};
