// TObject, TPersistent and TComponent: ownership and names.
#pragma once

#include "vcl/Property.h"
#include "vcl/SysUtils.h"

#include <any>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vcl {
struct FormValue;
}

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // Called by the creator once the constructor chain has finished.
    virtual void AfterConstruction() {}
    // Called before destruction while the object is still whole (OnDestroy handlers).
    virtual void BeforeDestruction() {}
    // Destroys the object the way its owner does: BeforeDestruction, then delete.
    void Free()
    {
        BeforeDestruction();
        delete this;
    }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    // Copies the source's content; throws EConvertError when the kinds don't match.
    virtual void Assign(TPersistent* Source);
};

// A component is destroyed by its owner: destroying a component first destroys the
// components it owns, the last one first.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    vcl::Property<TComponent, std::string> Name{this, &TComponent::GetName, &TComponent::SetName};
    vcl::ReadOnlyProperty<TComponent, TComponent*> Owner{this, &TComponent::GetOwner};
    vcl::ReadOnlyProperty<TComponent, int> ComponentCount{this, &TComponent::GetComponentCount};
    int Tag = 0;

    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const std::string& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    // Handlers that a form layout names (`OnClick = Button1Click`). A published method is
    // found by name and must have the event's exact type.
    template <class Event>
    void PublishMethod(const std::string& name, Event handler)
    {
        methods_[name] = std::move(handler);
    }
    template <class C, class... Args>
    void PublishMethod(const std::string& name, void (C::*method)(Args...))
    {
        C* self = static_cast<C*>(this);
        methods_[name] = std::function<void(Args...)>([self, method](Args... args) { (self->*method)(args...); });
    }
    template <class Event>
    Event MethodAddress(const std::string& name) const
    {
        auto it = methods_.find(name);
        if (it == methods_.end())
            throw EReadError("Invalid property value: method " + name + " not found");
        if (const Event* e = std::any_cast<Event>(&it->second))
            return *e;
        throw EReadError("Invalid property value: method " + name + " has another type");
    }
    // Fields that a form layout fills with the component of the same name.
    template <class T>
    void PublishField(const std::string& name, T*& field)
    {
        fields_[name] = [&field](TComponent* c) {
            field = dynamic_cast<T*>(c);
            return field != nullptr;
        };
    }
    bool BindField(const std::string& name, TComponent* component);

    // Sets one property read from a form layout; false when the class has no such property.
    virtual bool SetProperty(const std::string& name, const vcl::FormValue& value);
    // Adds a child read from a form layout (menu items, controls); false when refused.
    virtual bool AddLayoutChild(TComponent* child);
    // Called once the whole layout has been read.
    virtual void Loaded() {}
    // True while a form layout is being applied to the component.
    bool IsLoading() const { return loading_; }
    void SetLoading(bool value) { loading_ = value; }

protected:
    // Destroys the owned components, the last one first.
    void DestroyComponents();
    virtual void SetName(std::string value) { name_ = std::move(value); }
    std::string GetName() const { return name_; }
    bool Destroying() const { return destroying_; }
    // A component it owned or referred to is going away.
    virtual void Notification(TComponent* component) { (void)component; }

private:
    TComponent* GetOwner() const { return owner_; }
    int GetComponentCount() const { return static_cast<int>(components_.size()); }

    std::string name_;
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::map<std::string, std::any> methods_;
    std::map<std::string, std::function<bool(TComponent*)>> fields_;
    bool destroying_ = false;
    bool loading_ = false;
};

using TComponentClass = std::function<TComponent*(TComponent* owner)>;

namespace vcl {
// An event bound to a method of an object: `Timer1->OnTimer = vcl::Method(this, &TForm1::Timer1Timer);`.
template <class C, class R, class... Args>
std::function<R(Args...)> Method(C* self, R (C::*method)(Args...))
{
    return [self, method](Args... args) { return (self->*method)(args...); };
}

// The classes a form layout may name.
void RegisterComponentClass(const std::string& className, TComponentClass create);
template <class T>
void RegisterClass(const std::string& className)
{
    RegisterComponentClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
TComponent* CreateComponent(const std::string& className, TComponent* owner); // nullptr if unknown
} // namespace vcl
