/*
 * Keeps a process-wide table of device providers by category, with one mutex guarding both
 * registration and lookup.
 */
#include "dshow/devices/DeviceProvider.h"

#include <mutex>
#include <unordered_map>

namespace dshow {

namespace {

struct ProviderTable {
    std::mutex lock;
    std::unordered_map<GUID, std::vector<std::shared_ptr<DeviceProvider>>> byCategory;
};

ProviderTable& Table()
{
    // Built on first use, so a registration made during static initialisation finds it ready.
    static ProviderTable table;
    return table;
}

} // namespace

void RegisterDeviceProvider(const GUID& category, std::shared_ptr<DeviceProvider> provider)
{
    ProviderTable& table = Table();
    std::lock_guard guard(table.lock);
    table.byCategory[category].push_back(std::move(provider));
}

std::vector<std::shared_ptr<DeviceProvider>> DeviceProvidersOf(const GUID& category)
{
    ProviderTable& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.byCategory.find(category);
    // Copying under the lock lets the caller run slow providers without holding it, and the shared
    // pointers keep them alive.
    return it == table.byCategory.end() ? std::vector<std::shared_ptr<DeviceProvider>>{} : it->second;
}

} // namespace dshow
