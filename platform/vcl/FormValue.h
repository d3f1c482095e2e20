// One property value read from a form layout.
#pragma once

#include "vcl/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

class TComponent;
class TStrings;

namespace vcl {

struct FormValue {
    enum class Kind { Integer, Float, String, Identifier, Set, List };

    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;               // String and Identifier
    std::vector<std::string> items; // Set (identifiers) and List (strings)
    TComponent* root = nullptr;     // the form being read, for method and component names

    int AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    const std::string& AsString() const;
    const std::string& AsIdentifier() const;
    const std::vector<std::string>& AsList() const;
    // A component of the form named by an identifier.
    TComponent* AsComponent() const;
    // The form's published handler named by an identifier; an empty event for "nil".
    template <class Event>
    Event AsEvent() const;
};

// Replaces the strings with a list value (Items.Strings, Lines.Strings), as one update.
void AssignList(TStrings& strings, const FormValue& value);

[[noreturn]] void ThrowBadValue(const FormValue& value, const char* expected);

} // namespace vcl

#include "vcl/Component.h"

template <class Event>
Event vcl::FormValue::AsEvent() const
{
    const std::string& name = AsIdentifier();
    if (SameText(name, "nil"))
        return {};
    if (!root)
        throw EReadError("Invalid property value: no form to find method " + name);
    return root->MethodAddress<Event>(name);
}
