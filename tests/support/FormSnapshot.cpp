/*
 * Grabs the whole top-level window around a control or widget and saves it as PNG.
 */
#include "support/FormSnapshot.h"

#include "vcl/Controls.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

bool RenderToPng(TControl& control, const std::string& fileName)
{
    QWidget* widget = control.Widget();
    return widget && RenderToPng(*widget, fileName);
}

bool RenderToPng(QWidget& widget, const std::string& fileName)
{
    QWidget* window = widget.window();
    // Runs events already queued, such as pending layout changes, before the picture is taken.
    QCoreApplication::processEvents();
    QPixmap picture = window->grab();
    return !picture.isNull() && picture.save(QString::fromStdString(fileName), "PNG");
}

} // namespace testsupport
