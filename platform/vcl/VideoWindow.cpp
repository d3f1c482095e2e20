#include "vcl/VideoWindow.h"

#include "winapi/VideoWindowHost.h"
#include "vcl/Controls.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vcl {
namespace {

// Paints the current frame stretched over the whole widget; black until the first one. The
// frames come upright and 32-bit, so the window system scales them on its fast path
// without converting them first.
class VideoWidget final : public QWidget {
public:
    explicit VideoWidget(std::shared_ptr<winapi::VideoFrameSource> frames) : frames_(std::move(frames))
    {
        setObjectName(QStringLiteral("VideoWindow"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The mouse belongs to the window underneath, whose handlers expect it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const winapi::VideoFrameView frame = frames_->CurrentFrame();
        if (!frame.bits) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        const BITMAPINFOHEADER& header = frame.header;
        const QImage picture(frame.bits, header.biWidth, std::abs(header.biHeight), DibRowBytes(header.biWidth, 32),
                             QImage::Format_RGB32);
        if (picture.size() == size()) {
            painter.drawImage(QPoint(0, 0), picture);  // a plain copy
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture);
    }

private:
    const std::shared_ptr<winapi::VideoFrameSource> frames_;
};

// Deletes a window-thread object now when on its thread, else once its thread gets to it.
void DeleteOnItsThread(QObject* object)
{
    if (!object)
        return;
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

// What the window thread works on when a frame arrives; it may outlive the window.
struct WindowLink {
    std::shared_ptr<winapi::VideoFrameSource> frames;
    QPointer<VideoWidget> widget; // the owner's window may destroy it with itself
};

// Rings the window thread from a streaming thread: a write to an eventfd, which allocates
// nothing, where a posted call would allocate an event per frame. The window thread then
// takes the latest frame and asks for a repaint.
class FrameBell final : public QObject {
public:
    explicit FrameBell(std::shared_ptr<WindowLink> link)
        : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), link_(std::move(link))
    {
        if (fd_ < 0)
            return;
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Answer(); });
    }
    ~FrameBell() override
    {
        delete notifier_;
        if (fd_ >= 0)
            close(fd_);
    }

    // Any thread. The counter cannot overflow (one ring per frame taken), so a write
    // cannot fail but on a closed descriptor, which leaves nothing to ring.
    void Ring() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = fd_ >= 0 ? write(fd_, &one, sizeof one) : 0;
    }

private:
    void Answer()
    {
        std::uint64_t rings = 0;
        if (read(fd_, &rings, sizeof rings) != static_cast<ssize_t>(sizeof rings))
            return;
        link_->frames->TakeLatestFrame();
        if (link_->widget)
            link_->widget->update();
    }

    const int fd_;
    const std::shared_ptr<WindowLink> link_;
    QSocketNotifier* notifier_ = nullptr;
};

class QtVideoWindow final : public winapi::VideoWindow {
public:
    explicit QtVideoWindow(std::shared_ptr<winapi::VideoFrameSource> frames)
        : link_(std::make_shared<WindowLink>(WindowLink{std::move(frames), nullptr}))
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        bell_ = new FrameBell(link_);
        if (bell_->thread() != application->thread())
            bell_->moveToThread(application->thread());
    }

    ~QtVideoWindow() override
    {
        DeleteOnItsThread(bell_);
        DeleteOnItsThread(link_->widget);
    }

    void Update(const winapi::VideoWindowState& state) override
    {
        VideoWidget* widget = link_->widget;
        if (!widget) {
            // Made when first needed, so hidden renderers never create a window.
            if (!state.visible)
                return;
            widget = new VideoWidget(link_->frames);
            link_->widget = widget;
        }
        TWinControl* owner = FindControl(state.owner);
        QWidget* parent = owner ? owner->ClientWidget() : nullptr;
        const bool child = parent && (state.style & WS_CHILD);
        if (widget->parentWidget() != parent || widget->isWindow() == child)
            widget->setParent(parent, child ? Qt::Widget : Qt::Window);
        widget->setGeometry(state.left, state.top, state.width, state.height);
        widget->setVisible(state.visible);
        if (child && state.visible)
            widget->raise();
    }

    void FrameArrived() override
    {
        if (bell_)
            bell_->Ring();
    }

private:
    const std::shared_ptr<WindowLink> link_;
    FrameBell* bell_ = nullptr; // lives on the window thread
};

} // namespace

void InstallVideoWindows()
{
    winapi::SetVideoWindowFactory([](std::shared_ptr<winapi::VideoFrameSource> frames) {
        return std::unique_ptr<winapi::VideoWindow>(std::make_unique<QtVideoWindow>(std::move(frames)));
    });
}

void RemoveVideoWindows() { winapi::SetVideoWindowFactory({}); }

} // namespace vcl
