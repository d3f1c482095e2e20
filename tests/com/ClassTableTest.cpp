/*
 * Checks which class factory answers CoCreateInstance: the registered one, an override laid over
 * it for a scope, or none. The factories build a TestObject, and the number it holds tells which
 * of them ran. The first test registers CLSID_TestObject for good, so the later tests put
 * overrides of their own over that CLSID and do not depend on test order.
 */
#include "TestInterfaces.h"

#include "com/ClassTable.h"

#include <gtest/gtest.h>

namespace {

constexpr CLSID CLSID_TestObject = MakeGuid("6A0C1E2B-0000-4000-8000-000000000100");
constexpr CLSID CLSID_Unregistered = MakeGuid("6A0C1E2B-0000-4000-8000-000000000101");

com::ClassFactory MakesValue(int value)
{
    return [value](REFIID riid, void** ppv) {
        // The local reference keeps the object alive during the query. On return it goes, so the
        // caller's reference is the only one left, or the object dies if the query failed.
        ComPtr<TestObject> object = MakeComObject<TestObject>(value);
        return object->QueryInterface(riid, ppv);
    };
}

int CreatedValue()
{
    ComPtr<ICounter> counter;
    HRESULT hr = CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, counter.PutVoid());
    // After a failure counter is empty and must not be dereferenced; -1 cannot be mistaken for the
    // values 1 and 2 used below.
    return SUCCEEDED(hr) ? counter->Value() : -1;
}

TEST(ClassTable, OverridesAreSeenOnlyInsideTheirScopeAndNest)
{
    com::RegisterClass(CLSID_TestObject, MakesValue(1));
    EXPECT_EQ(CreatedValue(), 1);
    {
        com::ScopedClassOverride first(CLSID_TestObject, MakesValue(2));
        EXPECT_EQ(CreatedValue(), 2);
        {
            com::ScopedClassOverride failing(CLSID_TestObject, [](REFIID, void**) { return E_OUTOFMEMORY; });
            EXPECT_EQ(CreatedValue(), -1);
        }
        EXPECT_EQ(CreatedValue(), 2);
    }
    EXPECT_EQ(CreatedValue(), 1);
}

TEST(ClassTable, UnknownClassGivesClassNotRegisteredAndAnEmptyPointer)
{
    // Starting from a non-null value shows that the failing call itself clears the pointer.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    {
        // A null factory makes the class look unregistered, even when an earlier test has
        // registered it.
        com::ScopedClassOverride unregistered(CLSID_TestObject, nullptr);
        out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(ClassTable, MissingInterfaceLeavesNothingBehind)
{
    int destroyed = 0;
    com::ScopedClassOverride counting(CLSID_TestObject, [&](REFIID riid, void** ppv) {
        ComPtr<TestObject> object = MakeComObject<TestObject>(3, &destroyed);
        return object->QueryInterface(riid, ppv);
    });
    constexpr IID unknownIid = MakeGuid("6A0C1E2B-0000-4000-8000-0000000001FF");
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, unknownIid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(destroyed, 1);
}

} // namespace
