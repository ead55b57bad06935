#pragma once

// The two small dialogs of the program: the start-mode choice after a crash or on request, and
// the about box.

#include "ui_tavila_about_dlg.h"
#include "ui_tavila_start_mode_dlg.h"

#include <QDialog>
#include <QString>

namespace tavila {

// Asks whether the program runs with the last saved settings or the default ones; Cancel ends
// the start-up.
class TavilaStartModeDlg : public QDialog, public Ui_TavilaStartModeDlg {
    Q_OBJECT

public:
    TavilaStartModeDlg();

    bool m_bDefaultSettings = true;

protected slots:
    void acceptWithLastSettings();
    void acceptWithDefaultSettings();
};

// The version, the build, the Qt of the run, the copyright, the licences of the libraries the
// program ships, and the attribution of the map data.
class TavilaAboutDlg : public QDialog, public Ui_TavilaAboutDlg {
    Q_OBJECT

public:
    TavilaAboutDlg(QWidget* parent, const QString& version);

    static QString creditsText();
};

} // namespace tavila
