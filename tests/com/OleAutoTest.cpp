/*
 * Covers the string, VARIANT and per-thread initialisation helpers that stand in for the Windows
 * ones. Each test frees what it allocates, and the last one leaves its thread uninitialised again.
 */
#include "com/OleAuto.h"
#include "com/Runtime.h"

#include <gtest/gtest.h>

namespace {

TEST(OleAuto, BstrKeepsLengthIncludingEmbeddedNulls)
{
    // Five characters, the third of them null, and the terminator the compiler adds.
    const char16_t text[] = u"ab\0cd";
    BSTR s = SysAllocStringLen(text, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(s[5], u'\0');
    EXPECT_EQ(std::u16string(s, 5), std::u16string(text, 5));
    SysFreeString(s);

    BSTR hello = SysAllocString(u"Virtual Test Camera");
    EXPECT_EQ(SysStringLen(hello), 19u);
    SysFreeString(hello);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(OleAuto, VariantCopyDuplicatesTextAndClearFreesIt)
{
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    EXPECT_EQ(a.vt, VT_EMPTY);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"name");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // The copy has its own text, which is why it survives clearing the source below.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"name");
    VariantClear(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(std::u16string(b.bstrVal), u"name");
    VariantClear(&b);
}

TEST(OleAuto, Utf8AndUtf16ConvertBothWays)
{
    const std::string samples[] = {"", "USB Camera", "開始", "caf\xC3\xA9", "\xF0\x9F\x8E\xA5 cam"};
    for (const std::string& s : samples)
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s) << s;
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xA5").size(), 2u); // a surrogate pair
    // The byte 0xFF cannot occur in UTF-8, so it turns into one replacement character.
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\uFFFD");
}

TEST(Runtime, InitialisationNestsPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE still counts as an initialisation and needs its own CoUninitialize. The S_OK further
    // down proves that two calls brought the count back to zero.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}

} // namespace
