/*
 * Fills and maintains two lists: the left one has a row per profile, the right one the objects of
 * the selected profile, read from the store through m_pTube. Selecting a profile row runs
 * showUserObjects, which rebuilds m_columnAttributes and the rows. Later changes arrive through
 * userObjectChanged and userObjectsChanged, which touch single rows or refill the list.
 * m_columnAttributes ties the parts together: its order is the column order, and its size is the
 * index of the hidden column that holds the object id. Cell edits travel back through itemChanged
 * to saveUserObjectDataChanges, so code that writes cells of listed rows has to block the list's
 * signals.
 */
#include "objectdesk/result_user.h"
#include "objectdesk/object_row.h"

#include "atlas/atlas_composer.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/transcoder.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_core_profile.h"
#include "widgets/velm_item_delegate.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

namespace {

using Delegate = qex::VelmItemDelegate;

using qex::WaitCursor;

// The filter matches on the "_profile" attribute, the same one the callers read back as the
// category of a row.
kanagom::usrObjectLoose byProfile(const std::string& name)
{
    kanagom::usrObjectLoose filter;
    filter.attr("_profile") = name;
    return filter;
}

// The attribute types that get a column. They match the cases in writeObjectRow and
// saveUserObjectDataChanges, so a type added here needs a case in both, or its cells stay blank
// and its edits are dropped.
bool shownType(kanagom::atTypeTag type)
{
    switch (type) {
    case kanagom::atUint:
    case kanagom::atInt:
    case kanagom::atBool:
    case kanagom::atDouble:
    case kanagom::atEnum:
    case kanagom::atString:
    case kanagom::atWstring:
    case kanagom::atFilePath:
        return true;
    default:
        return false;
    }
}

// Every object the filter matches, read in batches.
template <class Visit> void forEachObject(const kanagom::tube& tube, const kanagom::attrSet& filter, Visit visit)
{
    // The cursor belongs to this function from here on and has to be given back with release after
    // the last fetch.
    kanagom::_posCursor* cursor = tube.search(filter);
    for (;;) {
        const std::vector<kanagom::usrObject> batch = tube.fetch(cursor, ResultUser::kBatch);
        // An empty batch ends the loop, a short one does not: with 1500 matches and batches of at
        // most 1000, the loop still asks once more after the last object.
        if (batch.empty())
            break;
        for (const kanagom::usrObject& object : batch)
            visit(object);
    }
    tube.release(cursor);
}

using objectdesk::ObjectRow;

// An object without a "hidden" attribute counts as shown; the existence test comes first so that
// the attribute is read only where there is one.
bool hiddenObject(const kanagom::usrObject& object)
{
    return object.attrExists("hidden") && object.attrc("hidden").value(false);
}

} // namespace

// Sets up both lists before the signals are connected, so the first sort orders set here do not
// reach the handlers. The right list starts without attribute columns; they come with the first
// selected profile.
ResultUser::ResultUser(UfoSys* subsystem, QWidget* parent)
    : QWidget(parent), m_pSubsystem(subsystem), m_pApplication(&subsystem->app()), m_pTube(subsystem->app().tube())
{
    setupUi(this);
    if (app::Circuit* circuit = m_pApplication->wires().value(QStringLiteral("UFO-CIR")))
        circuit->connectExternalObject(QStringLiteral("UFOSYS-USERTAB"), this);
    else
        g_log.warning(false, L"ResultUser: no circuit UFO-CIR, the tab is not wired");
    // Category and ProfileName are hidden key columns: profileRow finds a row by them, and the
    // other methods read the profile's name from the selected row.
    m_pUserObjectsGroupsTreeWidget->setColumnCount(3);
    m_pUserObjectsGroupsTreeWidget->setHeaderLabels({tr("Type")});
    m_pUserObjectsGroupsTreeWidget->hideColumn(Category);
    m_pUserObjectsGroupsTreeWidget->hideColumn(ProfileName);
    m_pUserObjectsGroupsTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The delegate works with the editor kinds and the EditorDataRole values that writeObjectRow
    // puts into the cells.
    m_pUserObjectsTreeWidget->setItemDelegate(Delegate::velmItemDelegate());
    // Sorted lists read from A to Z; Qt's own first order is the reverse.
    m_pUserObjectsGroupsTreeWidget->sortByColumn(Label, Qt::AscendingOrder);
    m_pUserObjectsTreeWidget->sortByColumn(0, Qt::AscendingOrder);

    // The list tells of a sort by its model: the rows are ranked then, before it compares them.
    connect(m_pUserObjectsTreeWidget->model(), &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint hint) {
                // An empty parents list means that the whole list is being sorted. Other layout
                // changes need no new ranks.
                if (hint == QAbstractItemModel::VerticalSortHint && parents.isEmpty())
                    rankObjectRows();
            });

    // The column and order the user sorts by outlive the columns of a profile, which a fill clears.
    connect(m_pUserObjectsTreeWidget->header(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                // The upper bound also shuts out the hidden id column, whose index equals the size
                // of m_columnAttributes. Changes made by showUserObjects itself are ignored
                // through m_filling.
                if (!m_filling && column >= 0 && static_cast<std::size_t>(column) < m_columnAttributes.size()) {
                    m_sortColumn = column;
                    m_sortOrder = order;
                }
            });

    connect(m_pCloseTabButton, &QPushButton::clicked, this, &ResultUser::hideTab);
    // Refilling hangs on the selection alone, so code that changes the objects of the selected row
    // has to call showUserObjects or fillObjectRow itself.
    connect(m_pUserObjectsGroupsTreeWidget, &QTreeWidget::itemSelectionChanged, this, &ResultUser::showUserObjects);
    connect(m_pUserObjectsTreeWidget, &QTreeWidget::itemChanged, this, &ResultUser::saveUserObjectDataChanges);
    connect(m_pUserObjectsTreeWidget, &QWidget::customContextMenuRequested, this, &ResultUser::showContextMenu);
}

// Qt cuts the connections to this object only in ~QObject, while the child widgets go in ~QWidget
// before that. Without the disconnect the ranking lambda could run on a tab whose own members are
// already gone.
ResultUser::~ResultUser()
{
    // The list is taken down after this part of the tab, and its model still tells of it.
    m_pUserObjectsTreeWidget->model()->disconnect(this);
}

// Runs in the middle of a sort, between the model's announcement and its comparisons, so it must
// not add, remove or move rows.
void ResultUser::rankObjectRows()
{
    const QTreeWidgetItem* root = m_pUserObjectsTreeWidget->invisibleRootItem();
    std::vector<ObjectRow*> rows;
    rows.reserve(static_cast<std::size_t>(root->childCount()));
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* row = root->child(i);
        // The cast below holds only for rows of this kind. One foreign row stops the ranking of
        // the whole list.
        if (row->type() != ObjectRow::Kind)
            return;
        rows.push_back(static_cast<ObjectRow*>(row));
    }
    ObjectRow::rankRows(rows, m_pUserObjectsTreeWidget->sortColumn());
}

// takeChildren passes the rows to this method, which therefore has to delete them. Callers that
// also drop the columns clear m_columnAttributes themselves.
void ResultUser::clearObjectRows()
{
    // Sorted rows stand in another order than they were made: freed in the order of their memory,
    // a large list goes sooner and leaves the heap whole for the next one.
    QList<QTreeWidgetItem*> rows = m_pUserObjectsTreeWidget->invisibleRootItem()->takeChildren();
    // std::less gives a total order even for pointers to separate allocations, which the plain <
    // operator does not promise.
    std::sort(rows.begin(), rows.end(), std::less<>());
    for (QTreeWidgetItem* row : rows)
        delete row;
    m_pUserObjectsTreeWidget->clear();
}

void ResultUser::hideTab()
{
    emit hideUserObjectsTab();
}

QString ResultUser::labelOf(const kanagom::profile* profile)
{
    return profile == nullptr || profile->userName().empty() ? QStringLiteral("N/A")
                                                             : QString::fromStdWString(profile->userName());
}

// Both hidden keys have to match. The visible label is not compared, since it is only the
// profile's user name or "N/A" and need not be unique.
QTreeWidgetItem* ResultUser::profileRow(const QString& category, const QString& profileName) const
{
    for (int i = 0; i < m_pUserObjectsGroupsTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pUserObjectsGroupsTreeWidget->topLevelItem(i);
        if (row->text(Category) == category && row->text(ProfileName) == profileName)
            return row;
    }
    return nullptr;
}

// Looks for the id as text in the hidden last column: with three attribute columns that is column
// 3. The result is null when the object is not in the list, for example because another profile is
// selected.
ObjectRow* ResultUser::objectRow(unsigned id) const
{
    const int column = static_cast<int>(m_columnAttributes.size());
    const QString text = QString::number(id);
    for (int i = 0; i < m_pUserObjectsTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pUserObjectsTreeWidget->topLevelItem(i);
        if (row->type() == ObjectRow::Kind && static_cast<ObjectRow*>(row)->cellIs(column, text))
            return static_cast<ObjectRow*>(row);
    }
    return nullptr;
}

// The width is the label column plus the scroll bar, if it is visible, plus 3 pixels: a label of
// 120 with a bar of 16 gives 139. With minimumOnly the list may still grow; otherwise its width is
// fixed.
void ResultUser::fitProfileList(bool minimumOnly)
{
    QTreeWidget& list = *m_pUserObjectsGroupsTreeWidget;
    const QScrollBar* bar = list.verticalScrollBar();
    const int width = list.columnWidth(Label) + (bar->isVisible() ? bar->width() : 0) + 3;
    if (minimumOnly) {
        list.setMinimumWidth(width);
        return;
    }
    list.setFixedWidth(width);
    list.resizeColumnToContents(Label);
}

// The profile should be in m_profiles before the call, because the signal takes its pointer from
// there. The signal carries null when the name is unknown or the stored profile is not a
// UserEntityCoreProfile.
QTreeWidgetItem* ResultUser::ensureProfileRow(const QString& category, const QString& profileName,
                                              const QString& label)
{
    if (QTreeWidgetItem* row = profileRow(category, profileName))
        return row;
    auto* row = new QTreeWidgetItem(QStringList{label, category, profileName});
    m_pUserObjectsGroupsTreeWidget->addTopLevelItem(row);
    fitProfileList(true);
    emit userCategoryCreated(dynamic_cast<const UserEntityCoreProfile*>(m_profiles.value(profileName)),
                             category.toStdString());
    return row;
}

// Handles a change to a profile's objects as a whole: it reads them again, makes sure that their
// rows exist, refills the right list if such a row is selected, and at last drops the rows of a
// profile that has no objects left.
void ResultUser::userObjectsChanged(UserEntityCoreProfile* pProfile)
{
    if (pProfile == nullptr)
        return;
    const std::string name = pProfile->name();
    const QString profileName = QString::fromStdString(name);
    // The profile has to be known before ensureProfileRow announces a row and before
    // showUserObjects looks it up by name.
    if (!m_profiles.contains(profileName))
        m_profiles.insert(profileName, pProfile);
    QStringList categories;
    forEachObject(*m_pTube, byProfile(name), [&](const kanagom::usrObject& object) {
        const QString category = QString::fromStdString(object.attrc("_profile").value(""));
        if (!categories.contains(category))
            categories.append(category);
    });
    for (const QString& category : categories) {
        QTreeWidgetItem* row = ensureProfileRow(category, profileName, labelOf(pProfile));
        if (row->isSelected())
            showUserObjects();
    }
    removeEmptyRows(name);
    fitProfileList(false);
}

// One query decides for the whole profile: while any object of it is left, no row is removed and
// the profile stays in m_profiles.
void ResultUser::removeEmptyRows(const std::string& profileName)
{
    const QString name = QString::fromStdString(profileName);
    const bool anyLeft = !m_pTube->fetch(byProfile(profileName)).empty();
    // Rows are collected first and deleted afterwards, because deleting one inside the loop would
    // shift the indexes of those behind it.
    std::vector<QTreeWidgetItem*> empty;
    for (int i = 0; i < m_pUserObjectsGroupsTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pUserObjectsGroupsTreeWidget->topLevelItem(i);
        if (row->text(ProfileName) == name && !anyLeft)
            empty.push_back(row);
    }
    for (QTreeWidgetItem* row : empty) {
        // Sent while the row still exists and the profile is still in m_profiles, since both are
        // read for the arguments.
        emit userCategoryRemoved(dynamic_cast<const UserEntityCoreProfile*>(m_profiles.value(name)),
                                 row->text(Category).toStdString());
        if (row->isSelected()) {
            // The right list shows the objects of this row, so its rows, columns and both
            // per-column vectors are emptied together; they must keep the same length.
            clearObjectRows();
            m_pUserObjectsTreeWidget->setColumnCount(0);
            m_columnAttributes.clear();
            m_columnEditable.clear();
        }
        delete row;
    }
    if (!anyLeft)
        m_profiles.remove(name);
}

// The two flags together name the event: deleted alone means the object is gone, added alone means
// it is new, and both mean it changed and its row is written again. saveUserObjectDataChanges
// announces an edit with both set.
void ResultUser::userObjectChanged(string profileName, uint userObjectID, bool bAdded, bool bDeleted)
{
    emit userObjectEdited(profileName, userObjectID, bAdded, bDeleted);
    if (bDeleted && !bAdded) {
        // When the object is not listed, objectRow returns null and the delete does nothing.
        delete objectRow(userObjectID);
        removeEmptyRows(profileName);
        return;
    }
    kanagom::usrObjectLoose filter;
    filter.attr("_id") = static_cast<unsigned>(userObjectID);
    const std::vector<kanagom::usrObject> found = m_pTube->fetch(filter);
    // The object may no longer be in the store when the message arrives, and without a profile
    // there is no label or column to show.
    if (found.empty() || found.front().prof() == nullptr)
        return;
    const kanagom::usrObject& object = found.front();
    const QString name = QString::fromStdString(profileName);
    if (bAdded && !m_profiles.contains(name))
        m_profiles.insert(name, object.prof());
    QTreeWidgetItem* row = ensureProfileRow(QString::fromStdString(object.attrc("_profile").value("")), name,
                                            labelOf(object.prof()));
    // Objects of a profile that is not selected need no row now; showUserObjects reads them when
    // the profile is chosen.
    if (!row->isSelected())
        return;
    // A changed object is looked up and refilled. If it has no row yet, the null from objectRow
    // makes fillObjectRow add one, just as for a new object.
    if (bAdded)
        fillObjectRow(object, bDeleted ? objectRow(userObjectID) : nullptr);
    fitProfileList(false);
}

// Rebuilds the right list from nothing: old rows and columns go first, then the columns are taken
// from the profile, then the rows are read batch by batch and added together. An early return
// leaves the list empty and without columns.
void ResultUser::showUserObjects()
{
    const WaitCursor wait;
    // Stays true until the method returns, on the early returns too, so that column and indicator
    // changes made here do not overwrite the sort the user chose.
    const QScopedValueRollback filling(m_filling, true);
    QTreeWidget& list = *m_pUserObjectsTreeWidget;
    clearObjectRows();
    list.setColumnCount(0);
    m_columnAttributes.clear();
    m_columnEditable.clear();
    const QList<QTreeWidgetItem*> selected = m_pUserObjectsGroupsTreeWidget->selectedItems();
    if (selected.isEmpty())
        return;
    const QString profileName = selected.first()->text(ProfileName);
    const kanagom::profile* profile = m_profiles.value(profileName, nullptr);
    if (profile == nullptr)
        return;
    kanagom::_posCursor* cursor = m_pTube->search(byProfile(profileName.toStdString()));
    // The first batch is read before any column is made, so a profile without objects leaves no
    // header behind.
    std::vector<kanagom::usrObject> batch = m_pTube->fetch(cursor, kBatch);
    if (batch.empty()) {
        m_pTube->release(cursor);
        return;
    }
    // Painting stays off until the rows, the sort and the widths are done; it has to be turned on
    // again at the end.
    list.setUpdatesEnabled(false);
    QStringList headers;
    for (int i = 0; i < profile->numOfAttrs(); ++i) {
        // headers and m_columnAttributes grow in step, so index c means the same attribute in
        // both, whatever its index in the profile is.
        if (profile->attrIsUserVisible(i) && shownType(profile->attrType(i))) {
            headers.append(QString::fromStdWString(profile->attrUserName(i)));
            m_columnAttributes.push_back(profile->attrName(i));
        }
    }
    // The extra column after the attributes holds the object's id. It is hidden below, but
    // objectRow, saving and the context menu read it.
    list.setColumnCount(static_cast<int>(headers.size()) + 1);
    list.setHeaderLabels(headers);
    list.hideColumn(static_cast<int>(headers.size()));
    // Rows are made apart from the list and handed over at once, sorted once, and the columns
    // fitted once: row by row, a large profile would sort and measure the whole list each time.
    const bool sorting = list.isSortingEnabled();
    list.setSortingEnabled(false);
    // In ResizeToContents mode the header would measure the columns again as the contents change.
    // Interactive mode puts that off to the single resizeSections call below.
    list.header()->setSectionResizeMode(QHeaderView::Interactive);
    QList<QTreeWidgetItem*> rows;
    while (!batch.empty()) {
        // The rows of a batch are made before their cells are written: each row then lies beside
        // the part Qt makes with it, apart from the cells' texts and values, and a sort, which
        // reaches both for every row, reads far less memory.
        std::vector<const kanagom::usrObject*> shown;
        for (const kanagom::usrObject& object : batch) {
            // The pointers lead into batch, so they have to be used up before the next fetch
            // replaces it.
            if (!hiddenObject(object))
                shown.push_back(&object);
        }
        // Index of this batch's first row in the full list. After a first batch with 990 shown
        // objects, shown[0] of the second belongs to rows[990].
        const qsizetype first = rows.size();
        rows.reserve(first + static_cast<qsizetype>(shown.size()));
        for (std::size_t i = 0; i < shown.size(); ++i)
            rows.append(new ObjectRow());
        for (std::size_t i = 0; i < shown.size(); ++i)
            startObjectRow(*shown[i], *static_cast<ObjectRow*>(rows[first + static_cast<qsizetype>(i)]));
        batch = m_pTube->fetch(cursor, kBatch);
    }
    {
        const QSignalBlocker blocker(&list);
        list.addTopLevelItems(rows);
    }
    // Sorted as the header shows: by the user's last column and order where the profile has that
    // column, else by the first from A to Z (the list ranks the rows before it sorts them).
    const bool kept = static_cast<std::size_t>(m_sortColumn) < m_columnAttributes.size();
    // If the user last sorted by column 5 and this profile has three, 5 < 3 fails and column 0 in
    // ascending order is used. m_sortColumn stays 5 for the next profile that has such a column.
    list.header()->setSortIndicator(kept ? m_sortColumn : 0, kept ? m_sortOrder : Qt::AscendingOrder);
    // Turning sorting on makes Qt sort at once by the header's indicator, so the indicator has to
    // be set before.
    list.setSortingEnabled(sorting);
    list.header()->resizeSections(QHeaderView::ResizeToContents);
    list.setUpdatesEnabled(true);
    m_pTube->release(cursor);
}

// A path with a folder keeps it: "/art/tank.ico" leads to "/art/tank.png". A bare "tank.ico" is
// looked up in the atlas's images folder.
QPixmap ResultUser::iconFor(const QString& path)
{
    // The suffix of the file name is "ico" exactly when the path ends so: most paths are not, and
    // are answered without taking the path apart.
    if (!path.endsWith(QLatin1String(".ico")))
        return {};
    QFileInfo file(path);
    QString folder = file.path();
    if (!path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')))
        folder = QString::fromStdWString(m_pApplication->atlasComposer() != nullptr
                                             ? m_pApplication->atlasComposer()->item(L"images")
                                             : std::wstring());
    const QString png = QDir(folder).filePath(file.completeBaseName() + QStringLiteral(".png"));
    auto cached = m_iconCache.find(png);
    // A picture that fails to load is cached as a null pixmap as well, so a missing file is tried
    // once and not again for each row.
    if (cached == m_iconCache.end())
        cached = m_iconCache.insert(png, QPixmap(png));
    return cached.value();
}

// The caller owns the returned row until it hands it to the list.
ObjectRow* ResultUser::makeObjectRow(const kanagom::usrObject& object)
{
    if (hiddenObject(object))
        return nullptr;
    auto* row = new ObjectRow();
    startObjectRow(object, *row);
    return row;
}

void ResultUser::startObjectRow(const kanagom::usrObject& object, ObjectRow& row)
{
    // These flags hold for the whole row. Which cells have an editor is settled per column by the
    // kind that writeObjectRow stores.
    row.setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    writeObjectRow(object, row);
}

void ResultUser::fillObjectRow(const kanagom::usrObject& object, QTreeWidgetItem* row)
{
    // Without the block, writing an icon or editor data into a listed row would raise itemChanged,
    // and saveUserObjectDataChanges would send the store's own values back as if the user had
    // typed them.
    const QSignalBlocker blocker(m_pUserObjectsTreeWidget);
    if (row == nullptr) {
        if (ObjectRow* made = makeObjectRow(object))
            m_pUserObjectsTreeWidget->addTopLevelItem(made);
        return;
    }
    // The list holds rows of objects alone (see makeObjectRow).
    if (row->type() != ObjectRow::Kind) {
        g_log.warning(false, L"ResultUser: a row of the object list is not an object's row");
        return;
    }
    if (!hiddenObject(object))
        writeObjectRow(object, *static_cast<ObjectRow*>(row));
}

// Serves new rows and rows already filled, so besides writing values it has to clear icons and
// editor data left from an earlier state of the object.
void ResultUser::writeObjectRow(const kanagom::usrObject& object, ObjectRow& row)
{
    const kanagom::profile* profile = object.prof();
    // The answers are kept between rows of one profile. showUserObjects empties m_columnEditable
    // along with the columns, so the sizes differ and the first row of a new set of columns
    // computes them again.
    if (profile != m_editableFor || m_columnEditable.size() != m_columnAttributes.size()) {
        m_editableFor = profile;
        m_columnEditable.clear();
        for (const std::string& name : m_columnAttributes) {
            const int index = profile != nullptr ? profile->attrIdx(name.c_str()) : -1;
            // An attribute the profile does not know, with index -1, counts as editable.
            m_columnEditable.push_back(index < 0 || profile->attrIsUserEditable(index));
        }
    }
    // The cells' texts and kinds go into the row at once, the id in the hidden last column; the
    // icons and the editors' data, which few cells have, after them.
    ObjectRow::CellWriter& cells = m_cellWriter;
    cells.start(static_cast<int>(m_columnAttributes.size()) + 1);
    struct Extra {
        int column;
        QVariant data;
        std::optional<QString> iconPath;
    };
    std::vector<Extra> extras;
    // Enough for the digits and sign of the integers passed in. The view that number returns
    // points into this buffer and holds only until the next call.
    char digits[24];
    const auto number = [&](auto value) {
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        return std::string_view(digits, static_cast<std::size_t>(end - digits));
    };
    const std::map<std::string, int>& names = object.getNames();
    for (std::size_t c = 0; c < m_columnAttributes.size(); ++c) {
        const int column = static_cast<int>(c);
        const auto found = names.find(m_columnAttributes[c]);
        if (found == names.end()) {
            // Each column takes exactly one add or skip. Leaving one out would shift the later
            // cells and put the id into the wrong column.
            cells.skip();
            continue;
        }
        const kanagom::attribute& value = object.attrc(found->second);
        // A column the user may not edit still shows its text, only with the kind NoEditor.
        const auto editor = [&](unsigned kind) { return m_columnEditable[c] ? kind : unsigned(Delegate::NoEditor); };
        switch (value.type()) {
        case kanagom::atUint:
            cells.addLatin1(editor(Delegate::UnsignedEditor), number(value.value(0u)));
            break;
        case kanagom::atInt:
            cells.addLatin1(editor(Delegate::SignedEditor), number(value.value(0)));
            break;
        case kanagom::atBool:
            cells.add(editor(Delegate::YesNoEditor), value.value(false) ? tr("yes") : tr("no"));
            // The state is also kept as 1 or 0, because the visible text is translated; saving
            // reads this number and not the text.
            extras.push_back({column, value.value(false) ? 1 : 0, std::nullopt});
            break;
        case kanagom::atDouble:
            cells.add(editor(Delegate::RealEditor), QString::number(value.value(0.0), 'g', 6));
            break;
        case kanagom::atEnum: {
            cells.add(editor(Delegate::ChoiceEditor), QString::fromStdString(value.value("")));
            QStringList allowed;
            for (const std::string& choice : value.allowedValues())
                allowed.append(QString::fromStdString(choice));
            extras.push_back({column, allowed, std::nullopt});
            break;
        }
        case kanagom::atString:
            cells.add(editor(Delegate::TextEditor), QString::fromStdString(value.value("")));
            break;
        case kanagom::atWstring:
            cells.add(editor(Delegate::TextEditor), std::wstring_view(value.value(L"")));
            break;
        case kanagom::atFilePath: {
            const std::wstring& path = value.value(L"");
            cells.add(editor(Delegate::FileEditor), std::wstring_view(path));
            // Most paths have no icon (only an ".ico" one has).
            if (path.size() >= 4 && path.compare(path.size() - 4, 4, L".ico") == 0)
                extras.push_back({column, QVariant(), QString::fromStdWString(path)});
            else if (!row.icon(column).isNull())
                extras.push_back({column, QVariant(), QString()});
            break;
        }
        default:
            cells.add(editor(Delegate::NoEditor), QStringView());
            break;
        }
    }
    cells.addLatin1(Delegate::NoEditor, number(object.attrc("_id").value(0u)));
    row.setCells(cells);
    std::size_t next = 0;
    for (std::size_t c = 0; c < m_columnAttributes.size(); ++c) {
        const int column = static_cast<int>(c);
        // extras is in column order with at most one entry per column, so one index walks along
        // it: with entries for columns 1 and 4, next moves at c = 1 and c = 4, and the other
        // columns get null.
        const Extra* extra = next < extras.size() && extras[next].column == column ? &extras[next++] : nullptr;
        // A cell that never held an icon or an editor's data is left without.
        if (extra != nullptr && extra->iconPath) {
            if (const QPixmap icon = iconFor(*extra->iconPath); !icon.isNull() || !row.icon(column).isNull())
                row.setIcon(column, icon);
        }
        const QVariant data = extra != nullptr ? extra->data : QVariant();
        // Invalid data is written only over data the cell already has, which clears it.
        if (data.isValid() || row.data(column, Delegate::EditorDataRole).isValid())
            row.setData(column, Delegate::EditorDataRole, data);
    }
}

// Turns the edited cell back into a typed attribute and runs the profile's action on the object.
// The type comes from the profile, not from the cell, and the column check keeps the hidden id
// column out.
void ResultUser::saveUserObjectDataChanges(QTreeWidgetItem* pItem, int column)
{
    const QList<QTreeWidgetItem*> selected = m_pUserObjectsGroupsTreeWidget->selectedItems();
    if (pItem == nullptr || selected.isEmpty() || column < 0 ||
        column >= static_cast<int>(m_columnAttributes.size()))
        return;
    const kanagom::profile* profile = m_profiles.value(selected.first()->text(ProfileName), nullptr);
    if (profile == nullptr)
        return;
    const unsigned id = pItem->text(static_cast<int>(m_columnAttributes.size())).toUInt();
    const std::string& name = m_columnAttributes[static_cast<std::size_t>(column)];
    const int index = profile->attrIdx(name.c_str());
    if (index < 0)
        return;
    kanagom::usrObjectLoose params;
    // A reference into params: the assignments in the switch fill the argument under the
    // attribute's own name.
    kanagom::attribute& value = params.attr(name.c_str());
    const QString text = pItem->text(column);
    switch (profile->attrType(index)) {
    case kanagom::atUint:
        value = text.toUInt();
        break;
    case kanagom::atInt:
        value = text.toInt();
        break;
    case kanagom::atBool:
        value = pItem->data(column, Delegate::EditorDataRole).toInt() != 0;
        break;
    case kanagom::atDouble:
        value = text.toDouble();
        break;
    case kanagom::atEnum:
    case kanagom::atString:
        value = velm::Transcoder::codepage(text.toStdWString());
        break;
    case kanagom::atWstring:
        value = text.toStdWString();
        break;
    case kanagom::atFilePath:
        value = kanagom::attribute(text.toStdWString().c_str(), kanagom::atFilePath);
        break;
    default:
        // Leaves before anything is applied or announced, so a type without a case changes
        // nothing.
        return;
    }
    // As UserEntityCoreProfile::apply does: the action runs on the object of that "_id" through the store.
    kanagom::usrObjectLoose object;
    object.attr("_id") = id;
    // For an attribute named "speed" the action is "set_speed", with the new value passed as the
    // parameter "speed".
    m_pTube->apply(object, ("set_" + name).c_str(), &params);
    emit userObjectEdited(profile->name(), id, true, true);
}

// Builds the menu for the selected objects, whose ids are read from the hidden last column.
// Exceptions are reported here, since they must not pass through Qt's event handling.
void ResultUser::showContextMenu(const QPoint& position)
{
    try {
        // The row under the pointer is selected first, so that its object is among those the menu
        // acts on.
        if (QTreeWidgetItem* row = m_pUserObjectsTreeWidget->itemAt(position))
            row->setSelected(true);
        std::vector<unsigned> ids;
        const int idColumn = static_cast<int>(m_columnAttributes.size());
        for (const QTreeWidgetItem* row : m_pUserObjectsTreeWidget->selectedItems())
            ids.push_back(row->text(idColumn).toUInt());
        QMenu menu(this);
        m_pApplication->userObjectsActions()->populateActionList(QString(), &menu, ids);
        menu.exec(m_pUserObjectsTreeWidget->viewport()->mapToGlobal(position));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}
