/*
 * Checks the system helpers against independent evidence: the millisecond clock against the steady
 * clock, file deletion against the file system, GUID text against raw bytes, and bitmap row sizes
 * against numbers worked out by hand.
 */
#include "winapi/Gdi.h"
#include "winapi/Guid.h"
#include "winapi/System.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_set>

namespace {

TEST(System, TimeGetTimeCountsMilliseconds)
{
    // Against the monotonic clock read around it: at least the milliseconds that passed
    // between two readings, at most those around them (whole milliseconds either way).
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    const Clock::time_point beforeStart = Clock::now();
    const DWORD start = timeGetTime();
    const Clock::time_point afterStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const Clock::time_point beforeEnd = Clock::now();
    const DWORD elapsed = timeGetTime() - start; // unsigned difference survives the 32-bit wrap
    const Clock::time_point afterEnd = Clock::now();
    EXPECT_GE(elapsed + 1, DWORD(ms(beforeEnd - afterStart)));
    // The spare millisecond covers the cut to whole milliseconds: readings at 10.9 and 41.0 count
    // as 10 and 41, which gives 31 for a span of 30.1.
    EXPECT_LE(elapsed, DWORD(ms(afterEnd - beforeStart) + 1));
}

TEST(System, DeleteFileRemovesAndReportsMissingFiles)
{
    auto path = std::filesystem::temp_directory_path() / "winapi_delete_test.bin";
    // The temporary stream closes at the end of this statement, so the file is written and no
    // longer open when it is deleted.
    std::ofstream(path) << "x";
    EXPECT_EQ(DeleteFile(path.string()), TRUE);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(DeleteFile(path.string()), FALSE);
}

TEST(Guid, RegistrySpellingMapsToMemoryLayout)
{
    constexpr GUID yuy2 = MakeGuid("{32595559-0000-0010-8000-00AA00389B71}");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&yuy2);
    // The first three groups are stored with their low byte first, so 32595559 becomes 59 55 59
    // 32; the last two groups keep the order in which they are written.
    const unsigned char expected[16] = {0x59, 0x55, 0x59, 0x32, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
    EXPECT_EQ(GuidToRegistryString(yuy2), "{32595559-0000-0010-8000-00AA00389B71}");
}

TEST(Guid, EqualityAndHashingSeeEveryByte)
{
    GUID a = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
    std::unordered_set<GUID> seen{a};
    for (int byte = 0; byte < 16; ++byte) {
        GUID b = a;
        // Flips the lowest bit of one byte per round, so a comparison that skipped any of the 16
        // bytes would fail in that byte's round.
        reinterpret_cast<unsigned char*>(&b)[byte] ^= 1;
        EXPECT_NE(a, b) << byte;
        EXPECT_FALSE(seen.contains(b)) << byte;
    }
    EXPECT_TRUE(seen.contains(a));
}

// Rows are rounded up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and become 16,
// and 3 pixels of 16 bits take 6 and become 8.
TEST(Gdi, DibRowsArePaddedToWholeWords)
{
    EXPECT_EQ(DibRowBytes(1, 24), 4);
    EXPECT_EQ(DibRowBytes(3, 24), 12);
    EXPECT_EQ(DibRowBytes(5, 24), 16);
    EXPECT_EQ(DibRowBytes(640, 24), 1920);
    EXPECT_EQ(DibRowBytes(3, 32), 12);
    EXPECT_EQ(DibRowBytes(3, 16), 8);
}

} // namespace
