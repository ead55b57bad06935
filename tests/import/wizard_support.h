#pragma once

// What the wizard's tests share: a comma-separated import description and the answer to the file
// dialog a data source shows.

#include "atlas/import_config.h"

#include <QApplication>
#include <QFileDialog>
#include <QPixmap>
#include <QTimer>

#include <string>

#include <filesystem>

namespace orbisk::test::wizard {

// Name, Kind, Lon, Lat: the names kept and shown, positions in degrees.
inline ImportConfig csvImport(const std::filesystem::path& csv)
{
    ImportConfig config;
    config.m_driver = "VELMCSV_DRIVER";
    config.m_openConfig = csv.wstring();
    config.m_coordinateRecipe = "[Format(3)]";
    config.m_packed = false;
    const wchar_t* names[] = {L"Name", L"Kind", L"Lon", L"Lat"};
    const std::uint32_t meanings[] = {0, 0, ImportColumn::MeaningX, ImportColumn::MeaningY};
    for (int i = 0; i < 4; ++i) {
        ImportColumn column;
        column.name = column.displayName = names[i];
        column.meaning = meanings[i];
        column.originalColumn = i;
        column.storedInTable = i < 2;
        column.visibleOnMap = i == 0;
        config.m_columns.push_back(column);
    }
    return config;
}

// Chooses the file in the next file dialog that opens (an empty path cancels it).
inline void answerFileDialog(const std::filesystem::path& file)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, file] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (file.empty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(QString::fromStdString(file.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
}

// Shows the wizard and takes its picture; with ORBISK_SCREENSHOTS naming a folder, the picture is
// kept there to be looked at.
inline QPixmap keepPicture(QWidget* wizard, const std::string& name)
{
    wizard->show();
    QApplication::processEvents();
    const QPixmap picture = wizard->grab();
    const QByteArray folder = qgetenv("ORBISK_SCREENSHOTS");
    if (!folder.isEmpty())
        picture.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
    return picture;
}

} // namespace orbisk::test::wizard
