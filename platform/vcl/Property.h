// Properties in the window library's style: `control->Width = 10;`, `int w = control->Width;`.
// A property is a member that forwards reads and writes to the owner's getter and setter
// (virtual setters dispatch as usual). Properties cannot be copied or moved; read them
// into a value first.
#pragma once

#include <string>
#include <type_traits>

namespace vcl {

template <class Owner, class T>
class Property {
public:
    using Getter = T (Owner::*)() const;
    using Setter = void (Owner::*)(T);

    Property(Owner* owner, Getter get, Setter set) : owner_(owner), get_(get), set_(set) {}
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    operator T() const { return (owner_->*get_)(); }
    T operator()() const { return (owner_->*get_)(); }
    Property& operator=(T value)
    {
        (owner_->*set_)(std::move(value));
        return *this;
    }
    // Pointer-valued properties (Font, Picture, Items, ...) reach through.
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return (owner_->*get_)();
    }

    template <class U>
    friend bool operator==(const Property& p, const U& value)
    {
        return p() == value;
    }

private:
    Owner* owner_;
    Getter get_;
    Setter set_;
};

template <class Owner, class T>
class ReadOnlyProperty {
public:
    using Getter = T (Owner::*)() const;

    ReadOnlyProperty(const Owner* owner, Getter get) : owner_(owner), get_(get) {}
    ReadOnlyProperty(const ReadOnlyProperty&) = delete;
    ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

    operator T() const { return (owner_->*get_)(); }
    T operator()() const { return (owner_->*get_)(); }
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return (owner_->*get_)();
    }
    template <class U>
    friend bool operator==(const ReadOnlyProperty& p, const U& value)
    {
        return p() == value;
    }

private:
    const Owner* owner_;
    Getter get_;
};

// An indexed property, `list->Strings[i]`: reads through the getter, writes through the
// setter of the element the index names.
template <class Owner, class Index, class T>
class IndexedProperty {
public:
    using Getter = T (Owner::*)(Index) const;
    using Setter = void (Owner::*)(Index, T);

    class Element {
    public:
        Element(Owner* owner, const IndexedProperty& p, Index index) : owner_(owner), p_(p), index_(index) {}
        operator T() const { return (owner_->*p_.get_)(index_); }
        T operator()() const { return (owner_->*p_.get_)(index_); }
        // Untyped pointers (ScanLine) cast to the row type: (BYTE*)bitmap->ScanLine[y].
        template <class U>
            requires std::is_same_v<T, void*>
        explicit operator U*() const
        {
            return static_cast<U*>((owner_->*p_.get_)(index_));
        }
        Element& operator=(T value)
        {
            (owner_->*p_.set_)(index_, std::move(value));
            return *this;
        }
        template <class U>
        friend bool operator==(const Element& e, const U& value)
        {
            return e() == value;
        }

    private:
        Owner* owner_;
        const IndexedProperty& p_;
        Index index_;
    };

    IndexedProperty(Owner* owner, Getter get, Setter set = nullptr) : owner_(owner), get_(get), set_(set) {}
    IndexedProperty(const IndexedProperty&) = delete;
    IndexedProperty& operator=(const IndexedProperty&) = delete;

    Element operator[](Index index) const { return Element(owner_, *this, index); }

private:
    Owner* owner_;
    Getter get_;
    Setter set_;
};

} // namespace vcl
