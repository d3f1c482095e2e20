// Two small interfaces and an object implementing both, for the COM runtime tests.
#pragma once

#include "com/ComObject.h"

inline constexpr IID IID_ICounter = MakeGuid("6A0C1E2B-0000-4000-8000-000000000001");
inline constexpr IID IID_INamed = MakeGuid("6A0C1E2B-0000-4000-8000-000000000002");
inline constexpr IID IID_IDerivedCounter = MakeGuid("6A0C1E2B-0000-4000-8000-000000000003");

struct ICounter : IUnknown {
    COM_INTERFACE(ICounter)
    virtual int Value() = 0;
};

// base_interface names the parent, so an object that lists only IDerivedCounter can also answer a
// query for ICounter.
struct IDerivedCounter : ICounter {
    COM_INTERFACE(IDerivedCounter)
    using base_interface = ICounter;
    virtual int Twice() = 0;
};

struct INamed : IUnknown {
    COM_INTERFACE(INamed)
    virtual const char* Name() = 0;
};

// ICounter is left out of the list on purpose of the tests: it is reached through IDerivedCounter.
class TestObject : public ComObject<IDerivedCounter, INamed> {
public:
    // The destructor adds one to the int behind destroyed, so that int must outlive the object;
    // null turns the counting off.
    explicit TestObject(int value = 7, int* destroyed = nullptr) : value_(value), destroyed_(destroyed) {}
    ~TestObject() override
    {
        if (destroyed_)
            ++*destroyed_;
    }
    int Value() override { return value_; }
    int Twice() override { return 2 * value_; }
    const char* Name() override { return "test"; }

private:
    int value_;
    int* destroyed_;
};
