#include "vcl/VideoWindow.h"

#include "dshow/filters/VideoWindowHost.h"
#include "vcl/Controls.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace vcl {
namespace {

// Paints the current frame stretched over the whole widget; black until the first one.
class VideoWidget final : public QWidget {
public:
    explicit VideoWidget(std::shared_ptr<dshow::VideoFrameSource> frames) : frames_(std::move(frames))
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
        const dshow::VideoFrameView frame = frames_->CurrentFrame();
        if (!frame.bits) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        const BITMAPINFOHEADER& header = frame.header;
        const QImage picture(frame.bits, header.biWidth, std::abs(header.biHeight),
                             DibRowBytes(header.biWidth, header.biBitCount),
                             header.biBitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
        // A bottom-up DIB keeps the lowest row of the picture first.
        if (header.biHeight > 0)
            painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture);
    }

private:
    const std::shared_ptr<dshow::VideoFrameSource> frames_;
};

// What queued repaints reach; they may arrive after the window has gone.
struct WindowLink {
    std::shared_ptr<dshow::VideoFrameSource> frames;
    QPointer<VideoWidget> widget; // the owner's window may destroy it with itself
};

class QtVideoWindow final : public dshow::VideoWindow {
public:
    explicit QtVideoWindow(std::shared_ptr<dshow::VideoFrameSource> frames)
        : link_(std::make_shared<WindowLink>(WindowLink{std::move(frames), nullptr}))
    {
    }

    ~QtVideoWindow() override
    {
        if (VideoWidget* widget = link_->widget) {
            if (widget->thread() == QThread::currentThread())
                delete widget;
            else
                widget->deleteLater();
        }
    }

    void Update(const dshow::VideoWindowState& state) override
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
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [link = std::weak_ptr<WindowLink>(link_)] {
                if (std::shared_ptr<WindowLink> alive = link.lock()) {
                    alive->frames->TakeLatestFrame();
                    if (alive->widget)
                        alive->widget->update();
                }
            },
            Qt::QueuedConnection);
    }

private:
    const std::shared_ptr<WindowLink> link_;
};

} // namespace

void InstallVideoWindows()
{
    dshow::SetVideoWindowFactory([](std::shared_ptr<dshow::VideoFrameSource> frames) {
        return std::unique_ptr<dshow::VideoWindow>(std::make_unique<QtVideoWindow>(std::move(frames)));
    });
}

void RemoveVideoWindows() { dshow::SetVideoWindowFactory({}); }

} // namespace vcl
