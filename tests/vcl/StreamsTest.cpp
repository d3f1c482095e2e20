/*
 * Checks that memory and file streams return the number of bytes really moved, and that their
 * strict or failing operations throw typed exceptions.
 */
#include "vcl/Streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

TEST(MemoryStream, ReadAndWriteReturnTheCountsMoved)
{
    TMemoryStream stream;
    const char data[] = "0123456789";
    EXPECT_EQ(stream.Write(data, 10), 10);
    EXPECT_EQ(stream.Size(), 10);
    stream.SetPosition(4);
    char buffer[32] = {};
    // From position 4 only 6 of the 10 bytes remain, so a request for 20 returns 6, and the next
    // read returns 0.
    EXPECT_EQ(stream.Read(buffer, 20), 6);
    EXPECT_STREQ(buffer, "456789");
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    EXPECT_EQ(stream.Write(data, 0), 0);
    stream.SetPosition(0);
    // ReadBuffer is all or nothing: 11 bytes from a stream of 10 throw.
    EXPECT_THROW(stream.ReadBuffer(buffer, 11), EReadError);
}

TEST(FileStream, MovesWholeBuffersAndReportsShortReads)
{
    // The process id keeps test runs in parallel from sharing a file.
    std::string name = ::testing::TempDir() + "vcl_stream_" + std::to_string(::getpid()) + ".bin";
    {
        TFileStream out(name, fmCreate);
        // Announces 6 bytes though only 3 follow, giving a file of 4 + 3 = 7 bytes.
        std::uint32_t length = 6;
        EXPECT_EQ(out.Write(&length, 4), 4);
        EXPECT_EQ(out.Write("abc", 3), 3);
    }
    {
        TFileStream in(name, fmOpenRead);
        std::uint32_t length = 0;
        EXPECT_EQ(in.Read(&length, 4), 4);
        EXPECT_EQ(length, 6u);
        char text[6] = {};
        EXPECT_EQ(in.Read(text, 6), 3) << "the file ends after 3 of the 6 announced bytes";
        EXPECT_EQ(std::string(text, 3), "abc");
        EXPECT_EQ(in.Size(), 7);
    }
    std::remove(name.c_str());
    EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/nonexistent-dir/x.bin", fmCreate), EFCreateError);
}

} // namespace
