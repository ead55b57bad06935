/*
 * Supplies two small pictures for the tracker's screens. One is loaded from the picture folder and
 * drawn only if that fails; the other is always drawn, at the size asked for.
 */
#include "plugins/tracker/dock_pictures.h"

#include "plugins/tracker/tracker_subsystem.h"

#include "atlas/atlas_composer.h"
#include "common/filedriver/file_path.h"

#include <QPainter>

namespace tracker {

QPixmap finishedEntryPicture(TrackerSubsystem& subsystem)
{
    const filedriver::FilePath pictures =
        filedriver::FilePath(subsystem.atlasComposer().item(L"images") + L"orbisk").completeDirectoryName();
    // Qt expects '/' in paths, so the backslashes are replaced.
    QPixmap picture(QString::fromStdWString(pictures + L"delete.png").replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The pixmap is null when the file is missing or cannot be read as a picture.
    if (!picture.isNull())
        return picture;
    picture = QPixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before drawing.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(190, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    return picture;
}

QPixmap trackingUnitPicture(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-pixel grid.
    painter.scale(size / 32.0, size / 32.0);
    const QColor blue(0x2a, 0x6f, 0xc9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawEllipse(QRectF(9, 17, 14, 14));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(13.5, 21.5, 5, 5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(blue, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree: each arc starts at 45 degrees and spans 90,
    // opening upwards around (16, 14).
    for (int radius : {7, 12})
        painter.drawArc(QRectF(16 - radius, 14 - radius, 2 * radius, 2 * radius), 45 * 16, 90 * 16);
    return picture;
}

} // namespace tracker
