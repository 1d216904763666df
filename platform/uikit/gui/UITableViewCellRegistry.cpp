// Custom cell classes by name.
#include "uikit/UITableView.h"

#include <map>
#include <mutex>

namespace {
// make copies the factory out under this lock and calls it after unlocking, so a factory that
// itself uses the registry does not deadlock on this non-recursive mutex.
std::mutex registryMutex;
std::map<std::string, UITableViewCellRegistry::Factory, std::less<>>& registry() {
    // Built on first use, so the map exists whenever registration first happens; std::less<> lets
    // find take a string_view without building a string.
    static std::map<std::string, UITableViewCellRegistry::Factory, std::less<>> classes;
    return classes;
}
} // namespace

void UITableViewCellRegistry::registerClass(std::string name, Factory factory) {
    std::lock_guard lock(registryMutex);
    // A second registration under the same name replaces the earlier factory.
    registry()[std::move(name)] = std::move(factory);
}

std::shared_ptr<UITableViewCell> UITableViewCellRegistry::make(std::string_view name, std::string reuseIdentifier) {
    Factory factory;
    {
        std::lock_guard lock(registryMutex);
        const auto it = registry().find(name);
        if (it == registry().end()) return nullptr;
        factory = it->second;
    }
    return factory(std::move(reuseIdentifier));
}
