// TEMPORARY: a monitor that reports no route until the rtnetlink monitor lands; deleted by its owner.
#include "Reachability.h"

struct Reachability::Impl {};
Reachability::Reachability() : impl_(new Impl) {}
Reachability::~Reachability() { delete impl_; }
std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() { return std::make_shared<Reachability>(); }
bool Reachability::startNotifier() { return false; }
void Reachability::stopNotifier() {}
NetworkStatus Reachability::currentReachabilityStatus() const { return NotReachable; }
