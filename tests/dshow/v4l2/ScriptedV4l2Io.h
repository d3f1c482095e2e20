#pragma once
// A V4l2Io that answers from scripted device descriptions, for testing the camera code
// without hardware. Streaming follows a script of events; time is the fake's own clock
// (microseconds), advanced by polls that wait. Calls can be made to fail on request.
#include "dshow/devices/v4l2/V4l2Io.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dshow::testing {

struct ScriptedIntervals {
    std::vector<v4l2_fract> discrete;
    std::optional<v4l2_frmival_stepwise> stepwise;  // reported as continuous when step is 0/0
};

struct ScriptedSizes {
    std::vector<v4l2_frmsize_discrete> discrete;
    std::optional<v4l2_frmsize_stepwise> stepwise;  // replaces the discrete list
    ScriptedIntervals intervals;                     // the same for every size
};

struct ScriptedFormat {
    uint32_t fourcc;
    ScriptedSizes sizes;
};

struct ScriptedControl {
    uint32_t id;
    int32_t min, max, step, defaultValue, value;
    bool disabled = false;
};

// One step of the streaming script, consumed by Poll and DQBUF.
struct StreamEvent {
    enum Kind {
        Frame,            // a buffer with this sequence number becomes ready, captured
                          // `milliseconds` before it is dequeued (a stamp may go backwards)
        DamagedFrame,     // ready, flagged V4L2_BUF_FLAG_ERROR
        SpuriousWakeup,   // poll says ready, DQBUF answers EAGAIN
        PollInterrupted,  // poll fails with EINTR
        DqbufInterrupted, // poll ready, DQBUF fails with EINTR once, then the frame
        Unplug,           // the device disappears: POLLERR|POLLHUP, then ENODEV everywhere
        Silence,          // nothing for `milliseconds`
        QueueError,       // the driver's queue fails for good, as after a fatal transfer
                          // error: POLLERR, and EIO from DQBUF and QBUF until STREAMOFF
    };
    StreamEvent(Kind kind, uint32_t sequence = 0, int64_t milliseconds = 0, std::optional<uint32_t> bytesUsed = {})
        : kind(kind), sequence(sequence), milliseconds(milliseconds), bytesUsed(bytesUsed) {}

    Kind kind;
    uint32_t sequence;
    int64_t milliseconds;
    std::optional<uint32_t> bytesUsed;  // a frame's bytesused; the whole image when empty
};

struct ScriptedDevice {
    std::string path;
    std::string card;
    std::string driver = "scripted";
    std::string busInfo;
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<ScriptedFormat> formats;
    std::vector<ScriptedControl> controls;
    bool timePerFrame = true;  // S_PARM supported
    bool endlessLists = false;  // every ENUM_* index answers, repeating the list's last entry
};

class ScriptedV4l2Io final : public V4l2Io {
public:
    // Stand for Map and Detach in Fail: they are no ioctls.
    static constexpr unsigned long kMapCall = 0;
    static constexpr unsigned long kDetachCall = 1;

    void AddDevice(ScriptedDevice device);
    void Unplug(const std::string& path);
    // The device comes back as new, under `newPath` when given (as a USB device does when
    // another took its node meanwhile).
    void Replug(const std::string& path, const std::string& newPath = {});
    void Script(std::vector<StreamEvent> events) { script_.insert(script_.end(), events.begin(), events.end()); }
    // The call `request` (an ioctl, or kMapCall) fails with `error` (-errno) once `successes`
    // more of it have succeeded, `times` times in a row (-1: from then on).
    void Fail(unsigned long request, int error, int successes = 0, int times = 1);

    int64_t NowUs() const { return nowUs_; }
    int64_t NowMs() const { return nowUs_ / 1000; }
    void Advance(int64_t milliseconds) { nowUs_ += milliseconds * 1000; }
    void AdvanceMicroseconds(int64_t microseconds) { nowUs_ += microseconds; }
    // Every ioctl request issued, in order, for checks on the call sequence.
    const std::vector<unsigned long>& Requests() const { return requests_; }
    size_t Count(unsigned long request) const;
    const v4l2_format& LastSetFormat() const { return lastSetFormat_; }
    const v4l2_streamparm& LastSetParm() const { return lastSetParm_; }
    int32_t ControlValue(const std::string& path, uint32_t id) const;
    int OpenDescriptors() const { return int(descriptors_.size()); }
    // How often the nodes were listed (a pin looking for its camera lists them).
    size_t NodeListings() const { return nodeListings_; }
    // Mappings made and not yet undone, the driver's buffers and detached copies alike.
    size_t MappedBuffers() const { return mapped_; }
    // Buffers the driver holds for the node (REQBUFS), mapped or not.
    size_t AllocatedBuffers(const std::string& path) const { return nodes_.at(path)->memory.size(); }
    // Whether the address lies in a driver buffer of some node.
    bool InBufferMemory(const void* address) const;

    std::vector<std::string> ListNodes() override;
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, int64_t offset) override;
    void Unmap(void* address, size_t length) override;
    bool Detach(void* address, size_t length) override;
    // A raised wake descriptor ends the wait before any scripted event.
    int Poll(int fd, int wakeFd, int timeoutMs) override;
    // The longest wait a poll asked for.
    int LongestPollMs() const { return longestPollMs_; }
    // Every call on a descriptor so far (polls and ioctls): a thread that spins makes it run away.
    size_t Calls() const { return polls_ + requests_.size(); }

private:
    struct Node {
        ScriptedDevice device;
        bool present = true;
        v4l2_pix_format format{};
        v4l2_fract timePerFrame{1, 30};
        std::vector<std::unique_ptr<uint8_t[]>> memory;
        std::vector<int> mappings;  // per buffer: like the kernel's, memory stays while mapped
        size_t bufferLength = 0;
        std::deque<uint32_t> queued;
        bool streaming = false;
        bool queueError = false;
    };
    struct Failure {
        int error;
        int successes;
        int times;
    };

    Node* NodeOf(int fd);
    // The error the call is to fail with now, or 0; counts the call either way.
    int ScriptedFailure(unsigned long request);
    int DeviceIoctl(Node& node, unsigned long request, void* arg);
    int Dequeue(Node& node, v4l2_buffer& buffer);

    // A descriptor keeps the node it opened, as the kernel keeps a device that went away
    // for those who still have it open; every node made stays for its memory.
    std::map<std::string, std::shared_ptr<Node>> nodes_;
    std::map<int, std::shared_ptr<Node>> descriptors_;
    std::vector<std::shared_ptr<Node>> made_;
    int nextFd_ = 3;
    int64_t nowUs_ = 1'000'000;
    int longestPollMs_ = 0;
    size_t polls_ = 0;
    size_t nodeListings_ = 0;
    std::deque<StreamEvent> script_;
    bool dqbufInterruptPending_ = false;
    std::vector<unsigned long> requests_;
    v4l2_format lastSetFormat_{};
    v4l2_streamparm lastSetParm_{};
    size_t mapped_ = 0;
    std::map<unsigned long, Failure> failures_;
    std::vector<std::unique_ptr<uint8_t[]>> detached_;  // driver memory turned private, still mapped
};

}  // namespace dshow::testing
