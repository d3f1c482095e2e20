/*
 * Follows the reference count of a TestObject while ComPtr copies, moves, queries, attaches and
 * detaches it. RefCount gives the exact count after each step, and the destroyed counter shows
 * that the last release deletes the object once. The expected counts depend on which pointers are
 * still in scope, so a new ComPtr in a test shifts the numbers after it.
 */
#include "TestInterfaces.h"

#include <gtest/gtest.h>

namespace {

constexpr IID IID_IMissing = MakeGuid("6A0C1E2B-0000-4000-8000-0000000000FF");
struct IMissing : IUnknown {
    COM_INTERFACE(IMissing)
};

TEST(ComPtr, CopiesMovesAndQueriesLeaveTheCountWhereItStarted)
{
    int destroyed = 0;
    {
        ComPtr<TestObject> object = MakeComObject<TestObject>(7, &destroyed);
        ASSERT_EQ(object->RefCount(), 1u);
        {
            ComPtr<TestObject> copy = object;
            EXPECT_EQ(object->RefCount(), 2u);
            // A move hands over the reference without adding one, so the count stays at 2 and copy
            // is left empty.
            ComPtr<TestObject> moved = std::move(copy);
            EXPECT_EQ(object->RefCount(), 2u);
            EXPECT_FALSE(copy);
            ComPtr<INamed> named;
            ASSERT_EQ(object.As(named), S_OK);
            EXPECT_EQ(object->RefCount(), 3u);
            ComPtr<ICounter> base = object.As<ICounter>(); // answered through the derived interface
            ASSERT_TRUE(base);
            EXPECT_EQ(base->Value(), 7);
            EXPECT_EQ(object->RefCount(), 4u);
            // Drops one of four references; object, named and base remain.
            moved = nullptr;
            EXPECT_EQ(object->RefCount(), 3u);
            // The query briefly raises the count to 4 before the old reference in named goes.
            named = base.As<INamed>(); // reassignment releases the old reference
            EXPECT_EQ(object->RefCount(), 3u);
        }
        EXPECT_EQ(object->RefCount(), 1u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ComPtr, QueryForAMissingInterfaceEmptiesTheTarget)
{
    ComPtr<TestObject> object = MakeComObject<TestObject>();
    ComPtr<IMissing> target;
    EXPECT_EQ(object.As(target), E_NOINTERFACE);
    EXPECT_FALSE(target);
    EXPECT_EQ(object->RefCount(), 1u);
}

TEST(ComPtr, IdentityIsTheSameThroughEveryInterface)
{
    ComPtr<TestObject> object = MakeComObject<TestObject>();
    ComPtr<INamed> named = object.As<INamed>();
    ComPtr<ICounter> counter = object.As<ICounter>();
    EXPECT_TRUE(IsSameObject(named.Get(), counter.Get()));
    ComPtr<TestObject> other = MakeComObject<TestObject>();
    // The temporary from As lives until the whole call has been evaluated, so its raw pointer is
    // valid inside IsSameObject.
    EXPECT_FALSE(IsSameObject(named.Get(), other.As<INamed>().Get()));
}

TEST(ComPtr, AttachDetachAndPutKeepOwnershipExact)
{
    int destroyed = 0;
    TestObject* raw = new TestObject(1, &destroyed);
    // A new object starts at 0, so this takes the one reference that Attach then adopts without
    // adding another.
    raw->AddRef();
    {
        ComPtr<TestObject> owner = ComPtr<TestObject>::Attach(raw);
        EXPECT_EQ(raw->RefCount(), 1u);
        TestObject* back = owner.Detach();
        EXPECT_EQ(back, raw);
        ComPtr<ICounter> slot;
        ASSERT_EQ(raw->QueryInterface(IID_ICounter, slot.PutVoid()), S_OK);
        EXPECT_EQ(raw->RefCount(), 2u);
        // Gives back the reference that Detach handed over. slot is now the last owner and deletes
        // the object at the closing brace, after which raw dangles.
        raw->Release();
        EXPECT_EQ(raw->RefCount(), 1u);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
