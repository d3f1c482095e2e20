// The viewer itself on the USB camera: a minute of `webcam` on a virtual X display in the
// test VM, previewing the camera's first mode (MJPEG 1280x720) with the edge effect chosen
// and started from the keyboard as a user would. The caption's frame count rises, the image
// box shows edges, nothing is written to stderr, and the program ends with 0 when it is
// closed from its menu.
#include "uvc/EmulatedCamera.h"
#include "uvc/UvcControlFixture.h"

#include "dshow/avi/MediaProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace uvctest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dshow::test::RunCommand;

constexpr const char* kDisplay = ":93";
constexpr int kSeconds = 60;

// A program started with extra environment and its output in files, ended by the test.
class Program {
public:
    Program(std::vector<std::string> argv, std::vector<std::string> environment, const std::string& output)
    {
        for (char** variable = environ; *variable; ++variable)
            environment.push_back(*variable);
        std::vector<char*> args, env;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        for (std::string& variable : environment)
            env.push_back(variable.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (output + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0].c_str(), &files, nullptr, args.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Program()
    {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // The exit code once the program ended within the timeout.
    std::optional<int> WaitForExit(std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!exitCode_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                std::this_thread::sleep_for(100ms);
        }
        return exitCode_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Runs xdotool on the virtual display.
std::string XDoTool(const std::string& arguments)
{
    return Trimmed(RunCommand(std::string("DISPLAY=") + kDisplay + " xdotool " + arguments).output);
}

// The frame count in the viewer's caption ("Frames passed: N"), or -1.
long FramesInCaption(const std::string& window)
{
    const std::string caption = XDoTool("getwindowname " + window);
    const std::string prefix = "Frames passed: ";
    return caption.rfind(prefix, 0) == 0 ? std::atol(caption.c_str() + prefix.size()) : -1;
}

// The luma of a rectangle of the display, top row first.
std::vector<std::uint8_t> Grab(int x, int y, int width, int height)
{
    const std::string command = "ffmpeg -nostdin -v error -f x11grab -video_size " + std::to_string(width) + "x" +
                                std::to_string(height) + " -i " + kDisplay + "+" + std::to_string(x) + "," +
                                std::to_string(y) + " -frames:v 1 -f rawvideo -pix_fmt gray -";
    std::vector<std::uint8_t> luma(std::size_t(width) * std::size_t(height));
    FILE* pipe = ::popen(command.c_str(), "r");
    const std::size_t read = pipe ? std::fread(luma.data(), 1, luma.size(), pipe) : 0;
    if (pipe)
        ::pclose(pipe);
    luma.resize(read);
    return luma;
}

TEST(ViewerOnTheEmulatedCamera, AMinuteOfMjpegWithTheEdgeEffect)
{
    EmulatedCamera* camera = TheCamera();
    if (!camera)
        GTEST_SKIP() << "the emulated USB camera needs the test VM";
    const fs::path scratch = fs::temp_directory_path() / ("uvc-viewer-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    fs::permissions(scratch, fs::perms::owner_all); // a private runtime directory, as a session has

    Program display({"/usr/bin/Xvfb", kDisplay, "-screen", "0", "1024x600x24", "-nolisten", "tcp"}, {},
                    (scratch / "xvfb").string());
    ASSERT_TRUE(display.Started());
    const std::string socket = std::string("/tmp/.X11-unix/X") + (kDisplay + 1);
    for (int i = 0; i < 300 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";

    const std::string output = (scratch / "webcam").string();
    Program viewer({VIEWER_PROGRAM},
                   {std::string("DISPLAY=") + kDisplay, "XDG_RUNTIME_DIR=" + scratch.string(), "QT_QPA_PLATFORM=xcb"},
                   output);
    ASSERT_TRUE(viewer.Started());
    std::string window;
    for (int i = 0; i < 600 && window.empty(); ++i) {
        window = XDoTool("search --name \"Frames passed\"");
        if (window.empty())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "the viewer shows no frames";
    window = window.substr(0, window.find('\n'));
    EXPECT_EQ(camera->Streaming(), "MJPEG 1280x720");

    // The focus starts in the text box: back to the effects, the last one, up to "邊緣化"
    // (edges), then forward to "開始" (start).
    XDoTool("windowfocus --sync " + window);
    for (const char* key : {"shift+Tab", "space", "Up", "Up", "Up", "Up", "Tab", "Tab", "space"})
        XDoTool(std::string("key ") + key);
    const auto started = std::chrono::steady_clock::now();
    const long first = FramesInCaption(window);
    ASSERT_GT(first, 0);

    // Image1 of the layout: 352 x 258 at 515, 0 of the client area, which lies under the menu.
    const std::string geometry = XDoTool("getwindowgeometry --shell " + window);
    auto value = [&](const char* name) {
        const auto at = geometry.find(std::string(name) + "=");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(name) + 1);
    };
    const int imageX = value("X") + 515, imageY = value("Y") + value("HEIGHT") - 261;
    std::this_thread::sleep_until(started + std::chrono::seconds(kSeconds));
    // Edges of colour bars: mostly black, with bright lines.
    const std::vector<std::uint8_t> image = Grab(imageX + 20, imageY + 20, 312, 218);
    ASSERT_FALSE(image.empty());
    const double dark = double(std::count_if(image.begin(), image.end(), [](std::uint8_t y) { return y < 48; })) /
                        double(image.size());
    const double bright = double(std::count_if(image.begin(), image.end(), [](std::uint8_t y) { return y > 160; })) /
                          double(image.size());
    EXPECT_GT(dark, 0.6) << "the image box does not show edges";
    EXPECT_GT(bright, 0.01) << "the image box does not show edges";
    const long last = FramesInCaption(window);
    std::cout << "caption: " << first << " frames at the start, " << last << " after " << kSeconds << " s\n";
    EXPECT_GT(last, first);

    // Closed from its menu: "視訊裝置", up to its last item "Exit".
    XDoTool("windowfocus --sync " + window);
    for (const char* key : {"alt", "Down", "Up", "Return"})
        XDoTool(std::string("key ") + key);
    EXPECT_EQ(viewer.WaitForExit(60s), std::optional<int>(0));
    const std::vector<std::uint8_t> errors = dshow::test::ReadFile(output + ".err");
    EXPECT_EQ(std::string(errors.begin(), errors.end()), "");
    fs::remove_all(scratch);
}

} // namespace
} // namespace uvctest
