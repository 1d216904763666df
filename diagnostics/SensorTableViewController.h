// The live sensor page: seven cards (GPS, Rotation, Acceleration, Magnetic Field, RAW Magnetic Field, Altimeter,
// Motion Coprocessor), one table section each. Loading the page starts every source the device has; each source
// reports on an operation queue of its own and moves the reading to the main queue, where it is written into its
// card. Only location events reload the table. Leaving the page stops every source.
#pragma once

#include "SensorDataCell.h"

#include "coremotion/CMAltimeter.h"
#include "coremotion/CMMotionActivityManager.h"
#include "coremotion/CMMotionManager.h"
#include "corelocation/CLLocationManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SensorTableViewController : public CLLocationManagerDelegate {
public:
    SensorTableViewController();
    ~SensorTableViewController() override;

    // View lifecycle.
    void viewDidLoad();
    void viewDidDisappear(bool animated);
    void didReceiveMemoryWarning();

    // Table data source and delegate.
    long numberOfSectionsInTableView() const;
    long tableView_numberOfRowsInSection(long section) const;
    std::optional<std::string> tableView_titleForHeaderInSection(long section) const;
    double tableView_heightForRowAtIndexPath(long section, long row) const;
    // What the cell at that row shows once bound.
    SensorCardFace tableView_cellForRowAtIndexPath(long section, long row) const;

    // Location delegate (main thread).
    void locationManager_didUpdateLocations(CLLocationManager& manager,
                                            const std::vector<CLLocation>& locations) override;
    void locationManager_didUpdateHeading(CLLocationManager& manager, const CLHeading& heading) override;
    void locationManager_didFailWithError(CLLocationManager& manager, const NSError& error) override;

    // Redraws every visible row; the table view sets it.
    std::function<void()> reloadTable;

    std::unique_ptr<CLLocationManager> myLocation;
    std::unique_ptr<CMMotionManager> myMotion;
    std::unique_ptr<CMAltimeter> myPressure;
    std::unique_ptr<CMMotionActivityManager> myActivity;
    std::vector<std::shared_ptr<SensorDataCell>> sensorDataSource;
    std::shared_ptr<SensorDataCell> gpsCell, rotationCell, accelerationCell, magneticCell, magneticRawCell,
        altimeterCell, coreMotionCell;

private:
    std::shared_ptr<SensorDataCell> addCard(const char* title, const char* icon);
    // Runs work on the main queue later, unless the page has gone by then. Handlers on the sources' queues hold
    // the page only through this weak reference.
    static void onMainQueue(const std::weak_ptr<SensorTableViewController*>& page,
                            std::function<void(SensorTableViewController&)> work);
    void reload();

    // Lets blocks already queued for the main thread find out that the page is gone.
    std::shared_ptr<SensorTableViewController*> self_;
};
