// uvc_camera: an emulated USB webcam for the kernel's uvcvideo driver, on the dummy USB
// host controller and gadgetfs. Run as root, inside the test VM:
//
//   uvc_camera --state DIR [--name NAME]
//
// It loads the modules, plugs itself in, and once uvcvideo has made its capture node writes
// that node's path to DIR/node. It keeps DIR/controls ("name=value" for every control the
// host set), DIR/damaged ("number fault" for every frame it sent damaged, "number stall" for
// the frame held back by a stall) and DIR/streaming
// (the format and size the host committed last, "MJPEG 1280x720"), and takes commands, one
// a line, on the pipe DIR/commands:
//   cut [N]          the next N frames (default 1) end half-way
//   corrupt [N]      the next N frames have a packet's worth of bytes zeroed
//   error [N]        the next N payloads carry the error bit
//   stall SECONDS    nothing is sent for that long
//   interval MS      frames come at least that far apart (0: as committed)
//   unplug-after N   unplugs itself after N more frames
//   unplug, replug   as a user pulls the cable and puts it back
//   quit
// Ends on quit, SIGTERM or SIGINT, unplugging itself.
#include "uvc/camera/UvcCamera.h"
#include "uvc/camera/UvcLayout.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

constexpr const char* kGadgetDirectory = "/dev/gadget";

std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

void WriteAtomically(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary);
        out << text;
    }
    fs::rename(temporary, file);
}

// The capture node uvcvideo made for a device of this name: the device's first node.
std::string FindNode(const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/video4linux", error))
        if (ReadLine(entry.path() / "name") == name && ReadLine(entry.path() / "index") == "0")
            return "/dev/" + entry.path().filename().string();
    return {};
}

bool Setup() {
    if (std::system("modprobe dummy_hcd && modprobe gadgetfs && modprobe uvcvideo") != 0) {
        std::fprintf(stderr, "uvc_camera: cannot load dummy_hcd, gadgetfs and uvcvideo\n");
        return false;
    }
    fs::create_directories(kGadgetDirectory);
    if (::mount("gadgetfs", kGadgetDirectory, "gadgetfs", 0, nullptr) != 0 && errno != EBUSY) {
        std::fprintf(stderr, "uvc_camera: cannot mount gadgetfs: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

class Program {
public:
    Program(fs::path state, std::string name) : state_(std::move(state)), name_(name), camera_(kGadgetDirectory, name) {}

    bool PlugIn() {
        if (const int result = camera_.Plug(); result != 0) {
            std::fprintf(stderr, "uvc_camera: cannot plug in: %s\n", std::strerror(-result));
            return false;
        }
        // uvcvideo binds within a second; an emulated machine under load takes longer.
        for (int attempt = 0; attempt < 300; ++attempt) {
            if (const std::string node = FindNode(name_); !node.empty()) {
                WriteAtomically(state_ / "node", node + "\n");
                std::printf("uvc_camera: plugged in as %s\n", node.c_str());
                std::fflush(stdout);
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        std::fprintf(stderr, "uvc_camera: uvcvideo made no node for \"%s\"\n", name_.c_str());
        return false;
    }

    void Unplug() {
        camera_.Unplug();
        fs::remove(state_ / "node");
        std::printf("uvc_camera: unplugged after %llu frames\n", static_cast<unsigned long long>(camera_.FramesSent()));
        std::fflush(stdout);
    }

    // False when told to end.
    bool Command(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        long count = 1;
        words >> count;
        std::unique_lock<std::mutex> lock;
        if (verb == "cut") {
            camera_.LockFaults(lock).cut += int(count);
        } else if (verb == "corrupt") {
            camera_.LockFaults(lock).corrupt += int(count);
        } else if (verb == "error") {
            camera_.LockFaults(lock).error += int(count);
        } else if (verb == "stall") {
            camera_.LockFaults(lock).stallUntil = std::chrono::steady_clock::now() + std::chrono::seconds(count);
        } else if (verb == "interval") {
            camera_.LockFaults(lock).interval = std::chrono::milliseconds(count);
        } else if (verb == "unplug-after") {
            camera_.LockFaults(lock).unplugAfter = int(count);
        } else if (verb == "unplug") {
            Unplug();
        } else if (verb == "replug") {
            camera_.LockFaults(lock).unplugAfter = -1;
            lock.unlock();
            if (!camera_.Plugged()) PlugIn();
        } else if (verb == "quit") {
            return false;
        } else if (!verb.empty()) {
            std::fprintf(stderr, "uvc_camera: unknown command \"%s\"\n", line.c_str());
        }
        return true;
    }

    void Tick() {
        camera_.KeepRestartGoing();
        if (camera_.TakeUnplugRequest()) Unplug();
        if (const std::string record = camera_.ControlValues().Record(); record != record_) {
            record_ = record;
            WriteAtomically(state_ / "controls", record_);
        }
        if (const std::string streaming = camera_.Streaming(); streaming != streaming_) {
            streaming_ = streaming;
            WriteAtomically(state_ / "streaming", streaming_ + "\n");
        }
        if (const std::string damaged = camera_.DamagedFrames(); damaged != damaged_) {
            damaged_ = damaged;
            WriteAtomically(state_ / "damaged", damaged_);
        }
    }

private:
    fs::path state_;
    std::string name_;
    uvccamera::UvcCamera camera_;
    std::string record_ = "-";
    std::string damaged_;
    std::string streaming_;
};

}  // namespace

int main(int argc, char** argv) {
    fs::path state;
    std::string name = uvccamera::kDefaultProduct;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--state") == 0) state = argv[i + 1];
        else if (std::strcmp(argv[i], "--name") == 0) name = argv[i + 1];
    }
    if (state.empty()) {
        std::fprintf(stderr, "usage: %s --state DIR [--name NAME]\n", argv[0]);
        return 2;
    }
    if (!Setup()) return 1;
    fs::create_directories(state);
    const fs::path commands = state / "commands";
    fs::remove(commands);
    if (::mkfifo(commands.c_str(), 0600) != 0) {
        std::fprintf(stderr, "uvc_camera: cannot make %s: %s\n", commands.c_str(), std::strerror(errno));
        return 1;
    }
    // Read and write, so that the pipe never reports its end when a writer closes it.
    const int pipe = ::open(commands.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

    // Only the streaming thread takes the signal that cuts its writes short.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);

    Program program(state, name);
    if (!program.PlugIn()) return 1;
    std::string pending;
    bool running = true;
    while (running && !stopRequested) {
        pollfd fd{pipe, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0) {
            char buffer[256];
            const ssize_t got = ::read(pipe, buffer, sizeof buffer);
            if (got > 0) pending.append(buffer, size_t(got));
            for (size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
                running = program.Command(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        program.Tick();
    }
    program.Unplug();
    ::close(pipe);
    fs::remove(commands);
    return 0;
}
