// The capture control on a USB camera driven by the kernel's uvcvideo: the catalogue
// lists it by its USB name with exactly the camera's modes, and every mode previews,
// MJPEG through the MJPEG decoder, with grabbed frames that are the camera's pictures, in
// order, missing only frames counted as dropped.
#include "uvc/UvcControlFixture.h"

#include "vcap/DeviceCatalogue.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace uvctest {
namespace {

using ModeKey = std::tuple<std::string, int, int>;

std::string SubtypeName(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_MJPG ? "MJPG" : subtype == MEDIASUBTYPE_YUY2 ? "YUY2" : "other";
}

TEST_F(OnTheEmulatedCamera, TheCatalogueListsItByItsUsbNameWithExactlyItsModes)
{
    ChooseCamera();
    const auto named = std::count_if(VideoDevices.begin(), VideoDevices.end(),
                                     [](const auto& device) { return device->FriendlyName == EmulatedCamera::kName; });
    EXPECT_EQ(named, 1);

    std::set<ModeKey> listed, offered;
    for (int i = 0; i < cap->GetVCapModeCount(); ++i) {
        const TVCapMode mode = cap->GetVCapModes(i);
        listed.emplace(SubtypeName(mode.MediaSubType), mode.Width, mode.Height);
    }
    for (const uvccamera::FrameSize& size : uvccamera::FrameSizes())
        offered.emplace(size.encoding == uvccamera::Encoding::Mjpeg ? "MJPG" : "YUY2", size.width, size.height);
    EXPECT_EQ(listed, offered);

    // The camera's first mode is MJPEG: the preview decodes it.
    ASSERT_TRUE(cap->Previewing);
    EXPECT_EQ(SubtypeName(cap->GetVCapMode().MediaSubType), "MJPG");
    const std::vector<std::string> filters = FilterNames();
    EXPECT_NE(std::find(filters.begin(), filters.end(), "MJPEG Decompressor"), filters.end());
    ASSERT_TRUE(GrabFrames(1));
    EXPECT_TRUE(grabs.front().picture.frame);
}

TEST_F(OnTheEmulatedCamera, EveryModePreviewsTheCamerasFramesInOrder)
{
    ChooseCamera();
    for (const uvccamera::FrameSize& size : uvccamera::FrameSizes()) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                     (size.encoding == uvccamera::Encoding::Mjpeg ? " MJPEG" : " YUYV"));
        const int mode = ModeIndex(size);
        ASSERT_GE(mode, 0);
        ASSERT_TRUE(cap->SetVCapMode(mode));
        ASSERT_TRUE(cap->StartPreview());
        grabs.clear();
        const long droppedBefore = DroppedByCamera();
        ASSERT_TRUE(GrabFrames(8));
        const long dropped = DroppedByCamera() - droppedBefore;
        long missing = 0;
        for (std::size_t i = 0; i < grabs.size(); ++i) {
            const GrabbedFrame& grab = grabs[i];
            EXPECT_EQ(grab.width, size.width);
            EXPECT_EQ(grab.height, size.height);
            ASSERT_TRUE(grab.picture.frame) << "grab " << i << " carries no frame number";
            EXPECT_LE(grab.picture.difference, CameraPictureCheck::kMostDifference) << "frame " << *grab.picture.frame;
            if (i == 0)
                continue;
            const GrabbedFrame& previous = grabs[i - 1];
            ASSERT_GT(*grab.picture.frame, *previous.picture.frame);
            // Frames between two grabs either passed the grabber or were dropped.
            const long between = long(*grab.picture.frame - *previous.picture.frame);
            const long passed = grab.framesPassedBefore - previous.framesPassedBefore;
            EXPECT_GE(between, passed);
            missing += between - passed;
        }
        EXPECT_LE(missing, dropped) << "frames missing between the grabs that nothing counted as dropped";
        std::cout << size.width << "x" << size.height << ": frames " << *grabs.front().picture.frame << ".."
                  << *grabs.back().picture.frame << ", " << missing << " missing, " << dropped << " dropped\n";
    }
}

} // namespace
} // namespace uvctest
