#include "tests/widgets/widgets_test_support.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace orbisk::test {

QImage screenshot(QWidget* widget, const QString& name)
{
    // Shown, so that layouts run and children are drawn as a person would see them.
    widget->show();
    QCoreApplication::processEvents();
    const QDir folder(QStringLiteral(ORBISK_SCREENSHOT_DIR));
    folder.mkpath(QStringLiteral("."));
    QImage result;
    for (const int ratio : {1, 2}) {
        QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        widget->render(&image);
        image.save(folder.filePath(ratio == 1 ? name + QStringLiteral(".png") : name + QStringLiteral("@2x.png")));
        if (ratio == 1)
            result = image;
    }
    return result;
}

void whenModal(std::function<void(QWidget*)> handler)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, handler] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        handler(modal);
    });
    timer->start();
}

} // namespace orbisk::test
