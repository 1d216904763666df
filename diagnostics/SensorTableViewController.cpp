// The sensor page: start-up, the handlers of each source, the table's answers, and stopping.
#include "SensorTableViewController.h"

#include "SensorReadings.h"

#include "dispatch/dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "SensorTableCell.h"

#include "foundation/NSString.h"
#include "uikit/UIDevice.h"

#include <chrono>

namespace {
constexpr double kSensorUpdateInterval = 0.2; // seconds, accelerometer, gyroscope and magnetometer
constexpr double kHeadingFilter = 5;          // degrees
constexpr double kFirstVersionAskingPermission = 8.0;
} // namespace

SensorTableViewController::SensorTableViewController()
    : clock([] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }),
      self_(std::make_shared<SensorTableViewController*>(this)) {}

SensorTableViewController::~SensorTableViewController() {
    *self_ = nullptr;
    for (const auto& timer : waitingRepaints_)
        if (timer) timer->invalidate();
    // Sources go first: once they are destroyed, no handler runs any more.
    if (myLocation) myLocation->setDelegate(nullptr);
    myLocation.reset();
    myMotion.reset();
    myPressure.reset();
    myActivity.reset();
}

std::shared_ptr<SensorDataCell> SensorTableViewController::addCard(const char* title, const char* icon,
                                                                   double updateInterval) {
    auto card = std::make_shared<SensorDataCell>();
    card->addSensorItem_withIcon(title, icon);
    sensorDataSource.push_back(card);
    pacers_.emplace_back(updateInterval);
    waitingRepaints_.emplace_back();
    return card;
}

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

    sensorDataSource.clear();
    pacers_.clear();
    waitingRepaints_.clear();
    // Location events reload the table; the GPS card follows them as they come.
    gpsCell = addCard("GPS", "gps.png", 0);

    myMotion = std::make_unique<CMMotionManager>();
    myMotion->setAccelerometerUpdateInterval(kSensorUpdateInterval);
    myMotion->setGyroUpdateInterval(kSensorUpdateInterval);
    myMotion->setMagnetometerUpdateInterval(kSensorUpdateInterval);

    rotationCell = addCard("Rotation", "rotation.png", kSensorUpdateInterval);
    accelerationCell = addCard("Acceleration", "acceleration.png", kSensorUpdateInterval);
    magneticCell = addCard("Magnetic Field", "magnetic.png", kSensorUpdateInterval);
    myMotion->startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(
        CMAttitudeReferenceFrameXMagneticNorthZVertical, std::make_shared<NSOperationQueue>(),
        movedToMainQueue<CMDeviceMotion>([](SensorTableViewController& page, const CMDeviceMotion* motion) {
            const sensorcards::Availability available{page.myMotion->isGyroAvailable(),
                                                      page.myMotion->isAccelerometerAvailable(),
                                                      page.myMotion->isMagnetometerAvailable()};
            sensorcards::showDeviceMotion({*page.rotationCell, *page.accelerationCell, *page.magneticCell}, motion,
                                          available);
        }));
    // Without an accelerometer no reading will ever come to decide these cards' messages: decide them now, so the
    // cards do not stay blank as if still waiting.
    if (!myMotion->isDeviceMotionAvailable())
        sensorcards::showDeviceMotionUnavailable({*rotationCell, *accelerationCell, *magneticCell});

    magneticRawCell = addCard("RAW Magnetic Field", "magnetic_raw.png", kSensorUpdateInterval);
    myMotion->startMagnetometerUpdatesToQueue_withHandler(
        std::make_shared<NSOperationQueue>(),
        movedToMainQueue<CMMagnetometerData>([](SensorTableViewController& page, const CMMagnetometerData* data) {
            sensorcards::showRawMagneticField(*page.magneticRawCell, data);
        }));

    altimeterCell = addCard("Altimeter", "altimeter.png", CMAltimeter::kUpdateInterval);
    const bool altitudeAvailable = CMAltimeter::isRelativeAltitudeAvailable();
    sensorcards::prepareAltimeter(*altimeterCell, altitudeAvailable);
    if (altitudeAvailable) {
        myPressure = std::make_unique<CMAltimeter>();
        myPressure->startRelativeAltitudeUpdatesToQueue_withHandler(
            std::make_shared<NSOperationQueue>(),
            movedToMainQueue<CMAltitudeData>([](SensorTableViewController& page, const CMAltitudeData* data) {
                sensorcards::showAltitude(*page.altimeterCell, data);
            }));
    }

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
    for (const auto& timer : waitingRepaints_)
        if (timer) timer->invalidate();
    UITableViewController::viewDidDisappear(animated);
}

void SensorTableViewController::didReceiveMemoryWarning() {}

void SensorTableViewController::cardsDidChange() {
    if (!isViewLoaded() || !tableView().hasLoadedData()) return;
    for (long section = 0; section < static_cast<long>(sensorDataSource.size()); ++section) showCard(section);
}

void SensorTableViewController::showCard(long section) {
    const auto index = static_cast<size_t>(section);
    auto cell = std::dynamic_pointer_cast<SensorTableCell>(tableView().cellForRowAtIndexPath({section, 0}));
    if (!cell || cell->face() == sensorCardFace(*sensorDataSource[index])) return;
    RepaintPacer& pacer = pacers_[index];
    const double now = clock();
    const auto wait = pacer.changed(now);
    if (!wait) return; // the repaint already waiting shows this change too
    if (*wait <= 0) {
        bindSensorCard(*cell, *sensorDataSource[index]);
        pacer.shown(now);
        return;
    }
    waitingRepaints_[index] =
        NSTimer::scheduledTimerWithTimeInterval(*wait, false, [page = std::weak_ptr(self_), section](NSTimer&) {
            auto self = page.lock();
            if (!self || !*self) return;
            SensorTableViewController& shown = **self;
            const auto at = static_cast<size_t>(section);
            shown.pacers_[at].shown(shown.clock());
            auto waited =
                std::dynamic_pointer_cast<SensorTableCell>(shown.tableView().cellForRowAtIndexPath({section, 0}));
            if (waited) bindSensorCard(*waited, *shown.sensorDataSource[at]);
        });
}

UIKIT_REGISTER_VIEW_CONTROLLER(SensorTableViewController)

const SensorDataCell* SensorTableViewController::cardAt(long section) const {
    if (section < 0 || section >= static_cast<long>(sensorDataSource.size())) return nullptr;
    return sensorDataSource[static_cast<size_t>(section)].get();
}

long SensorTableViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<long>(sensorDataSource.size());
}

long SensorTableViewController::tableView_numberOfRowsInSection(UITableView&, long) { return 1; }

std::optional<std::string> SensorTableViewController::tableView_titleForHeaderInSection(UITableView&, long section) {
    const SensorDataCell* card = cardAt(section);
    return card ? card->xtitle() : std::nullopt;
}

CGFloat SensorTableViewController::tableView_heightForRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    const SensorDataCell* card = cardAt(indexPath.section);
    return card ? sensorCardHeight(*card) : UITableViewAutomaticDimension;
}

std::shared_ptr<UITableViewCell>
SensorTableViewController::tableView_cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier_forIndexPath("sensorCell", indexPath);
    auto* sensorCell = dynamic_cast<SensorTableCell*>(cell.get());
    if (const SensorDataCell* card = cardAt(indexPath.section); card && sensorCell) bindSensorCard(*sensorCell, *card);
    return cell;
}

void SensorTableViewController::locationManager_didUpdateLocations(CLLocationManager&,
                                                                   const std::vector<CLLocation>& locations) {
    sensorcards::showLocations(*gpsCell, locations);
    tableView().reloadData();
}

void SensorTableViewController::locationManager_didUpdateHeading(CLLocationManager&, const CLHeading& heading) {
    sensorcards::showHeading(*gpsCell, heading);
    tableView().reloadData();
}

void SensorTableViewController::locationManager_didFailWithError(CLLocationManager&, const NSError&) {
    sensorcards::showLocationFailure(*gpsCell);
    tableView().reloadData();
}
