/*
 * Maps each CLSID to the factory that CoCreateInstance runs. A class has one registered factory
 * and a stack of scoped overrides; a lookup takes the top override if there is one, else the
 * registered factory. A single table, guarded by a mutex, serves all callers.
 */
#include "com/ClassTable.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace com {
namespace {

struct ClassEntry {
    ClassFactory registered;
    std::vector<ClassFactory> overrides; // innermost last
};

class ClassTable {
public:
    void Register(REFCLSID clsid, ClassFactory factory)
    {
        std::lock_guard lock(mutex_);
        entries_[clsid].registered = std::move(factory);
    }

    void PushOverride(REFCLSID clsid, ClassFactory factory)
    {
        std::lock_guard lock(mutex_);
        entries_[clsid].overrides.push_back(std::move(factory));
    }

    // Removes the newest override, whoever pushed it, so scopes for one class must end in the
    // reverse order of their start.
    void PopOverride(REFCLSID clsid)
    {
        std::lock_guard lock(mutex_);
        entries_[clsid].overrides.pop_back();
    }

    ClassFactory Find(REFCLSID clsid)
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(clsid);
        if (it == entries_.end())
            return {};
        // A null override on top is returned as it is, hiding the registered factory, so the class
        // counts as unregistered.
        return it->second.overrides.empty() ? it->second.registered : it->second.overrides.back();
    }

private:
    std::mutex mutex_;
    std::unordered_map<CLSID, ClassEntry> entries_;
};

ClassTable& Table()
{
    static ClassTable table;
    return table;
}

} // namespace

void RegisterClass(REFCLSID clsid, ClassFactory factory) { Table().Register(clsid, std::move(factory)); }

bool IsClassRegistered(REFCLSID clsid) { return static_cast<bool>(Table().Find(clsid)); }

ScopedClassOverride::ScopedClassOverride(REFCLSID clsid, ClassFactory factory) : clsid_(clsid)
{
    Table().PushOverride(clsid, std::move(factory));
}

ScopedClassOverride::~ScopedClassOverride() { Table().PopOverride(clsid_); }

} // namespace com

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if ((context & CLSCTX_INPROC) == 0)
        return REGDB_E_CLASSNOTREG;
    // Find returns a copy and has released the mutex, so the factory may itself create or register
    // classes without deadlock.
    com::ClassFactory factory = com::Table().Find(clsid);
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = factory(riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}
