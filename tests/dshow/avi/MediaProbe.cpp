/*
 * Runs ffprobe and ffmpeg through the shell and turns their text or raw output into values the
 * tests can compare. The probe functions build a command line, quote the path, pass it to
 * RunCommand and parse what comes back; they do not look at the exit code, so a failed run shows
 * as an empty, odd or -1 result. Scratch paths, plain file reads and a background process complete
 * the helpers.
 */
#include "dshow/avi/MediaProbe.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace dshow::test {

CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    // The redirection is appended to the text, so in a pipeline it covers the last command only.
    // If popen fails, the result keeps exit code -1 and no output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    // Appending by count keeps zero bytes, which raw audio and pictures contain.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& text)
{
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The selector and entry go into the command unquoted and must be plain words. Only the first line
// of output is kept.
std::string ProbeStream(const std::string& path, const std::string& selector, const std::string& entry)
{
    const auto result = RunCommand("ffprobe -v error -select_streams " + selector + " -show_entries stream=" + entry +
                                   " -of default=noprint_wrappers=1:nokey=1 " + Quote(path));
    std::string value = result.output;
    if (const auto end = value.find('\n'); end != std::string::npos)
        value.resize(end);
    return value;
}

std::map<std::string, std::string> ProbeStreamFields(const std::string& path, const std::string& selector,
                                                     const std::string& entries)
{
    const auto result = RunCommand("ffprobe -v error -select_streams " + selector + " -show_entries stream=" + entries +
                                   " -of default=noprint_wrappers=1 " + Quote(path));
    std::map<std::string, std::string> fields;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            fields.emplace(line.substr(0, equals), line.substr(equals + 1));
    return fields;
}

long CountFrames(const std::string& path, const std::string& selector)
{
    const auto result = RunCommand("ffprobe -v error -count_frames -select_streams " + selector +
                                   " -show_entries stream=nb_read_frames -of default=noprint_wrappers=1:nokey=1 " +
                                   Quote(path));
    try {
        // stol reads the leading number and ignores the newline after it; output that does not
        // start with a number throws and becomes -1.
        return std::stol(result.output);
    } catch (...) {
        return -1;
    }
}

std::string DecodeErrors(const std::string& path)
{
    return RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -f null -").output;
}

std::vector<std::size_t> PacketSizes(const std::string& path, const std::string& selector)
{
    // Quiet: the output holds stderr too, and a message about a torn file would end the list.
    const auto result = RunCommand("ffprobe -v quiet -select_streams " + selector +
                                   " -show_entries packet=size -of csv=p=0 " + Quote(path));
    std::vector<std::size_t> sizes;
    std::istringstream lines(result.output);
    for (std::size_t size = 0; lines >> size;)
        sizes.push_back(size);
    return sizes;
}

std::vector<double> FrameTimes(const std::string& path, const std::string& selector)
{
    const auto result = RunCommand("ffprobe -v error -select_streams " + selector +
                                   " -show_entries frame=pts_time -of default=noprint_wrappers=1:nokey=1 " + Quote(path));
    std::vector<double> times;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::stod(line));
    return times;
}

double StreamEnd(const std::string& path, const std::string& selector)
{
    const auto result = RunCommand("ffprobe -v error -select_streams " + selector +
                                   " -show_entries packet=pts_time,dts_time,duration_time -of csv=p=0 " + Quote(path));
    double end = -1;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string pts, dts, duration;
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, duration, ',');
        // Coders without presentation times in AVI (H.264) have decoding times only.
        const std::string& time = pts != "N/A" ? pts : dts;
        try {
            // The largest end is taken because packets need not be stored in presentation order. A
            // packet at 1.96 lasting 0.04 gives 2.0; a line with a missing time or duration throws
            // and is skipped.
            end = std::max(end, std::stod(time) + std::stod(duration));
        } catch (...) {
        }
    }
    return end;
}

std::vector<std::uint8_t> FirstFrameRgb(const std::string& path)
{
    const auto result =
        RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return {result.output.begin(), result.output.end()};
}

// Nothing reads this pipe, so a command with much output on stdout would block once it is full,
// until Wait closes it.
BackgroundCommand::BackgroundCommand(const std::string& command) : pipe_(::popen(command.c_str(), "r")) {}

BackgroundCommand::~BackgroundCommand() { Wait(); }

int BackgroundCommand::Wait()
{
    if (!pipe_)
        return -1;
    // Clearing the pointer first keeps the destructor from closing the pipe again after an
    // explicit Wait.
    const int status = ::pclose(std::exchange(pipe_, nullptr));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Removing a leftover lets tests take a file at this path as their own work. Two live objects with
// the same name would share one path.
ScratchFile::ScratchFile(const std::string& name)
    : path_("/tmp/dshow-" + std::to_string(::getpid()) + "-" + name)
{
    ::unlink(path_.c_str());
}

// DSHOW_KEEP_SCRATCH=1 keeps the files for a look after a failure.
ScratchFile::~ScratchFile()
{
    // Only the variable's presence counts, so even 0 keeps the files.
    if (!std::getenv("DSHOW_KEEP_SCRATCH"))
        ::unlink(path_.c_str());
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat info {};
    // A missing file and an empty one both give 0.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace dshow::test
