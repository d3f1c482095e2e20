#pragma once
// Independent readers for the files under test: ffprobe and ffmpeg, run as processes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dshow::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

CommandResult RunCommand(const std::string& command);
std::string Quote(const std::string& text);
// One ffprobe entry of the first stream matching the selector ("v:0", "a:0"), "" if none.
std::string ProbeStream(const std::string& path, const std::string& selector, const std::string& entry);
// Several entries of that stream in one ffprobe run, by name.
std::map<std::string, std::string> ProbeStreamFields(const std::string& path, const std::string& selector,
                                                     const std::string& entries);
// Frames the decoder delivers for the stream (ffprobe -count_frames).
long CountFrames(const std::string& path, const std::string& selector);
// What `ffmpeg -v error -i F -f null -` prints; empty for a clean file.
std::string DecodeErrors(const std::string& path);
// Sizes in bytes of the stream's packets, in file order (a torn file's readable ones).
std::vector<std::size_t> PacketSizes(const std::string& path, const std::string& selector);
// Presentation times (seconds) of the decoded frames of the stream.
std::vector<double> FrameTimes(const std::string& path, const std::string& selector);
// Where the stream's last packet ends, in seconds (pts + duration), -1 if it has none.
double StreamEnd(const std::string& path, const std::string& selector);
// The first decoded video frame as packed RGB24, top row first.
std::vector<std::uint8_t> FirstFrameRgb(const std::string& path);
// A command running in the background for the length of a scope.
class BackgroundCommand {
public:
    explicit BackgroundCommand(const std::string& command);
    ~BackgroundCommand();
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;
    // Waits for the command to end; its exit status, -1 if it did not exit normally or
    // was waited for already.
    int Wait();

private:
    FILE* pipe_;
};
// A scratch path under /tmp unique to this process, removed by ~ScratchFile.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name);
    ~ScratchFile();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
std::uint64_t FileSize(const std::string& path);
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace dshow::test
