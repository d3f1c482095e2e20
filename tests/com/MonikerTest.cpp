/*
 * Exercises the moniker and its enumerator without any real device. Each moniker carries a display
 * name, a property bag and a factory: storage binding gives the bag, object binding runs the
 * factory. Strings and interface pointers handed out belong to the caller, so the tests free or
 * release each one.
 */
#include "TestInterfaces.h"

#include "com/DeviceMoniker.h"
#include "com/Runtime.h"

#include <gtest/gtest.h>

namespace {

ComPtr<IMoniker> MakeMoniker(const std::u16string& name, int value)
{
    com::ObjectMoniker::Description d;
    d.displayName = u"@device:test:" + name;
    d.properties[u"FriendlyName"] = name;
    d.factory = [value](REFIID riid, void** ppv) {
        // The temporary pointer lives to the end of this statement, long enough for the query to
        // take its own reference.
        return MakeComObject<TestObject>(value)->QueryInterface(riid, ppv);
    };
    return MakeComObject<com::ObjectMoniker>(std::move(d));
}

TEST(Moniker, StorageIsAPropertyBagAndBindingMakesTheObject)
{
    ComPtr<IMoniker> moniker = MakeMoniker(u"Camera A", 5);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Camera A");
    VariantClear(&v);
    // A property that was never set fails to read instead of giving an empty string.
    EXPECT_TRUE(FAILED(bag->Read(u"DevicePath", &v, nullptr)));

    ComPtr<ICounter> object;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_ICounter, object.PutVoid()), S_OK);
    EXPECT_EQ(object->Value(), 5);

    LPOLESTR name = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"@device:test:Camera A");
    CoTaskMemFree(name);
}

TEST(Moniker, EnumeratorHandsOutEachOnceThenSFalseAndResets)
{
    ComPtr<IEnumMoniker> list = MakeComObject<com::MonikerList>(
        std::vector<ComPtr<IMoniker>>{MakeMoniker(u"A", 1), MakeMoniker(u"B", 2)});
    IMoniker* got[3] = {};
    ULONG fetched = 99;
    EXPECT_EQ(list->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    // Three are asked for but one is left: it is still handed out, with S_FALSE and a count of 1.
    EXPECT_EQ(list->Next(3, got + 1, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(list->Next(1, got + 2, nullptr), S_FALSE);
    ASSERT_EQ(list->Reset(), S_OK);
    IMoniker* again = nullptr;
    EXPECT_EQ(list->Next(1, &again, nullptr), S_OK);
    // After Reset the list hands out the same object, with a further reference, so again and
    // got[0] are both released.
    EXPECT_EQ(again, got[0]);
    again->Release();
    got[0]->Release();
    got[1]->Release();
}

} // namespace
