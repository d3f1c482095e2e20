/*
 * Plays the part of V4L2 cameras in memory, so capture code can be tested without a driver or real
 * waiting. Tests add devices, queue stream events and plan failures; the code under test then
 * opens, configures, maps, polls and dequeues as it would with the kernel. Poll and Dequeue
 * consume the same event script and move a simulated clock, nowUs_. Descriptors refer to nodes,
 * and made_ keeps each node alive, so buffers stay valid after an unplug, replug or close. The
 * expected order is S_FMT, REQBUFS, QUERYBUF, Map, QBUF, STREAMON, then Poll and DQBUF.
 */
#include "dshow/v4l2/ScriptedV4l2Io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <utility>

namespace dshow::testing {
namespace {

// The text is cut to leave room for a terminating zero: a 20-character name in a 16-byte field
// keeps 15. Clearing the field first supplies the zero and wipes the rest. The capacity must be at
// least 1, or the subtraction wraps.
void CopyText(uint8_t* dst, size_t capacity, const std::string& text) {
    std::memset(dst, 0, capacity);
    std::memcpy(dst, text.data(), std::min(text.size(), capacity - 1));
}

// For the planar formats this is the stride of the luma plane alone, so SizeImage handles them
// before it multiplies lines by height. A result of 0 marks a format without fixed lines.
uint32_t BytesPerLine(uint32_t fourcc, uint32_t width) {
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_YVYU: return width * 2;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24: return width * 3;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420: return width;
    default: return 0;  // compressed
    }
}

// NV12 and YUV420 add half a byte of chroma per pixel: 640x480 needs 460800 bytes. A compressed
// format has no line length and gets one byte per pixel as room for a frame, 307200 at the same
// size.
uint32_t SizeImage(uint32_t fourcc, uint32_t width, uint32_t height) {
    if (fourcc == V4L2_PIX_FMT_NV12 || fourcc == V4L2_PIX_FMT_YUV420) return width * height * 3 / 2;
    const uint32_t line = BytesPerLine(fourcc, width);
    return line ? line * height : width * height;
}

}  // namespace

// The node starts in the first format at its first or smallest size, so a device with formats
// needs at least one size there. The image size is not worked out here; S_FMT does that, and
// REQBUFS takes its buffer length from it.
void ScriptedV4l2Io::AddDevice(ScriptedDevice device) {
    auto node = std::make_shared<Node>();
    if (!device.formats.empty()) {
        const auto& first = device.formats.front();
        node->format.pixelformat = first.fourcc;
        const auto& sizes = first.sizes;
        node->format.width = sizes.stepwise ? sizes.stepwise->min_width : sizes.discrete.front().width;
        node->format.height = sizes.stepwise ? sizes.stepwise->min_height : sizes.discrete.front().height;
    }
    // The path is copied first because the device, with its path, is moved away on the next line.
    const std::string path = device.path;
    node->device = std::move(device);
    // A second owner besides nodes_: when a replug puts another node under the same path, Unmap
    // and Detach can still find the buffers of the old one.
    made_.push_back(node);
    nodes_[path] = std::move(node);
}

// Just marks the node absent. Open descriptors keep pointing at it and get -ENODEV from then on.
// An unknown path throws.
void ScriptedV4l2Io::Unplug(const std::string& path) { nodes_.at(path)->present = false; }

// Makes a new node from a copy of the old description, with nothing streaming, queued or
// allocated. It does not mark the old node absent, so an unplug has to come first. With a new path
// the old entry stays in nodes_ under its former name.
void ScriptedV4l2Io::Replug(const std::string& path, const std::string& newPath) {
    ScriptedDevice device = nodes_.at(path)->device;
    for (auto& control : device.controls) control.value = control.defaultValue;  // a fresh device
    if (!newPath.empty()) device.path = newPath;
    AddDevice(std::move(device));  // descriptors of the old one still see it gone
}

// Lets a number of calls through, then fails the next ones. With successes 2 and times 1, calls
// one and two pass, the third returns the error and the fourth passes again; times 0 fails for
// good. Ioctl hands the error back unchanged. A second plan for the same request replaces the
// first, and plans apply to all devices together.
void ScriptedV4l2Io::Fail(unsigned long request, int error, int successes, int times) {
    failures_[request] = {error, successes, times};
}

int ScriptedV4l2Io::ScriptedFailure(unsigned long request) {
    const auto it = failures_.find(request);
    if (it == failures_.end()) return 0;
    Failure& failure = it->second;
    if (failure.successes > 0) {
        --failure.successes;
        return 0;
    }
    // Copied out before the erase below, which destroys the entry that failure refers to.
    const int error = failure.error;
    if (failure.times > 0 && --failure.times == 0) failures_.erase(it);
    return error;
}

// Ioctl logs a request before any check, so refused and failed calls are counted too.
size_t ScriptedV4l2Io::Count(unsigned long request) const {
    return size_t(std::count(requests_.begin(), requests_.end(), request));
}

// Gives -1 for a control the device does not have; an unknown path throws.
int32_t ScriptedV4l2Io::ControlValue(const std::string& path, uint32_t id) const {
    for (const auto& control : nodes_.at(path)->device.controls)
        if (control.id == id) return control.value;
    return -1;
}

std::vector<std::string> ScriptedV4l2Io::ListNodes() {
    ++nodeListings_;
    std::vector<std::string> paths;
    for (const auto& [path, node] : nodes_)
        if (node->present) paths.push_back(path);
    return paths;
}

// The descriptor holds the node itself and not the path, so after a replug it still refers to the
// old device while a new Open reaches the new one. The numbers are made up here and mean nothing
// to the real kernel.
int ScriptedV4l2Io::Open(const std::string& path) {
    const auto it = nodes_.find(path);
    if (it == nodes_.end() || !it->second->present) return -ENOENT;
    descriptors_[nextFd_] = it->second;
    return nextFd_++;
}

// Forgets the descriptor and nothing else. As with a real mapping, buffers that are still mapped
// outlive it, because made_ owns the node.
void ScriptedV4l2Io::Close(int fd) { descriptors_.erase(fd); }

ScriptedV4l2Io::Node* ScriptedV4l2Io::NodeOf(int fd) {
    const auto it = descriptors_.find(fd);
    return it == descriptors_.end() ? nullptr : it->second.get();
}

// The order of checks matters: a planned failure is not used up by a call on an unknown descriptor
// or an absent device.
int ScriptedV4l2Io::Ioctl(int fd, unsigned long request, void* arg) {
    requests_.push_back(request);
    Node* node = NodeOf(fd);
    if (!node) return -EBADF;
    if (!node->present) return -ENODEV;
    if (const int error = ScriptedFailure(request)) return error;
    return DeviceIoctl(*node, request, arg);
}

int ScriptedV4l2Io::DeviceIoctl(Node& node, unsigned long request, void* arg) {
    ScriptedDevice& device = node.device;
    // Past its end an endless list answers its last entry again.
    const auto entry = [&](uint32_t index, size_t count) {
        // With three entries, index 7 becomes 2 on an endless list, so a caller that waits for
        // -EINVAL never gets it. Otherwise the index stays 7 and the caller's range check rejects
        // it. Testing the count first avoids 0 - 1 wrapping round.
        return device.endlessLists && count > 0 ? std::min<size_t>(index, count - 1) : size_t(index);
    };
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto& caps = *static_cast<v4l2_capability*>(arg);
        caps = {};
        CopyText(caps.driver, sizeof caps.driver, device.driver);
        CopyText(caps.card, sizeof caps.card, device.card);
        CopyText(caps.bus_info, sizeof caps.bus_info, device.busInfo);
        caps.device_caps = device.deviceCaps;
        // The device as a whole claims video capture, while device_caps holds what was scripted
        // for this node. A node that cannot capture is therefore recognised by device_caps alone.
        caps.capabilities = device.deviceCaps | V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto& desc = *static_cast<v4l2_fmtdesc*>(arg);
        const size_t index = entry(desc.index, device.formats.size());
        if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || index >= device.formats.size()) return -EINVAL;
        desc.pixelformat = device.formats[index].fourcc;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto& size = *static_cast<v4l2_frmsizeenum*>(arg);
        for (const auto& format : device.formats) {
            if (format.fourcc != size.pixel_format) continue;
            if (format.sizes.stepwise) {
                // A range is a single answer, so index 0 returns it and any further index ends the
                // enumeration.
                if (size.index != 0) return -EINVAL;
                const auto& s = *format.sizes.stepwise;
                // Steps of one pixel both ways mean that any size in the range is possible, which
                // V4L2 reports as a type of its own.
                size.type = s.step_width == 1 && s.step_height == 1 ? V4L2_FRMSIZE_TYPE_CONTINUOUS
                                                                     : V4L2_FRMSIZE_TYPE_STEPWISE;
                size.stepwise = s;
                return 0;
            }
            const size_t index = entry(size.index, format.sizes.discrete.size());
            if (index >= format.sizes.discrete.size()) return -EINVAL;
            size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size.discrete = format.sizes.discrete[index];
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto& interval = *static_cast<v4l2_frmivalenum*>(arg);
        for (const auto& format : device.formats) {
            if (format.fourcc != interval.pixel_format) continue;
            // Intervals belong to the format, so the width and height in the query make no
            // difference to the answer.
            const auto& intervals = format.sizes.intervals;
            if (intervals.stepwise) {
                if (interval.index != 0) return -EINVAL;
                const auto& s = *intervals.stepwise;
                interval.type = s.step.numerator == 0 ? V4L2_FRMIVAL_TYPE_CONTINUOUS : V4L2_FRMIVAL_TYPE_STEPWISE;
                interval.stepwise = s;
                return 0;
            }
            const size_t index = entry(interval.index, intervals.discrete.size());
            if (index >= intervals.discrete.size()) return -EINVAL;
            interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
            interval.discrete = intervals.discrete[index];
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_S_FMT: {
        if (node.streaming) return -EBUSY;
        auto& format = *static_cast<v4l2_format*>(arg);
        // Saved before the adjustments below, so a test sees what was asked for and not what was
        // granted.
        lastSetFormat_ = format;
        // An unknown pixel format is not an error: the first one is put in its place, and the
        // caller has to read the structure back to notice. The device must offer at least one
        // format.
        const ScriptedFormat* chosen = &device.formats.front();
        for (const auto& f : device.formats)
            if (f.fourcc == format.fmt.pix.pixelformat) chosen = &f;
        auto& pix = format.fmt.pix;
        pix.pixelformat = chosen->fourcc;
        if (chosen->sizes.stepwise) {  // clamp onto the steps, as drivers do
            const auto& s = *chosen->sizes.stepwise;
            pix.width = std::clamp(pix.width, s.min_width, s.max_width);
            pix.height = std::clamp(pix.height, s.min_height, s.max_height);
            // Rounds down to a whole step counted from the minimum. With minimum 160 and step 16,
            // a width of 333 is 173 above it, loses the remainder of 13 and becomes 320. The clamp
            // has to come first so the unsigned subtraction cannot wrap; the max guards against a
            // step of 0.
            pix.width -= (pix.width - s.min_width) % std::max(1u, s.step_width);
            pix.height -= (pix.height - s.min_height) % std::max(1u, s.step_height);
        } else {
            const auto& sizes = chosen->sizes.discrete;
            const auto match = std::find_if(sizes.begin(), sizes.end(), [&](const v4l2_frmsize_discrete& d) {
                return d.width == pix.width && d.height == pix.height;
            });
            // Without an exact match the first listed size is used, not the nearest one.
            const auto& size = match != sizes.end() ? *match : sizes.front();
            pix.width = size.width;
            pix.height = size.height;
        }
        pix.field = V4L2_FIELD_NONE;
        pix.bytesperline = BytesPerLine(pix.pixelformat, pix.width);
        pix.sizeimage = SizeImage(pix.pixelformat, pix.width, pix.height);
        node.format = pix;
        return 0;
    }
    case VIDIOC_G_FMT:
        static_cast<v4l2_format*>(arg)->fmt.pix = node.format;
        return 0;
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto& parm = *static_cast<v4l2_streamparm*>(arg);
        if (!device.timePerFrame) return -ENOTTY;
        if (request == VIDIOC_S_PARM) {
            lastSetParm_ = parm;
            // Snap to the nearest offered interval of the current format.
            const v4l2_fract wanted = parm.parm.capture.timeperframe;
            // Stands as the answer when the current format lists no separate intervals to snap to.
            node.timePerFrame = wanted;
            for (const auto& format : device.formats) {
                if (format.fourcc != node.format.pixelformat || format.sizes.intervals.discrete.empty()) continue;
                const double target = double(wanted.numerator) / wanted.denominator;
                // Distances are measured between durations, not rates. Asking for 1/25 when 1/30
                // and 1/15 are offered compares 0.0067 s with 0.0267 s and picks 1/30. Of two
                // equally near intervals, the one listed first wins.
                node.timePerFrame = *std::min_element(
                    format.sizes.intervals.discrete.begin(), format.sizes.intervals.discrete.end(),
                    [&](const v4l2_fract& a, const v4l2_fract& b) {
                        return std::abs(double(a.numerator) / a.denominator - target) <
                               std::abs(double(b.numerator) / b.denominator - target);
                    });
            }
        }
        parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        // Both requests end here, so S_PARM tells the caller in the same structure which interval
        // it really got.
        parm.parm.capture.timeperframe = node.timePerFrame;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        // From here to the end of this case the name request means the structure and hides the
        // ioctl number.
        auto& request = *static_cast<v4l2_requestbuffers*>(arg);
        if (node.streaming) return -EBUSY;
        if (std::any_of(node.mappings.begin(), node.mappings.end(), [](int count) { return count > 0; }))
            return -EBUSY;  // the kernel frees no buffer that is still mapped
        node.memory.clear();
        node.queued.clear();
        // Fixes the length for all buffers from the format in force now, so S_FMT has to come
        // before this request.
        node.bufferLength = node.format.sizeimage;
        // At most eight buffers are granted: a caller asking for 32 finds 8 in count. Asking for 0
        // frees the old ones and allocates none.
        for (uint32_t i = 0; i < std::min(request.count, 8u); ++i)
            node.memory.push_back(std::make_unique<uint8_t[]>(node.bufferLength));
        // One counter for each buffer, under the same index as its memory.
        node.mappings.assign(node.memory.size(), 0);
        request.count = uint32_t(node.memory.size());
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(arg);
        if (buffer.index >= node.memory.size()) return -EINVAL;
        buffer.length = uint32_t(node.bufferLength);
        // The offset is a token and not a position in memory: buffer 3 gets 0x300000, and Map
        // divides by the same constant to get 3 back. Both places must use the same number.
        buffer.m.offset = buffer.index * 0x100000u;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto& buffer = *static_cast<v4l2_buffer*>(arg);
        if (node.queueError) return -EIO;
        if (buffer.index >= node.memory.size()) return -EINVAL;
        // A buffer the driver already holds cannot be queued twice; it has to be dequeued first.
        if (std::find(node.queued.begin(), node.queued.end(), buffer.index) != node.queued.end()) return -EINVAL;
        node.queued.push_back(buffer.index);
        return 0;
    }
    case VIDIOC_DQBUF: return Dequeue(node, *static_cast<v4l2_buffer*>(arg));
    case VIDIOC_STREAMON: node.streaming = true; return 0;
    case VIDIOC_STREAMOFF:
        node.streaming = false;
        // Stopping the stream is what clears a queue error. It also takes all buffers back from
        // the driver, so they must be queued again before the next frames.
        node.queueError = false;
        node.queued.clear();
        return 0;
    case VIDIOC_QUERYCTRL: {
        auto& query = *static_cast<v4l2_queryctrl*>(arg);
        for (const auto& control : device.controls)
            if (control.id == query.id) {
                query.minimum = control.min;
                query.maximum = control.max;
                query.step = control.step;
                query.default_value = control.defaultValue;
                query.flags = control.disabled ? V4L2_CTRL_FLAG_DISABLED : 0;
                return 0;
            }
        return -EINVAL;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto& value = *static_cast<v4l2_control*>(arg);
        for (auto& control : device.controls)
            if (control.id == value.id) {
                if (request == VIDIOC_G_CTRL) {
                    value.value = control.value;
                } else {
                    // Values outside the range are refused, not clamped, and the control keeps its
                    // old value; the limits themselves are allowed.
                    if (value.value < control.min || value.value > control.max) return -ERANGE;
                    control.value = value.value;
                }
                return 0;
            }
        return -EINVAL;
    }
    default: return -ENOTTY;
    }
}

int ScriptedV4l2Io::Dequeue(Node& node, v4l2_buffer& buffer) {
    if (!node.streaming) return -EINVAL;
    if (node.queueError) return -EIO;
    // With no buffer queued the event stays at the front, so a scripted frame waits for a buffer
    // and is not lost.
    if (script_.empty() || node.queued.empty()) return -EAGAIN;
    StreamEvent& event = script_.front();
    switch (event.kind) {
    case StreamEvent::SpuriousWakeup: script_.pop_front(); return -EAGAIN;
    case StreamEvent::DqbufInterrupted:
        // The first call is interrupted and leaves the event in place. The retry finds the flag
        // set, clears it and falls through to deliver the frame, so a caller that does not retry
        // misses a picture.
        if (!dqbufInterruptPending_) {
            dqbufInterruptPending_ = true;
            return -EINTR;
        }
        dqbufInterruptPending_ = false;
        [[fallthrough]];
    case StreamEvent::Frame:
    case StreamEvent::DamagedFrame: {
        nowUs_ += 40'000;  // frames come 40 ms apart
        // Buffers are filled in the order in which they were queued.
        buffer.index = node.queued.front();
        node.queued.pop_front();
        buffer.sequence = event.sequence;
        // A scripted length can be shorter than the image, as with a cut frame, but never exceeds
        // the buffer.
        buffer.bytesused = std::min(event.bytesUsed.value_or(node.format.sizeimage), uint32_t(node.bufferLength));
        // A damaged frame is still dequeued with success; the error flag is its sole mark, and the
        // caller must give the buffer back as usual.
        buffer.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC |
                       (event.kind == StreamEvent::DamagedFrame ? V4L2_BUF_FLAG_ERROR : 0);
        // For a frame, milliseconds is its age on delivery. With the clock at 2040000 us and an
        // age of 50 ms the timestamp is 1 s and 990000 us.
        const int64_t captured = nowUs_ - event.milliseconds * 1000;
        buffer.timestamp.tv_sec = captured / 1'000'000;
        buffer.timestamp.tv_usec = captured % 1'000'000;
        // Stamp the buffer so a test can see it reads the mapped memory itself.
        uint8_t* memory = node.memory[buffer.index].get();
        std::memset(memory, int(event.sequence & 0xFF), node.bufferLength);
        // JPEG start and end markers take two bytes each, so below four bytes they would overlap
        // or fall outside the data.
        if (node.format.pixelformat == V4L2_PIX_FMT_MJPEG && buffer.bytesused >= 4) {  // a picture's start and end
            memory[0] = 0xFF;
            memory[1] = 0xD8;
            memory[buffer.bytesused - 2] = 0xFF;
            memory[buffer.bytesused - 1] = 0xD9;
        }
        // Removed last, because event is a reference to this entry.
        script_.pop_front();
        return 0;
    }
    // The remaining kinds belong to Poll and stay in the script until it takes them.
    default: return -EAGAIN;
    }
}

// Returns the driver's own memory and not a copy, so later frames show through the pointer. Bad
// arguments are refused before a planned failure is looked up and so do not use it up. Each
// success raises the buffer's counter, which blocks REQBUFS until it is unmapped.
void* ScriptedV4l2Io::Map(int fd, size_t length, int64_t offset) {
    Node* node = NodeOf(fd);
    const size_t index = size_t(offset) / 0x100000u;
    if (!node || index >= node->memory.size() || length > node->bufferLength) return nullptr;
    if (ScriptedFailure(kMapCall)) return nullptr;
    ++mapped_;
    ++node->mappings[index];
    return node->memory[index].get();
}

// Detached memory belongs to the caller, so this frees it. For a driver's buffer it lowers the
// counter and keeps the memory. The search runs over made_, so it works after the device was
// unplugged or its descriptor closed.
void ScriptedV4l2Io::Unmap(void* address, size_t) {
    --mapped_;
    const auto detached = std::find_if(detached_.begin(), detached_.end(), [&](const auto& m) { return m.get() == address; });
    if (detached != detached_.end()) {
        detached_.erase(detached);
        return;
    }
    for (const auto& node : made_)
        for (size_t i = 0; i < node->memory.size(); ++i)
            if (node->memory[i].get() == address) --node->mappings[i];
}

// The bytes stay where they are, now the caller's own; the driver gets a fresh buffer of
// the same index, unmapped.
bool ScriptedV4l2Io::Detach(void* address, size_t) {
    if (ScriptedFailure(kDetachCall)) return false;
    for (const auto& node : made_)
        for (size_t i = 0; i < node->memory.size(); ++i)
            if (node->memory[i].get() == address && node->mappings[i] > 0) {
                // The old block moves into detached_ at an unchanged address while a zeroed one of
                // equal length takes its index. mapped_ stays as it is, because the caller still
                // owes an Unmap for the old address.
                detached_.push_back(std::exchange(node->memory[i], std::make_unique<uint8_t[]>(node->bufferLength)));
                --node->mappings[i];
                return true;
            }
    return false;
}

// Tells a picture still lying in a driver's buffer from one that was copied or detached, since
// detached blocks are no longer in any node's memory. Any address inside a buffer counts, not just
// its start.
bool ScriptedV4l2Io::InBufferMemory(const void* address) const {
    const auto* byte = static_cast<const uint8_t*>(address);
    for (const auto& node : made_)
        for (const auto& memory : node->memory)
            if (byte >= memory.get() && byte < memory.get() + node->bufferLength) return true;
    return false;
}

// Answers with poll event bits, a negative errno, or 0 for a timeout or a wake-up. It never
// sleeps: waiting is done by advancing nowUs_.
int ScriptedV4l2Io::Poll(int fd, int wakeFd, int timeoutMs) {
    Node* node = NodeOf(fd);
    if (!node) return -EBADF;
    ++polls_;
    longestPollMs_ = std::max(longestPollMs_, timeoutMs);
    pollfd wake{wakeFd, POLLIN, 0};
    // The wake descriptor is a real one, checked without waiting and ahead of the script, so a
    // stop request wins over a frame that is ready.
    if (::poll(&wake, 1, 0) > 0) return 0;
    if (!node->present) return POLLERR | POLLHUP;
    if (node->queueError) return POLLERR;
    if (!script_.empty()) {
        StreamEvent& event = script_.front();
        switch (event.kind) {
        case StreamEvent::PollInterrupted: script_.pop_front(); return -EINTR;
        case StreamEvent::Unplug:
            script_.pop_front();
            node->present = false;
            return POLLERR | POLLHUP;
        case StreamEvent::QueueError:
            script_.pop_front();
            // Lasts beyond this call: polling, queueing and dequeuing keep failing until
            // STREAMOFF.
            node->queueError = true;
            return POLLERR;
        case StreamEvent::Silence: {
            // A silence can span several polls. One of 250 ms with a timeout of 100 ms takes three
            // calls that advance the clock by 100, 100 and 50 ms, each returning 0.
            const int64_t slept = std::min<int64_t>(timeoutMs, event.milliseconds);
            nowUs_ += slept * 1000;
            event.milliseconds -= slept;
            if (event.milliseconds <= 0) script_.pop_front();
            return 0;
        }
        // Events for Dequeue are announced but left in the script. With no buffer queued there is
        // nothing to fill, and the answer is POLLERR, as V4L2 does for a capture queue without
        // buffers.
        default: return node->queued.empty() ? POLLERR : POLLIN;
        }
    }
    // When the script is empty the camera stays silent, and each poll uses up its full timeout.
    nowUs_ += int64_t(timeoutMs) * 1000;
    return 0;
}

}  // namespace dshow::testing
