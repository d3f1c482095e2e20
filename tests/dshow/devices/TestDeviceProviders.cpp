/*
 * Keeps one process-wide stack of provider replacements and overrides the system device enumerator
 * with one that looks there first. A ScopedDeviceProviders pushes its entry on construction and
 * removes it on destruction; a category without an entry falls back to the regular providers. The
 * stack has its own lock, so lookups may come from other threads.
 */
#include "dshow/devices/TestDeviceProviders.h"

#include "dshow/core/Guids.h"
#include "dshow/devices/SystemDeviceEnum.h"
#include "dshow/devices/virtual/VirtualCameraProvider.h"
#include "dshow/devices/virtual/VirtualDvCamera.h"
#include "dshow/devices/virtual/VirtualMicrophone.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace devicetest {

namespace {

// The owner pointer identifies the scope that pushed the entry, as two nested scopes may replace
// the same category.
struct Replacement {
    const ScopedDeviceProviders* owner;
    GUID category;
    std::vector<std::shared_ptr<dshow::DeviceProvider>> providers;
};

// The replacements in force, innermost last.
struct Replacements {
    std::mutex lock;
    std::vector<Replacement> stack;

    std::vector<std::shared_ptr<dshow::DeviceProvider>> ProvidersOf(const GUID& category)
    {
        {
            std::lock_guard guard(lock);
            // Searching from the back lets the innermost replacement win. An empty provider list
            // is a match as well, which is how a category is made empty.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if (it->category == category)
                    return it->providers;
        }
        // Reached with the lock released, so the regular lookup never runs under it.
        return dshow::DeviceProvidersOf(category);
    }
};

Replacements& InForce()
{
    static Replacements replacements;
    return replacements;
}

com::ClassFactory EnumeratorFactory()
{
    return [](REFIID riid, void** ppv) -> HRESULT {
        ComPtr<dshow::SystemDeviceEnum> enumerator(
            new dshow::SystemDeviceEnum([](const GUID& category) { return InForce().ProvidersOf(category); }));
        return enumerator->QueryInterface(riid, ppv);
    };
}

} // namespace

ScopedDeviceProviders::ScopedDeviceProviders(const GUID& category,
                                             std::vector<std::shared_ptr<dshow::DeviceProvider>> providers)
    : enumerator_(CLSID_SystemDeviceEnum, EnumeratorFactory())
{
    Replacements& replacements = InForce();
    std::lock_guard guard(replacements.lock);
    replacements.stack.push_back({this, category, std::move(providers)});
}

ScopedDeviceProviders::~ScopedDeviceProviders()
{
    Replacements& replacements = InForce();
    std::lock_guard guard(replacements.lock);
    // Removes by owner and not from the top, so scopes that end out of order take away just their
    // own entry.
    std::erase_if(replacements.stack, [this](const Replacement& r) { return r.owner == this; });
}

OnlyVirtualDevices::OnlyVirtualDevices()
    : video_(CLSID_VideoInputDeviceCategory,
             {std::make_shared<dshow::VirtualCameraProvider>(), std::make_shared<dshow::VirtualDvCameraProvider>()}),
      audio_(CLSID_AudioInputDeviceCategory, {std::make_shared<dshow::VirtualMicrophoneProvider>()})
{
}

} // namespace devicetest
