#pragma once

// The "User Objects" tab of the object browser: one row per user-object profile that has objects
// on the left, the objects of the selected profile on the right, one column per attribute the
// profile shows to the user, edited in place with an editor that fits the attribute's type. An
// edit goes back to the object through the profile's action "set_<attribute>" and is announced.
// The tab learns of created, changed and destroyed objects through slots that the circuit
// "UFO-CIR" wires to the profile owners' signals; it joins that circuit as "UFOSYS-USERTAB".

#include "objectdesk/object_row.h"
#include "objectdesk/ufo_sys.h"
#include "ui_result_user_dlg.h"

#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include <string>
#include <vector>

using std::string;

class QTreeWidgetItem;
class UserEntityCoreProfile;

namespace bss {
class AnApplication;
}
namespace kanagom {
class profile;
class tube;
class usrObject;
} // namespace kanagom

class UFO_EXPORT ResultUser : public QWidget, public Ui_ResultUserDlg {
    Q_OBJECT

public:
    // Objects are read from the store this many at a time.
    static constexpr unsigned kBatch = 1000;

    ResultUser(UfoSys* subsystem, QWidget* parent);
    ~ResultUser() override;

    // The row of an object is filled, or made when row is null; hidden objects get none.
    void fillObjectRow(const kanagom::usrObject& object, QTreeWidgetItem* row);

public slots:
    void userObjectChanged(string profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userObjectsChanged(UserEntityCoreProfile* pProfile);

signals:
    void hideUserObjectsTab();
    void userObjectEdited(string profileName, uint userObjectID, bool bAdded, bool bDeleted);
    void userCategoryCreated(const UserEntityCoreProfile* pProfile, string categoryID);
    void userCategoryRemoved(const UserEntityCoreProfile* pProfile, string categoryID);

protected slots:
    void hideTab();
    void showUserObjects();
    void saveUserObjectDataChanges(QTreeWidgetItem* pItem, int column);
    void showContextMenu(const QPoint& position);

private:
    enum ProfileColumn { Label = 0, Category = 1, ProfileName = 2 };

    // A new row of the object, not yet in the list; null for a hidden object.
    objectdesk::ObjectRow* makeObjectRow(const kanagom::usrObject& object);
    // Fills a new row of a shown object.
    void startObjectRow(const kanagom::usrObject& object, objectdesk::ObjectRow& row);
    void writeObjectRow(const kanagom::usrObject& object, objectdesk::ObjectRow& row);
    QTreeWidgetItem* profileRow(const QString& category, const QString& profileName) const;
    objectdesk::ObjectRow* objectRow(unsigned id) const;
    // Finds or adds the row; a new one is announced as a created category.
    QTreeWidgetItem* ensureProfileRow(const QString& category, const QString& profileName, const QString& label);
    void removeEmptyRows(const std::string& profileName);
    void fitProfileList(bool minimumOnly);
    // The picture of an ".ico" path, as the ".png" of the same name (folder: the atlas's images).
    QPixmap iconFor(const QString& path);
    static QString labelOf(const kanagom::profile* profile);
    // Takes every object row out of the list and frees it.
    void clearObjectRows();
    // Ranks the listed objects by the column the list sorts by.
    void rankObjectRows();

    UfoSys* m_pSubsystem;
    bss::AnApplication* m_pApplication;
    kanagom::tube* m_pTube;
    QHash<QString, kanagom::profile*> m_profiles;
    std::vector<std::string> m_columnAttributes;
    // Whether the user may edit each column's attribute, for the profile of m_editableFor.
    std::vector<bool> m_columnEditable;
    const kanagom::profile* m_editableFor = nullptr;
    QMap<QString, QPixmap> m_iconCache;
    // The block a row's cells are written into before the row takes them.
    objectdesk::ObjectRow::CellWriter m_cellWriter;
    // The column and order the user last sorted the objects by; kept while a fill changes the columns.
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_filling = false;
};
