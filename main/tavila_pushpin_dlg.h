#pragma once

// The pushpin dialog: a pushpin's name, description and picture. The picture is chosen among the
// files of the pushpin pictures folder (a packed archive read as a folder) or anywhere else; the
// last one chosen is offered again by every later dialog of the run. OK stays disabled until the
// picture names a file that can be read.

#include "ui_tavila_pushpin_dlg.h"

#include <QDialog>
#include <QString>

namespace tavila {

class TavilaPushpinDlg : public QDialog, public Ui_TavilaPushpinDlg {
    Q_OBJECT

public:
    TavilaPushpinDlg(QWidget* parent, const QString& picturesFolder);

    QString name() const { return m_nameLineEdit->text(); }
    QString description() const { return m_descriptionLineEdit->text(); }
    QString iconPath() const { return m_iconPathLineEdit->text().simplified(); }

    // The picture offered to the next dialog; empty until one is found or chosen.
    static QString& defaultIconPath();

public slots:
    void browseIconPath();
    void enableOK();

private:
    QString m_picturesFolder;
};

} // namespace tavila
