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
    QPixmap picture(QString::fromStdWString(pictures + L"delete.png").replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!picture.isNull())
        return picture;
    picture = QPixmap(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(190, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    return picture;
}

} // namespace tracker
