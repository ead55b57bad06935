#pragma once

// The search panel ("SEARCHDLG"): which categories of the map database to search (a tree of
// categories under their groups), in which countries, inside which search areas drawn on the map,
// and the values of the properties that all chosen categories share (a table). Search runs one
// engine per chosen category and hands the rows to a results tab, under a progress dialog that
// can cancel; a second Search while one runs is ignored. The nearest objects around a map point
// are asked of the map view and named by the information subsystem. The choice of categories and
// countries is kept under "/DBS" of the settings document.

#include "database_search/complex_item_delegate.h"
#include "database_search/dbs_types.h"
#include "magma/find_processor.h"
#include "ui_panel_dbs_dlg.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

using std::string;

class AtlasComposer;
class DbsCore;
class DbsSys;
class QProgressDialog;
class QTreeWidgetItem;
class UserEntityCoreProfile;

class DBS_EXPORT PanelDbs : public QWidget, public Ui_PanelDbsDlg {
    Q_OBJECT

public:
    PanelDbs(DbsCore* dbs, QWidget* parent);
    ~PanelDbs() override;

    void setCategories(const std::vector<std::wstring>& ids);
    void setMaps(AtlasComposer& atlas);
    void addSearchArea(const QString& name, unsigned id);
    void removeSearchArea(unsigned id);
    void findNearest(const Point32bit& place);
    // The sheet ids to search: the chosen countries' sub-sheets, or the countries themselves.
    std::vector<unsigned> selectedMaps() const;
    // The text that names what the property table asks for, as the results tab shows it.
    QString criteriaText() const;
    // True while a search or a nearest-objects run is in progress.
    bool busy() const { return m_busy; }
    // Gives the keyboard focus to the property table with a value cell current, so that what the
    // user types next goes into the first value (the name) as into a search field.
    void focusEntry();

    ComplexItemDelegate* delegate() const { return m_pDelegate; }
    const std::map<std::wstring, unsigned>& poiTypes() const { return m_poiTypes; }

signals:
    void cbkFindNearest(Point32bit place, uint idCategory, uint idxModel, uint howMany, uint howFar,
                        vector<MpvDistance>& found);
    void translateMpv(MpvIdsEx mpvIds, QString& objectName, QString& objectType, QString& objectDescription,
                      int& mapTypeID, int& mapObjectID);

public slots:
    void userObjectTypeAdded(const UserEntityCoreProfile* prof, string userObjectsTypeID);
    void categoriesChanged(QTreeWidgetItem* item, int column);
    void mapsChanged(QTreeWidgetItem* item, int column);
    void areasChanged();
    void search();

private slots:
    void categoriesListViewItemCheckStateChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* groupItem(const QString& group);
    void saveCategorySelection();
    void saveMapSelection();
    void runSearch(QProgressDialog& progress);
    void runNearest(const Point32bit& place, QProgressDialog& progress);
    DbsSys* sys() const;

    ComplexItemDelegate* m_pDelegate = nullptr;
    DbsCore* m_pDbs;
    std::map<std::wstring, unsigned> m_poiTypes;
    bool m_busy = false;
};
