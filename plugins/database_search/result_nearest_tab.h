#pragma once

// The output tab of the map objects found near a point, with their distance from it: one row per
// object (type, name, description, distance, and hidden the distance in metres, the sheet index,
// the object id and the type id), sorted by distance once filled. Like the query results tab it
// shows objects on the map, hands them to routing and copies them; it joins the circuit
// "DATABASE-CIR" as the outside object "DBSSYS-NEARESTTAB".

#include "database_search/dbs_types.h"
#include "database_search/tab_highlights.h"
#include "ui_result_nearest_dlg.h"
#include "widgets/qex_string_list.h"

#include <QWidget>

class DbsSys;

// Sorted by the distance column, rows compare by metres; the hidden columns give no order.
class DBS_EXPORT NearestTreeWidgetItem : public qex::SortableTreeWidgetItem {
public:
    using qex::SortableTreeWidgetItem::SortableTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

class DBS_EXPORT ResultNearestTab : public QWidget, public Ui_ResultNearestDlg {
    Q_OBJECT

public:
    // The hidden columns of a row.
    enum Column { DistanceText = 3, Metres = 4, MapIndex = 5, ObjectId = 6, TypeId = 7 };

    ResultNearestTab(QWidget* parent, DbsSys& dbsSys, const QString& caption);

    void addNearestObject(const QString& type, const QString& name, const QString& description, unsigned distance,
                          unsigned mapIndex, unsigned typeId, unsigned objectId);
    // Writes the distances and sorts by them.
    void finishFill();
    void copyResultsToClipboard();

public slots:
    void unitsSystemChanged();
    void highlightSelectedObjects();
    void getSelectedObjects(QString wireName);

signals:
    void selectedObjects(QString wireName, QStringList objectsNames, vector<uint> objectData);
    void dbsObjectAsSearchAreaEnabled(bool bEnable);
    void closeForRoutingEnabledDBS(bool bEnable);

protected slots:
    void close();
    void activateDefaultAction();
    void showContextMenu(const QPoint& position);

private:
    DbsSys* m_pDbsSys;
    QString m_caption;
    TabHighlights m_highlights;
};
