/*
 * Turns one parsed layout value into the type a property asks for. The accessors check the value's
 * kind first, and a mismatch ends in ThrowBadValue, which raises EReadError and never returns, so
 * no code is needed after it. Component names are resolved against the form held in root.
 */
#include "vcl/FormValue.h"

#include "vcl/StringList.h"

namespace vcl {

void ThrowBadValue(const FormValue& value, const char* expected)
{
    std::string shown = value.kind == FormValue::Kind::Integer ? std::to_string(value.integer) : value.text;
    throw EReadError(std::string("Invalid property value '") + shown + "': " + expected + " expected");
}

int FormValue::AsInteger() const
{
    if (kind != Kind::Integer)
        ThrowBadValue(*this, "integer");
    // Only the low 32 bits are kept: $80000005 is read as 2147483653 and comes out as -2147483643.
    return static_cast<int>(integer);
}

double FormValue::AsFloat() const
{
    // A number written without a fraction arrives as an Integer, so both kinds are accepted.
    if (kind == Kind::Integer)
        return static_cast<double>(integer);
    if (kind != Kind::Float)
        ThrowBadValue(*this, "number");
    return number;
}

bool FormValue::AsBoolean() const
{
    if (kind == Kind::Identifier && SameText(text, "True"))
        return true;
    if (kind == Kind::Identifier && SameText(text, "False"))
        return false;
    ThrowBadValue(*this, "True or False");
}

const std::string& FormValue::AsString() const
{
    if (kind != Kind::String)
        ThrowBadValue(*this, "string");
    return text;
}

const std::string& FormValue::AsIdentifier() const
{
    if (kind != Kind::Identifier)
        ThrowBadValue(*this, "identifier");
    return text;
}

const std::vector<std::string>& FormValue::AsList() const
{
    // Sets and lists both keep their elements in items.
    if (kind != Kind::List && kind != Kind::Set)
        ThrowBadValue(*this, "list");
    return items;
}

TComponent* FormValue::AsComponent() const
{
    const std::string& name = AsIdentifier();
    if (SameText(name, "nil"))
        return nullptr;
    // Without a form the lookup counts as not found and throws below, so nullptr is returned only
    // for nil.
    TComponent* c = root ? root->FindComponent(name) : nullptr;
    if (!c)
        throw EReadError("Invalid property value: component " + name + " not found");
    return c;
}

void AssignList(TStrings& strings, const FormValue& value)
{
    strings.BeginUpdate();
    strings.Clear();
    for (const std::string& item : value.AsList())
        strings.Add(item);
    strings.EndUpdate();
}

} // namespace vcl
