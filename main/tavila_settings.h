#pragma once

// The settings of the whole system are edited in one settings dialog whose pages come from the
// subsystems and the program. TavilaSettings, registered as "TAVILASETTINGS", builds that dialog
// each time the settings are opened and collects the pages through getSettingsWidgets().
// TavilaSettingsDlg is the program's own page, "Application": start-up and exit switches, units,
// the local time shift, the input dialogs' order and visibility, language, style and toolbar
// icons, all under "/APP" of the settings document.

#include "set/settings_engine_dlg.h"
#include "ui_tavila_settings_dlg.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tavila {

class TavilaApplication;

class TavilaSettings : public QObject {
    Q_OBJECT

public:
    // Runs the settings dialog over the parent with the page of that title first; its result.
    int runSettingsDialog(TavilaApplication& application, QWidget* parent, const QString& initialPage);
    SettingsEngineDlg* dialog() const { return m_pDialog; }

signals:
    void getSettingsWidgets();

public slots:
    void addSettingsWidget(QString settingsPageTitle, QPixmap settingsPixmap, QWidget* pSettingsWidget);

private:
    QPointer<SettingsEngineDlg> m_pDialog;
};

class TavilaSettingsDlg : public QWidget, public Ui_TavilaSettingsDlg {
    Q_OBJECT

public:
    TavilaSettingsDlg(TavilaApplication& application, QWidget* parent);

    // The time shift in minutes as the page shows it: "default" or hours and minutes, where the
    // minutes carry the sign of a shift under an hour (-90 is -1 hr and -30 min).
    static void splitTimeShift(int minutes, int& hours, int& restMinutes);

protected slots:
    void inputDialogsListViewSelectionChanged();
    void moveSelectedItemUp();
    void moveSelectedItemDown();
    void timeOffsetTypeChanged();

public slots:
    void applyChanges();
    void styleSheetChanged(int index);

private:
    void moveSelectedItem(int step);
    void fillLanguages();
    void storeInputDialogs();

    TavilaApplication& m_app;
};

} // namespace tavila
