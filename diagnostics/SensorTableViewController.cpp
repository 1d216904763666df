// The sensor page: start-up, the handlers of each source, the table's answers, and stopping.
#include "SensorTableViewController.h"

#include "SensorReadings.h"

#include "dispatch/dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "SensorTableCell.h"
#include "SensorTraceCell.h"

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"
#include "uikit/UIDevice.h"

#include <chrono>

namespace {
// This is also each motion card's pacer interval (see addCard), so those rows repaint at most five
// times a second.
constexpr double kSensorUpdateInterval = 0.2; // seconds, accelerometer, gyroscope and magnetometer
constexpr double kHeadingFilter = 5;          // degrees
// This is compared with the version string read as a float. "7.1" gives 7.1 and skips the
// permission request. "10.3.1" reads as 10.3 and asks for it.
constexpr double kFirstVersionAskingPermission = 8.0;
} // namespace

// self_ holds a pointer to this page. The sources' handlers and the repaint timers keep only weak
// references to it, and the destructor nulls the pointer, so late callbacks find no page.
SensorTableViewController::SensorTableViewController()
    : clock([] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }),
      self_(std::make_shared<SensorTableViewController*>(this)) {}

// The pointer is nulled first, so a main-queue block or timer that still runs sees null and does
// nothing. Waiting repaint timers are invalidated before the members they would touch go away.
SensorTableViewController::~SensorTableViewController() {
    *self_ = nullptr;
    for (const auto& rows : pacing_)
        if (rows.waiting) rows.waiting->invalidate();
    if (tracePacing_.waiting) tracePacing_.waiting->invalidate();
    // Sources go first: once they are destroyed, no handler runs any more.
    if (myLocation) myLocation->setDelegate(nullptr);
    myLocation.reset();
    myMotion.reset();
    myPressure.reset();
    myActivity.reset();
}

// The card's position in sensorDataSource is its table section. pacing_, traces and traceShown_
// grow in step, so one index reaches all four, and the order of addCard calls is the order of
// sections.
std::shared_ptr<SensorDataCell> SensorTableViewController::addCard(const char* title, const char* icon,
                                                                   double updateInterval) {
    auto card = std::make_shared<SensorDataCell>();
    card->addSensorItem_withIcon(title, icon);
    sensorDataSource.push_back(card);
    // An interval of 0 lets the pacer repaint on every change. The GPS and Motion Coprocessor
    // cards use it.
    pacing_.push_back(RowPacing{RepaintPacer(updateInterval), nullptr});
    traces.emplace_back();
    traceShown_.push_back(0);
    return card;
}

// The card is found by pointer identity. A card that was never added gets no trace, and nothing
// reports it.
void SensorTableViewController::addTrace(const std::shared_ptr<SensorDataCell>& card, std::vector<std::string> names,
                                         std::string unit) {
    for (size_t i = 0; i < sensorDataSource.size(); ++i)
        if (sensorDataSource[i] == card) traces[i] = std::make_unique<SensorTrace>(std::move(names), std::move(unit));
}

// Each sample is stamped with clock(). Readings for a card without a trace are dropped.
void SensorTableViewController::record(const std::shared_ptr<SensorDataCell>& card,
                                       const std::array<double, 3>& values) {
    for (size_t i = 0; i < sensorDataSource.size(); ++i)
        if (sensorDataSource[i] == card && traces[i]) traces[i]->add(clock(), values);
}

// The work runs only if the weak reference still locks and the page pointer inside is not null.
// The pointer is null once the destructor has run.
void SensorTableViewController::onMainQueue(const std::weak_ptr<SensorTableViewController*>& page,
                                            std::function<void(SensorTableViewController&)> work) {
    dispatch_async(dispatch_get_main_queue(), [page, work = std::move(work)] {
        auto self = page.lock();
        if (self && *self) work(**self);
    });
}

void SensorTableViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    myLocation = std::make_unique<CLLocationManager>();
    myLocation->setDelegate(this);
    myLocation->setDesiredAccuracy(kCLLocationAccuracyBest);
    if (NSString::floatValue(UIDevice::currentDevice().systemVersion()) >= kFirstVersionAskingPermission)
        myLocation->requestWhenInUseAuthorization();
    myLocation->startUpdatingLocation();
    if (CLLocationManager::headingAvailable()) {
        myLocation->setHeadingFilter(kHeadingFilter);
        myLocation->startUpdatingHeading();
    }

    // The vectors are cleared before the cards are added again, so a repeated load does not
    // duplicate sections or leave the parallel vectors out of step.
    sensorDataSource.clear();
    pacing_.clear();
    tracePacing_ = {RepaintPacer(UIPlotView::kMinimumRepaintInterval), nullptr};
    traces.clear();
    traceShown_.clear();
    // Location events reload the table; the GPS card follows them as they come.
    gpsCell = addCard("GPS", "gps.png", 0);

    myMotion = std::make_unique<CMMotionManager>();
    myMotion->setAccelerometerUpdateInterval(kSensorUpdateInterval);
    myMotion->setGyroUpdateInterval(kSensorUpdateInterval);
    myMotion->setMagnetometerUpdateInterval(kSensorUpdateInterval);

    rotationCell = addCard("Rotation", "rotation.png", kSensorUpdateInterval);
    accelerationCell = addCard("Acceleration", "acceleration.png", kSensorUpdateInterval);
    magneticCell = addCard("Magnetic Field", "magnetic.png", kSensorUpdateInterval);
    // Readings arrive on a private operation queue. movedToMainQueue copies each one and writes it
    // into the cards on the main queue. Since viewDidLoad itself runs there, no reading is shown
    // before the traces below exist.
    myMotion->startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(
        CMAttitudeReferenceFrameXMagneticNorthZVertical, std::make_shared<NSOperationQueue>(),
        movedToMainQueue<CMDeviceMotion>([](SensorTableViewController& page, const CMDeviceMotion* motion) {
            // Availability is read again for each reading and passed along, so showDeviceMotion
            // can decide per card what to show.
            const sensorcards::Availability available{page.myMotion->isGyroAvailable(),
                                                      page.myMotion->isAccelerometerAvailable(),
                                                      page.myMotion->isMagnetometerAvailable()};
            sensorcards::showDeviceMotion({*page.rotationCell, *page.accelerationCell, *page.magneticCell}, motion,
                                          available);
            // An absent reading still goes to showDeviceMotion so the cards can show it, but
            // nothing is recorded in the traces.
            if (!motion) return;
            const auto& a = motion->attitude;
            page.record(page.rotationCell, {a.roll, a.pitch, a.yaw});
            // The acceleration trace records gravity, not the user's acceleration. Its unit is g.
            page.record(page.accelerationCell, {motion->gravity.x, motion->gravity.y, motion->gravity.z});
            const auto& field = motion->magneticField.field;
            page.record(page.magneticCell, {field.x, field.y, field.z});
        }));
    // Traces for the cards whose sensor the device has; the units are the cards' own.
    if (myMotion->isGyroAvailable())
        addTrace(rotationCell, {NSLocalizedString("Roll"), NSLocalizedString("Pitch"), NSLocalizedString("Yaw")},
                 "rad");
    // The acceleration trace depends on device motion being available, not on the accelerometer
    // alone.
    if (myMotion->isDeviceMotionAvailable()) addTrace(accelerationCell, {"X", "Y", "Z"}, "g");
    if (myMotion->isMagnetometerAvailable()) addTrace(magneticCell, {"X", "Y", "Z"}, "\u00b5T");
    // Without an accelerometer no reading will ever come to decide these cards' messages: decide them now, so the
    // cards do not stay blank as if still waiting.
    if (!myMotion->isDeviceMotionAvailable())
        sensorcards::showDeviceMotionUnavailable({*rotationCell, *accelerationCell, *magneticCell});

    // This card is section 4, after Rotation, Acceleration and Magnetic Field. Its trace uses the
    // magnetometer's raw field, not the calibrated one from device motion.
    magneticRawCell = addCard("RAW Magnetic Field", "magnetic_raw.png", kSensorUpdateInterval);
    myMotion->startMagnetometerUpdatesToQueue_withHandler(
        std::make_shared<NSOperationQueue>(),
        movedToMainQueue<CMMagnetometerData>([](SensorTableViewController& page, const CMMagnetometerData* data) {
            sensorcards::showRawMagneticField(*page.magneticRawCell, data);
            if (data)
                page.record(page.magneticRawCell,
                            {data->magneticField.x, data->magneticField.y, data->magneticField.z});
        }));
    if (myMotion->isMagnetometerAvailable()) addTrace(magneticRawCell, {"X", "Y", "Z"}, "\u00b5T");

    // The card is always added, so the section exists even without an altimeter; prepareAltimeter
    // then decides what it shows.
    altimeterCell = addCard("Altimeter", "altimeter.png", CMAltimeter::kUpdateInterval);
    const bool altitudeAvailable = CMAltimeter::isRelativeAltitudeAvailable();
    sensorcards::prepareAltimeter(*altimeterCell, altitudeAvailable);
    if (altitudeAvailable) {
        myPressure = std::make_unique<CMAltimeter>();
        myPressure->startRelativeAltitudeUpdatesToQueue_withHandler(
            std::make_shared<NSOperationQueue>(),
            movedToMainQueue<CMAltitudeData>([](SensorTableViewController& page, const CMAltitudeData* data) {
                sensorcards::showAltitude(*page.altimeterCell, data);
                // Only one axis is meaningful, so the other two values are 0. The trace was given
                // a single name.
                if (data) page.record(page.altimeterCell, {data->relativeAltitude, 0, 0});
            }));
        addTrace(altimeterCell, {NSLocalizedString("Relative Altitude")}, "m");
    }

    // Activity changes are rare, so this card repaints on every change (interval 0). It gets no
    // trace.
    coreMotionCell = addCard("Motion Coprocessor", "motion.png", 0);
    const bool activityAvailable = CMMotionActivityManager::isActivityAvailable();
    sensorcards::prepareActivity(*coreMotionCell, activityAvailable);
    if (activityAvailable) {
        myActivity = std::make_unique<CMMotionActivityManager>();
        myActivity->startActivityUpdatesToQueue_withHandler(
            std::make_shared<NSOperationQueue>(), [page = std::weak_ptr(self_)](const CMMotionActivity* activity) {
                if (!activity) return;
                onMainQueue(page, [reading = *activity](SensorTableViewController& shown) {
                    sensorcards::showActivity(*shown.coreMotionCell, reading);
                    shown.cardsDidChange();
                });
            });
    }
}

// Every source stops, and any repaint waiting on a timer is cancelled. A change that was waiting
// stays unshown until the next change binds its row.
void SensorTableViewController::viewDidDisappear(bool animated) {
    if (myLocation) {
        myLocation->stopUpdatingLocation();
        myLocation->stopUpdatingHeading();
    }
    if (myMotion) {
        myMotion->stopAccelerometerUpdates();
        myMotion->stopDeviceMotionUpdates();
        myMotion->stopGyroUpdates();
        myMotion->stopMagnetometerUpdates();
    }
    if (myPressure) myPressure->stopRelativeAltitudeUpdates();
    if (myActivity) myActivity->stopActivityUpdates();
    for (const auto& rows : pacing_)
        if (rows.waiting) rows.waiting->invalidate();
    if (tracePacing_.waiting) tracePacing_.waiting->invalidate();
    UITableViewController::viewDidDisappear(animated);
}

void SensorTableViewController::didReceiveMemoryWarning() {}

// Nothing happens before the table has loaded its data, because cellForRowAtIndexPath would find
// no cells. Card rows are paced one group per section, and every trace row shares the single
// kTraces group.
void SensorTableViewController::cardsDidChange() {
    if (!isViewLoaded() || !tableView().hasLoadedData()) return;
    for (long section = 0; section < static_cast<long>(sensorDataSource.size()); ++section)
        if (rowChanged(section, 0)) showRows(section);
    if (!changedTraceRows().empty()) showRows(kTraces);
}

// The shown cell's face or trace count is compared with the card's current state. A row with no
// visible cell counts as unchanged, since tableView_cellForRowAtIndexPath binds it when it
// appears.
bool SensorTableViewController::rowChanged(long section, long row) {
    const auto index = static_cast<size_t>(section);
    const auto cell = tableView().cellForRowAtIndexPath({section, row});
    if (row == 0) {
        const auto* card = dynamic_cast<const SensorTableCell*>(cell.get());
        return card && card->face() != sensorCardFace(*sensorDataSource[index]);
    }
    return dynamic_cast<const SensorTraceCell*>(cell.get()) && traces[index] &&
           traces[index]->added() != traceShown_[index];
}

std::vector<NSIndexPath> SensorTableViewController::changedTraceRows() {
    std::vector<NSIndexPath> rows;
    for (long section = 0; section < static_cast<long>(traces.size()); ++section)
        if (traces[static_cast<size_t>(section)] && rowChanged(section, 1)) rows.push_back({section, 1});
    return rows;
}

// traceShown_ records how many readings the drawn plot held, so rowChanged can see newer samples.
// The plot covers the window ending at now.
void SensorTableViewController::bindRow(UITableViewCell& cell, long section, long row, double now) {
    const auto index = static_cast<size_t>(section);
    if (auto* card = dynamic_cast<SensorTableCell*>(&cell); card && row == 0) {
        bindSensorCard(*card, *sensorDataSource[index]);
    } else if (auto* trace = dynamic_cast<SensorTraceCell*>(&cell); trace && traces[index]) {
        bindSensorTrace(*trace, traces[index]->plot(now));
        traceShown_[index] = traces[index]->added();
    }
}

// The pacer decides the outcome. No value means a repaint is already waiting. A wait of 0 or less
// binds now. A positive wait, say 0.15, schedules a timer that binds 0.15 s later.
void SensorTableViewController::showRows(long group) {
    RowPacing& pacing = pacingOf(group);
    const double now = clock();
    const auto wait = pacing.pacer.changed(now);
    if (!wait) return; // the repaint already waiting shows this change too
    // The changed rows are worked out when the binding runs, not when it was scheduled, so
    // readings that arrive during the wait show too. The pacer is told the time of the repaint.
    auto bindChanged = [](SensorTableViewController& page, long group, double at) {
        const std::vector<NSIndexPath> rows =
            group == kTraces ? page.changedTraceRows() : std::vector<NSIndexPath>{{group, 0}};
        for (const auto& path : rows)
            if (auto cell = page.tableView().cellForRowAtIndexPath(path))
                page.bindRow(*cell, path.section, path.row, at);
        page.pacingOf(group).pacer.shown(at);
    };
    if (*wait <= 0) {
        bindChanged(*this, group, now);
        return;
    }
    // The timer is kept in pacing.waiting so the destructor and viewDidDisappear can cancel it. It
    // reaches the page only through the weak self_.
    pacing.waiting = NSTimer::scheduledTimerWithTimeInterval(
        *wait, false, [page = std::weak_ptr(self_), group, bindChanged](NSTimer&) {
            auto self = page.lock();
            if (self && *self) bindChanged(**self, group, (*self)->clock());
        });
}

UIKIT_REGISTER_VIEW_CONTROLLER(SensorTableViewController)

const SensorDataCell* SensorTableViewController::cardAt(long section) const {
    // Out-of-range sections give null, which callers turn into defaults: no header, automatic
    // height, no binding.
    if (section < 0 || section >= static_cast<long>(sensorDataSource.size())) return nullptr;
    return sensorDataSource[static_cast<size_t>(section)].get();
}

long SensorTableViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<long>(sensorDataSource.size());
}

long SensorTableViewController::tableView_numberOfRowsInSection(UITableView&, long section) {
    // Row 1 exists only for a card with a trace. An unknown section gets one row.
    if (section < 0 || section >= static_cast<long>(traces.size())) return 1;
    return traces[static_cast<size_t>(section)] ? 2 : 1;
}

std::optional<std::string> SensorTableViewController::tableView_titleForHeaderInSection(UITableView&, long section) {
    const SensorDataCell* card = cardAt(section);
    return card ? card->xtitle() : std::nullopt;
}

CGFloat SensorTableViewController::tableView_heightForRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    // Row 1 is always a trace row, so it takes the fixed trace height without looking at the card.
    if (indexPath.row == 1) return kSensorTraceHeight;
    const SensorDataCell* card = cardAt(indexPath.section);
    return card ? sensorCardHeight(*card) : UITableViewAutomaticDimension;
}

std::shared_ptr<UITableViewCell>
SensorTableViewController::tableView_cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    // The trace cell is bound with the current clock, so its plot and traceShown_ are up to date
    // when the row appears.
    if (indexPath.row == 1) {
        auto cell = tableView.dequeueReusableCellWithIdentifier_forIndexPath("sensorTraceCell", indexPath);
        if (cell && cardAt(indexPath.section)) bindRow(*cell, indexPath.section, 1, clock());
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier_forIndexPath("sensorCell", indexPath);
    auto* sensorCell = dynamic_cast<SensorTableCell*>(cell.get());
    // If the dequeued cell is not a SensorTableCell, it is returned unbound.
    if (const SensorDataCell* card = cardAt(indexPath.section); card && sensorCell) bindSensorCard(*sensorCell, *card);
    return cell;
}

void SensorTableViewController::locationManager_didUpdateLocations(CLLocationManager&,
                                                                   const std::vector<CLLocation>& locations) {
    // Location events reload the whole table and bypass the GPS card's pacer. This is why that
    // card's interval is 0.
    sensorcards::showLocations(*gpsCell, locations);
    tableView().reloadData();
}

void SensorTableViewController::locationManager_didUpdateHeading(CLLocationManager&, const CLHeading& heading) {
    sensorcards::showHeading(*gpsCell, heading);
    tableView().reloadData();
}

// A failure writes its message into the GPS card and reloads the table; location updates are not
// stopped here.
void SensorTableViewController::locationManager_didFailWithError(CLLocationManager&, const NSError&) {
    sensorcards::showLocationFailure(*gpsCell);
    tableView().reloadData();
}
