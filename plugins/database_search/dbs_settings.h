#pragma once

// The "Search" page of the settings dialog: the most result tabs open at once, the most rows per
// category, the most nearest objects per category, and the map view's largest distance from a
// street when searching along a route. Applying the dialog writes them to the settings document;
// the search subsystem reads them back when told that the document changed.

#include "database_search/dbs_types.h"
#include "ui_dbs_settings_dlg.h"

#include <QWidget>

class DbsSys;

class DBS_EXPORT DbsSettings : public QWidget, public Ui_DbsSettingsDlg {
    Q_OBJECT

public:
    DbsSettings(DbsSys& dbsSys, QWidget* parent);

    // The values the page starts with; the distance in metres.
    void show(int maxResultTabs, unsigned maxSearchResults, unsigned nearestObjectsCount, double maxDistance);

public slots:
    void applyChanges();

private:
    DbsSys& m_dbsSys;
};
