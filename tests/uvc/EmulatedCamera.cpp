/*
 * Runs the camera program as a child process and talks to it through files in a state directory.
 * Plug checks that the machine is suitable, starts the program and waits for its device node;
 * after that, commands are written to one file while the node, controls and damaged frames are
 * read from others. The waits poll those files, because the program reports its progress nowhere
 * else that this class looks. The destructor stops the program and removes the directory.
 */
#include "uvc/EmulatedCamera.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace uvctest {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadFirstLine(const fs::path& file)
{
    // A missing or empty file gives an empty string, which the waits take as not there yet or
    // gone.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool ModuleAvailable(const std::string& name)
{
    // With -n modprobe only looks the module up and loads nothing.
    return std::system(("modprobe -n " + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

std::unique_ptr<EmulatedCamera> EmulatedCamera::Plug(std::string& whyNot)
{
    // Plugging a camera into a machine others use would surprise them: only where asked to.
    const char* allowed = std::getenv("EMULATED_USB_CAMERA");
    if (!allowed || std::string(allowed) != "1") {
        whyNot = "EMULATED_USB_CAMERA=1 is not set (the test VM's runs set it)";
        return nullptr;
    }
    if (::geteuid() != 0) {
        whyNot = "not root; run inside the test VM";
        return nullptr;
    }
    for (const char* module : {"dummy_hcd", "gadgetfs", "uvcvideo"})
        if (!ModuleAvailable(module)) {
            whyNot = std::string("no ") + module + " module";
            return nullptr;
        }
    const std::string state = "/run/uvc-camera-" + std::to_string(::getpid());
    // A directory left by an earlier process with the same number could show a stale node.
    fs::remove_all(state);
    // posix_spawn takes an argv of non-const pointers, so the arguments live in strings that can
    // be modified.
    std::string program = UVC_CAMERA_PROGRAM;
    std::string stateOption = "--state";
    std::string stateValue = state;
    char* argv[] = {program.data(), stateOption.data(), stateValue.data(), nullptr};
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ); error != 0) {
        whyNot = "cannot start " + program;
        return nullptr;
    }
    // From here the object owns the process and the directory, so the failed wait below cleans up
    // both through the destructor.
    std::unique_ptr<EmulatedCamera> camera(new EmulatedCamera(state, pid));
    if (!camera->WaitForNode(true, 60s)) {
        whyNot = "the camera did not come up (see uvc_camera's output)";
        return nullptr;
    }
    return camera;
}

EmulatedCamera::~EmulatedCamera()
{
    ::kill(program_, SIGTERM);
    int status = 0;
    ::waitpid(program_, &status, 0);
    fs::remove_all(state_);
}

std::string EmulatedCamera::Node() const { return ReadFirstLine(fs::path(state_) / "node"); }

std::string EmulatedCamera::Streaming() const { return ReadFirstLine(fs::path(state_) / "streaming"); }

void EmulatedCamera::Send(const std::string& command) const
{
    // The stream is a temporary, so the file is closed again at the end of the statement.
    std::ofstream(fs::path(state_) / "commands") << command << "\n" << std::flush;
}

std::map<std::string, int> EmulatedCamera::ControlsSet() const
{
    std::map<std::string, int> values;
    std::ifstream in(fs::path(state_) / "controls");
    // Each line reads name=value: "gain=12" stores 12 under "gain". Lines without an equals sign
    // are skipped, and a repeated name keeps its last value.
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    return values;
}

bool EmulatedCamera::WaitForControls(const std::map<std::string, int>& expected, std::chrono::seconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::map<std::string, int> set = ControlsSet();
        // Controls that were set but not expected are ignored, and an empty expectation succeeds
        // at once.
        if (std::all_of(expected.begin(), expected.end(), [&](const auto& value) {
                const auto found = set.find(value.first);
                return found != set.end() && found->second == value.second;
            }))
            return true;
        // Checked after the comparison, so even a zero timeout looks at the controls once.
        if (std::chrono::steady_clock::now() > deadline) {
            for (const auto& [name, value] : set)
                std::cout << "camera has " << name << "=" << value << "\n";
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::map<std::uint32_t, std::string> EmulatedCamera::DamagedFrames() const
{
    std::map<std::uint32_t, std::string> frames;
    std::ifstream in(fs::path(state_) / "damaged");
    std::uint32_t number = 0;
    std::string fault;
    // Reading stops at the first entry that is not a number followed by a word.
    while (in >> number >> fault)
        frames[number] = fault;
    return frames;
}

bool EmulatedCamera::WaitForNode(bool present, std::chrono::seconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string node = Node();
        // The node file follows the camera; the device node itself follows the driver.
        if (present ? !node.empty() && fs::exists(node) : node.empty())
            return true;
        int status = 0;
        // WNOHANG returns 0 while the program runs, so its early end fails the wait without
        // sitting out the timeout.
        if (::waitpid(program_, &status, WNOHANG) == program_ || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

bool EmulatedCamera::Unplug(std::chrono::seconds timeout)
{
    Send("unplug");
    return WaitUntilUnplugged(timeout);
}

bool EmulatedCamera::WaitUntilUnplugged(std::chrono::seconds timeout) const { return WaitForNode(false, timeout); }

bool EmulatedCamera::Replug(std::chrono::seconds timeout)
{
    // Call this once the unplugging has finished: while the old node is still listed and exists,
    // the wait succeeds at once.
    Send("replug");
    return WaitForNode(true, timeout);
}

} // namespace uvctest
