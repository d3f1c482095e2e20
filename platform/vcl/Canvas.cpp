/*
 * Draws shapes, text and images with the canvas's current pen, brush and font. The drawing methods
 * hand their work to Paint, which supplies the painter, so they need not know whether a paint
 * event is running or a bitmap is the target. Only the pen position carries over from one call to
 * the next.
 */
#include "vcl/Graphics.h"

#include "vcl/QtBridge.h"

#include <QFontMetrics>
#include <QPainter>

void TCanvas::SetTarget(std::function<QPaintDevice*()> device, HDC handle)
{
    device_ = std::move(device);
    handle_ = handle;
}

// Uses the painter of a running paint when there is one; otherwise opens one for this single call.
// With no device the drawing is silently dropped.
void TCanvas::Paint(const std::function<void(QPainter&)>& draw)
{
    if (active_) {
        draw(*active_);
        return;
    }
    QPaintDevice* device = device_ ? device_() : nullptr;
    if (!device)
        return;
    QPainter painter(device);
    draw(painter);
    // The painter has to finish before the surface is told, so that the pixels are complete by
    // then.
    painter.end();
    if (handle_)
        handle_->SurfaceChanged();
}

void TCanvas::FillRect(const TRect& rect)
{
    if (Brush->Style == bsClear)
        return;
    Paint([&](QPainter& p) { p.fillRect(rect.Left, rect.Top, rect.Width(), rect.Height(), vcl::ToQColor(Brush->Color)); });
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    Paint([&](QPainter& p) {
        p.setPen(QPen(vcl::ToQColor(Pen->Color), Pen->Width));
        if (Brush->Style == bsClear)
            p.setBrush(Qt::NoBrush);
        else
            p.setBrush(vcl::ToQColor(Brush->Color));
        // Right and bottom are exclusive, but Qt's outline reaches one pixel past the given size:
        // from 0 to 10, a width of 9 covers pixels 0 to 9.
        p.drawRect(left, top, right - left - 1, bottom - top - 1);
    });
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y)
{
    Paint([&](QPainter& p) {
        p.setPen(QPen(vcl::ToQColor(Pen->Color), Pen->Width));
        p.drawLine(penPos_.X, penPos_.Y, x, y);
    });
    // The position moves even when there was no device to draw on.
    penPos_ = {x, y};
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    Paint([&](QPainter& p) {
        QFont font = vcl::ToQFont(*Font);
        p.setFont(font);
        QFontMetrics metrics(font);
        QRect box(x, y, metrics.horizontalAdvance(vcl::ToQString(text)), metrics.height());
        if (Brush->Style != bsClear)
            p.fillRect(box, vcl::ToQColor(Brush->Color));
        p.setPen(vcl::ToQColor(Font->Color));
        // Qt places text by its baseline, while y is the top of the text, hence the ascent.
        p.drawText(x, y + metrics.ascent(), vcl::ToQString(text));
    });
}

int TCanvas::TextWidth(const std::string& text)
{
    return QFontMetrics(vcl::ToQFont(*Font)).horizontalAdvance(vcl::ToQString(text));
}

int TCanvas::TextHeight(const std::string&) { return QFontMetrics(vcl::ToQFont(*Font)).height(); }

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    Paint([&](QPainter& p) { p.drawImage(x, y, graphic->ToImage()); });
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic)
{
    if (!graphic || graphic->Empty())
        return;
    Paint([&](QPainter& p) { p.drawImage(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), graphic->ToImage()); });
}
