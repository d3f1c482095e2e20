// The kernel side of the seam where no camera is needed: a shared mapping of a file stands
// in for a driver's buffer.
#include "dshow/devices/v4l2/V4l2Io.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace dshow {
namespace {

TEST(KernelV4l2Io, ADetachedBufferKeepsItsBytesAtItsAddressAndNoLongerSeesTheDriver) {
    const int fd = memfd_create("driver-buffer", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t length = 3 * size_t(sysconf(_SC_PAGESIZE)) + 100;  // as a frame's size: no whole pages
    ASSERT_EQ(ftruncate(fd, off_t(length)), 0);
    KernelV4l2Io io;
    auto* picture = static_cast<uint8_t*>(io.Map(fd, length, 0));
    ASSERT_NE(picture, nullptr);
    for (size_t i = 0; i < length; ++i) picture[i] = uint8_t(i * 7);

    ASSERT_TRUE(io.Detach(picture, length));
    const std::vector<uint8_t> overwrite(length, 0xAB);
    ASSERT_EQ(pwrite(fd, overwrite.data(), overwrite.size(), 0), ssize_t(length));  // the driver reuses its buffer
    ASSERT_EQ(ftruncate(fd, 0), 0);  // and frees it: a mapping of it would fault now
    size_t unchanged = 0;
    for (size_t i = 0; i < length; ++i) unchanged += picture[i] == uint8_t(i * 7);
    EXPECT_EQ(unchanged, length);
    io.Unmap(picture, length);
    close(fd);
}

}  // namespace
}  // namespace dshow
