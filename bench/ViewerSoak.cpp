// A long run of the viewer as a user leaves it: the virtual test camera at 1280x720,
// "開始" pressed so the 1 ms timer grabs all the time, "邊緣化" (edge detection) chosen.
// It reports the resident memory every minute, its peak, and the frames shown. Not a
// test: run it by hand (bench/viewer_soak [minutes], 10 by default), headless.
//
// Goal: at most 120 MB resident, and no growth after the first minute.
#include "app/set_Link.h"
#include "app/webcam_1.h"
#include "support/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

void RunFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VIRTUAL_CAPTURE_DEVICES", "1", 0);
    testsupport::ScriptedDialogs dialogs; // nothing waits for a person
    winapi::ScopedDialogService quiet(dialogs);
    TApplication application;
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Form1->Show();

    TVCapMode hd{};
    hd.MediaSubType = MEDIASUBTYPE_YUY2;
    hd.Width = 1280;
    hd.Height = 720;
    hd.Bits = 16;
    if (!Form1->cap->SetVCapMode(hd) || !Form1->cap->StartPreview()) {
        std::fprintf(stderr, "the camera does not preview at 1280x720\n");
        return 1;
    }
    int shown = 0;
    const TBitmapCapturedEvent effect = Form1->cap->OnBitmapGrabbed;
    Form1->cap->OnBitmapGrabbed = [&](TCapturedBitmap* bitmap) {
        effect(bitmap);
        ++shown;
    };
    Form1->RadioGroup1->ItemIndex = 0;
    Form1->Button1->Click();

    std::printf("minute  rss_MB  peak_MB  frames_shown  frames_passed\n");
    long firstMinute = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        RunFor(60 * 1000);
        const long rss = StatusKilobytes("VmRSS");
        if (minute == 1)
            firstMinute = rss;
        std::printf("%6d  %6.1f  %7.1f  %12d  %13d\n", minute, rss / 1024.0, StatusKilobytes("VmHWM") / 1024.0, shown,
                    FrameCount);
        std::fflush(stdout);
    }
    const long last = StatusKilobytes("VmRSS");
    std::printf("peak %.1f MB (goal 120), growth after the first minute %.1f MB\n",
                StatusKilobytes("VmHWM") / 1024.0, (last - firstMinute) / 1024.0);
    Form1->cap->OnBitmapGrabbed = effect;
    Form1->Timer1->Enabled = false;
    return 0;
}
