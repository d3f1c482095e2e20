/*
 * Builds the scripted webcam that tests start from: Webcam fills in identity, controls and the
 * YuyvDiscrete format, and a test may change the returned device before adding it to its
 * ScriptedV4l2Io.
 */
#pragma once
// Device descriptions the V4L2 tests share.
#include "dshow/v4l2/ScriptedV4l2Io.h"

namespace dshow::testing {

inline ScriptedFormat YuyvDiscrete() {
    return {V4L2_PIX_FMT_YUYV, {{{640, 480}, {320, 240}}, std::nullopt, {{{1, 30}, {1, 15}}, std::nullopt}}};
}

inline ScriptedDevice Webcam(std::string path, std::string card, std::string bus) {
    ScriptedDevice device;
    device.path = std::move(path);
    device.card = std::move(card);
    device.busInfo = std::move(bus);
    // A plain list, so a test can append formats or replace them all.
    device.formats = {YuyvDiscrete()};
    device.controls = {
        {V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 128},
        {V4L2_CID_GAIN, 0, 100, 1, 10, 10},
        {V4L2_CID_AUTOGAIN, 0, 1, 1, 1, 1},
        {V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250, 250},
        {V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, 3, 3},
        {V4L2_CID_SHARPNESS, 0, 7, 1, 3, 3, true},  // disabled: not offered
    };
    return device;
}

}  // namespace dshow::testing
