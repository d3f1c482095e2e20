/*
 * Keeps the tree of components that own each other, and a registry that creates components by
 * class name. Inserting and removing keep the owner's list and the component's owner_ in step, and
 * destruction goes through the same removal. The registry is shared by all threads under one
 * mutex.
 */
#include "vcl/Component.h"

#include "vcl/FormValue.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>

// The fallback for a source that no derived class could copy, so it always throws.
void TPersistent::Assign(TPersistent* Source)
{
    throw EConvertError(std::string("Cannot assign a ") + (Source ? typeid(*Source).name() : "nil") + " to a " +
                        typeid(*this).name());
}

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

// Derived parts are already gone here, so virtual calls on this object, such as Notification,
// reach only TComponent's own versions.
TComponent::~TComponent()
{
    destroying_ = true;
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    while (!components_.empty()) {
        TComponent* last = components_.back();
        last->BeforeDestruction();
        // BeforeDestruction may have destroyed or moved it already.
        if (!components_.empty() && components_.back() == last) {
            // Removing it first lets the others be notified while it is still whole, and clears
            // owner_ so that its destructor does not remove it again.
            RemoveComponent(last);
            delete last;
        }
    }
}

// Searches direct children only; the first match wins.
TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* c : components_)
        if (SameText(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    // A component has one owner at a time, so the former one lets go first.
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end())
        return;
    components_.erase(it);
    component->owner_ = nullptr;
    for (TComponent* c : components_)
        c->Notification(component);
    Notification(component);
}

// A name without a published field counts as success; false means the component has the wrong type
// for its field.
bool TComponent::BindField(const std::string& name, TComponent* component)
{
    auto it = fields_.find(name);
    return it == fields_.end() || it->second(component);
}

bool TComponent::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Tag") {
        Tag = value.AsInteger();
        return true;
    }
    return false;
}

bool TComponent::AddLayoutChild(TComponent*) { return false; }

namespace vcl {
namespace {
std::mutex registryMutex;
std::map<std::string, TComponentClass>& Registry()
{
    // Created on first use, so static initialisers elsewhere can register classes in any order.
    static std::map<std::string, TComponentClass> registry;
    return registry;
}
} // namespace

void RegisterComponentClass(const std::string& className, TComponentClass create)
{
    // Registering a name again replaces its creator.
    std::lock_guard lock(registryMutex);
    Registry()[className] = std::move(create);
}

TComponent* CreateComponent(const std::string& className, TComponent* owner)
{
    TComponentClass create;
    {
        std::lock_guard lock(registryMutex);
        auto it = Registry().find(className);
        if (it == Registry().end())
            return nullptr;
        create = it->second;
    }
    // Runs on a copy with the lock released, because a constructor that creates further components
    // would otherwise block on the same mutex.
    return create(owner);
}

} // namespace vcl
