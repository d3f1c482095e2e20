/*
 * Pins down the text helpers: comma text in both directions, name and value access in the string
 * list, number parsing and formatting, and comparison without letter case. It also covers an
 * exception's message and repeated entry into a critical section. The larger rule sets are tables
 * walked in a loop, where a failing row is reported with its text and the remaining rows still
 * run. The tests share no state, so each can be run alone.
 */
#include "vcl/StringList.h"
#include "vcl/SyncObjs.h"
#include "vcl/SysUtils.h"
#include "winapi/WinTypes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CommaText, JoinQuotesBlanksControlsCommasAndQuotes)
{
    struct Case {
        std::vector<std::string> items;
        std::string text;
    };
    // An empty item between others stays bare, so {"", "x", ""} gives ",x,". A lone empty item has
    // to be written as a pair of quotes, because empty text already stands for a list without
    // items.
    const Case cases[] = {
        {{"a", "b"}, "a,b"},
        {{"USB Camera"}, "\"USB Camera\""},
        {{"VCapSource=USB Camera", "ACapSource="}, "\"VCapSource=USB Camera\",ACapSource="},
        {{"d,e"}, "\"d,e\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"", "x", ""}, ",x,"},
        {{""}, "\"\""},
        {{}, ""},
        {{"視訊裝置", "Ünïcode"}, "視訊裝置,Ünïcode"},
        {{"a=b=c"}, "a=b=c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcl::JoinCommaText(c.items), c.text) << c.text;
}

// Outside quotes, blanks and control characters separate items just as commas do, and blanks
// around a comma merge into it. A closing quote ends its item even with no separator behind it, so
// "a" in quotes followed by b gives two items. A missing closing quote lets the item run to the
// end of the text.
TEST(CommaText, SplitFollowsTheLibraryRules)
{
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    // The rows with a NUL pass an explicit length, since a string built from the bare literal
    // would stop at the NUL before the splitter saw it: "a,b\0c,d" has 7 characters, only 3 of
    // them before the NUL.
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {"  a ,  b  ,c  ", {"a", "b", "c"}},
        {"VCapSource=USB Camera", {"VCapSource=USB", "Camera"}},
        {"\"VCapSource=USB Camera\",x", {"VCapSource=USB Camera", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"d,e\",f", {"d,e", "f"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a b", {"a", "b"}},
        {"\"a\"b", {"a", "b"}},
        {"\"unterminated, to the end", {"unterminated, to the end"}},
        {"x,\"open", {"x", "open"}},
        {"", {}},
        {"   ", {}},
        {"\"\"", {""}},
        {"a\tb\nc", {"a", "b", "c"}},
        // The text ends at a NUL byte, inside or outside quotes.
        {std::string("a,b\0c,d", 7), {"a", "b"}},
        {std::string("a\0", 2), {"a"}},
        {std::string("\0a", 2), {}},
        {std::string("x,\"y\0z\",w", 9), {"x", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcl::SplitCommaText(c.text), c.items) << c.text;
}

TEST(CommaText, RoundTripsAwkwardNamesThroughTheStringList)
{
    // The first item needs quoting for its blanks and comma and doubling for its quotes; the empty
    // second item must not vanish on the way back.
    TStringList list;
    list.Add("VCapSource=USB Camera, \"HD\" #2");
    list.Add("");
    list.Add("x=1");
    std::string text = list.CommaText;
    TStringList back;
    back.CommaText = text;
    EXPECT_EQ(back.ToVector(), list.ToVector());
}

TEST(StringList, ValuesTakeTheFirstNameMatchIgnoringCase)
{
    TStringList list;
    list.CommaText = "Key=1,KEY=2,NoEquals,A=b=c,=empty";
    // Both "Key=1" and "KEY=2" match here, and the earlier one wins. A name ends at the first
    // equals sign, so "A=b=c" has the value "b=c".
    EXPECT_EQ(list.Values["key"](), "1");
    EXPECT_EQ(list.Values["a"](), "b=c");
    // An item without an equals sign has no name, so this lookup gives the same empty string as a
    // missing name.
    EXPECT_EQ(list.Values["NoEquals"](), "");
    EXPECT_EQ(list.Values["missing"](), "");
    EXPECT_EQ(list.Names[3](), "A");
    EXPECT_EQ(list.Names[2](), "");
    EXPECT_EQ(list.IndexOf("key=1"), -1) << "IndexOf is exact";
    EXPECT_EQ(list.IndexOf("Key=1"), 0);

    // Assigning to an unknown name appends an item: five are there already, so it lands at index
    // 5.
    list.Values["new"] = "v";
    EXPECT_EQ(list.Strings[5](), "new=v");
    // The whole item is rewritten, including the spelling of its name: "Key=1" becomes "KEY=9".
    list.Values["KEY"] = "9";
    EXPECT_EQ(list.Strings[0](), "KEY=9");
    // An empty value removes the item, which takes the count from 6 back to 5.
    list.Values["new"] = "";
    EXPECT_EQ(list.Count(), 5);
}

TEST(StringList, IndexesAreChecked)
{
    TStringList list;
    list.Add("a");
    EXPECT_THROW(list.Strings[1](), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
    list.Strings[0] = "b";
    EXPECT_EQ(list[0], "b");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(StrToInt, ConvertsLikeTheLibrary)
{
    struct Case {
        const char* text;
        bool converts;
        int value;
    };
    // Hexadecimal text may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal text must fit
    // the signed range. Leading blanks are accepted, trailing ones are not.
    const Case cases[] = {
        {"$1F", true, 31},        {"0x1f", true, 31},      {"0X1F", true, 31},     {"x1f", true, 31},
        {" 12", true, 12},        {"12 ", false, 0},       {"-5", true, -5},       {"+7", true, 7},
        {"2147483647", true, INT_MAX}, {"2147483648", false, 0}, {"-2147483648", true, INT_MIN},
        {"-2147483649", false, 0}, {"$FFFFFFFF", true, -1}, {"$100000000", false, 0}, {"", false, 0},
        {"   ", false, 0},        {"$", false, 0},         {"0x", false, 0},       {"1.5", false, 0},
        {"yes", false, 0},        {"12a", false, 0},       {"- 5", false, 0},      {"007", true, 7},
    };
    for (const Case& c : cases) {
        // No row converts to -99, so a default that comes back cannot be mistaken for a converted
        // number.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.converts ? c.value : -99) << '"' << c.text << '"';
        if (c.converts)
            EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
        else
            EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
    }
}

TEST(Format, DecimalUpperHexAndStrings)
{
    // After widening to 64 bits the code must still print as eight digits, without sign digits in
    // front.
    EXPECT_EQ(Format("Error %x.", {static_cast<std::int64_t>(E_FAIL)}), "Error 80004005.");
    EXPECT_EQ(Format("%x", {0}), "0");
    EXPECT_EQ(Format("%x", {0xABCDEF}), "ABCDEF");
    EXPECT_EQ(Format("%d", {-5}), "-5");
    EXPECT_EQ(Format("Frames passed: %d", {2147483647}), "Frames passed: 2147483647");
    EXPECT_EQ(Format("%s and %s", {"a", std::string("b")}), "a and b");
    EXPECT_EQ(Format("100%% %u", {-1}), "100% 4294967295");
    // Width 4 pads on the left, a minus sign moves the padding to the right, and a precision of 3
    // fills hexadecimal with zeros: 10 becomes 00A.
    EXPECT_EQ(Format("[%4d|%-3s|%.3x]", {7, "ab", 10}), "[   7|ab |00A]");
    EXPECT_EQ(Format("no directives", {}), "no directives");
    EXPECT_THROW(Format("%d", {}), EConvertError);
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_EQ(IntToStr(-12), "-12");
    // This value does not fit a signed 32-bit integer; cut to that size it would print as -1.
    EXPECT_EQ(IntToStr(4294967295LL), "4294967295");
}

TEST(TextCompare, IgnoresLetterCase)
{
    struct Case {
        const char* a;
        const char* b;
        int sign; // of CompareText(a, b)
    };
    // The row "Ab_" against "aBa" fixes the direction of folding: the underscore (0x5F) sorts
    // before "a" (0x61) but after "A" (0x41), so folding to upper case would turn the sign round.
    for (const Case& c : {
             Case{"WantCapture", "wantcapture", 0},
             Case{"ÄBC", "äbc", 0},
             Case{"abc", "ABD", -1},
             Case{"abc", "abcd", -1},
             Case{"KEYS", "key", 1},
             Case{"VCapSourceÄ", "vcapsourceä", 0}, // ASCII first, then the locale
             Case{"abcä", "ABC", 1},
             Case{"Ab_", "aBa", -1},
             Case{"ſ", "S", 0}, // folds to s
         }) {
        const int result = CompareText(c.a, c.b);
        // Reduces the result to -1, 0 or 1, as only its sign is compared.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(SameText(c.a, c.b), c.sign == 0) << c.a << " / " << c.b;
    }
}

TEST(Exception, CarriesItsMessage)
{
    try {
        throw EConvertError("bad value");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "bad value");
        EXPECT_STREQ(e.what(), "bad value");
    }
}

TEST(CriticalSection, MayBeEnteredAgainByItsOwner)
{
    TCriticalSection lock;
    lock.Enter();
    // The same thread already holds the lock, so success here shows that it is recursive. Each
    // successful entry needs its own Leave, hence the two below.
    EXPECT_TRUE(lock.TryEnter());
    lock.Leave();
    lock.Leave();
}

} // namespace
