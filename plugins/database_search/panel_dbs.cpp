/*
 * Drives the search panel: the trees, the area list and the property table are read as they stand
 * when a run starts, and the rows found go to a results tab. Filling the category tree rebuilds
 * the property table from the input columns that the ticked leaves share, so the table follows the
 * ticks. search() and findNearest() share one busy flag and hand events on while they work, which
 * is why the run loops keep checking that the panel and the tab still exist. Ticks are written to
 * the settings document before a tree is refilled and when the panel goes, and are read back on
 * the refill.
 */
#include "database_search/panel_dbs.h"

#include "atlas/atlas_composer.h"
#include "beacon/r_operator.h"
#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/profiler.h"
#include "database_search/dbs_sys.h"
#include "database_search/result_nearest_tab.h"
#include "database_search/result_query_tab.h"
#include "magma/find_processor.h"
#include "profiles/user_entity_core_profile.h"
#include "tie_deps/convert.h"
#include "tie_deps/dbs_config.h"
#include "widgets/qex_string_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <set>

namespace {

// What the panel offers no search of: postcodes and areas have panels or uses of their own.
const wchar_t* const kHiddenCategories[] = {L"db_postcode", L"db_postcode_detailed", L"border_area", L"pcd_area"};

// Columns of a category item, and of a country item.
enum CategoryColumn { ColumnName = 0, ColumnId = 1, ColumnResultsGroup = 2 };
// The sheet name is what the settings store and what the atlas is asked by; the sheet index is
// what a search gets when the country has no sub-sheets.
enum MapColumn { ColumnCaption = 0, ColumnSheetName = 1, ColumnSheetIndex = 2 };
// Columns of the property table.
enum PropertyColumn { ColumnProperty = 0, ColumnValue = 1, ColumnPropertyId = 2 };

// The nearest objects: the models of the points of interest, how far.
constexpr unsigned kNearestModels = 63;
constexpr unsigned kNearestDistance = 10000;
// Unnamed points of interest are asked for too but not listed: more are asked for, so that the
// named ones still fill the count.
constexpr unsigned kNearestAskedPerListed = 8;

// Whether the information bubble named the object: it answers "(N/A)" for what has no name and
// leaves the ids at -1 for what has no database row.
bool named(const QString& name, int objectId)
{
    // The placeholder is translated through the same context before the comparison, so the test
    // also holds for a translated answer. A name of blanks with id 5 fails, and so does a proper
    // name with id -1.
    return objectId >= 0 && !name.trimmed().isEmpty() && name != QCoreApplication::translate("tos::TosSys", "(N/A)");
}

// The last value typed for each property, kept across table rebuilds and panels for the run.
QMap<QString, QString>& typedValues()
{
    // Keyed by the column id and not by the caption, so a value finds its row again when another
    // category brings a different caption for the same column.
    static QMap<QString, QString> values;
    return values;
}

QString wide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

QStringList savedList(beacon::Doc* doc, const wchar_t* path)
{
    // Without a settings document there are no saved choices, and the callers fall back to their
    // defaults. Empty parts are dropped: "a,1;;b,0" gives two entries.
    if (doc == nullptr)
        return {};
    const beacon::ROperator settings(doc, nullptr);
    return wide(settings.read(path, std::nothrow)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void writeSetting(beacon::Doc* doc, const wchar_t* path, const QString& value)
{
    // Without a document the choice is not kept. Saving also runs in the panel's destructor, hence
    // the request for no exceptions below.
    if (doc == nullptr)
        return;
    beacon::RWBOperator settings(doc, nullptr);
    settings.write(path, value.toStdWString(), std::nothrow);
}

QList<QTreeWidgetItem*> preOrder(QTreeWidget* tree)
{
    // Parents come before their children, so the root is at index 0. runSearch() uses the length
    // of this list as the progress range and the index as the progress position.
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it)
        items.append(*it);
    return items;
}

void setTitle(QToolBox& box, int page, const QString& title, bool selection)
{
    // The text is built anew from the plain title on each call, so the suffix cannot pile up when
    // the state changes repeatedly.
    if (selection) {
        box.setItemText(page, title + QStringLiteral(" (") + PanelDbs::tr("selection") + QStringLiteral(")"));
        box.setItemIcon(page, QIcon(QStringLiteral(":/pics/activeselection.png")));
    } else {
        box.setItemText(page, title);
        box.setItemIcon(page, QIcon());
    }
}

// A run's progress dialog over the main window.
void prepare(QProgressDialog& progress, int maximum, const QString& title)
{
    progress.setRange(0, maximum);
    progress.setWindowIcon(QApplication::windowIcon());
    progress.setValue(0);
    progress.setWindowTitle(title);
    progress.show();
    // Lets the dialog paint and take clicks before the first step of the run holds up the event
    // loop.
    QCoreApplication::processEvents();
}

// Marks the panel busy for the length of a run.
class BusyGuard {
public:
    BusyGuard(bool& busy, QPushButton* button) : m_busy(busy), m_button(button)
    {
        m_busy = true;
        // The earlier state is put back at the end rather than a plain "enabled", so a button that
        // was already off stays off.
        m_wasEnabled = m_button->isEnabled();
        m_button->setEnabled(false);
    }
    ~BusyGuard()
    {
        m_busy = false;
        if (m_button)
            m_button->setEnabled(m_wasEnabled);
    }
    // A copy would clear the busy flag when it is destroyed, while the run it stands for is still
    // going.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_busy;
    QPointer<QPushButton> m_button;
    bool m_wasEnabled = true;
};

} // namespace

bool GuiInterruptCbk::interrupted()
{
    // Events are handed on first, for otherwise a click on Cancel could not reach the dialog
    // during a long fetch and the answer below would not change. Without a dialog the answer is
    // no.
    QCoreApplication::processEvents();
    return m_pProgress != nullptr && m_pProgress->wasCanceled();
}

// ---------------------------------------------------------------------------------------------
// The panel

PanelDbs::PanelDbs(DbsCore* dbs, QWidget* parent) : QWidget(parent), m_pDbs(dbs)
{
    setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DbsDlg"));

    // The names go to the delegate for the combo box; m_poiTypes leads from a chosen name back to
    // its id when a search is set up. If two subtypes carry the same name, the id that comes later
    // is the one kept. With no detail table both stay empty.
    qex::QExStringList typeNames;
    if (tie_deps::DbsConfig* config = m_pDbs->app().dbsConfig()) {
        std::wstring column;
        const std::string detail = config->detailTableConnected("poi", column, L"D");
        if (!detail.empty()) {
            for (const auto& [id, name] : m_pDbs->getSubTypes(detail)) {
                m_poiTypes[name] = id;
                typeNames.append(wide(name));
            }
        }
    }
    typeNames.sortByLocale();
    m_pDelegate = new ComplexItemDelegate(this, this, typeNames);

    // A missing circuit is not fatal: the panel is still built, and a log line tells that its
    // signals were not connected.
    if (app::Circuit* circuit = m_pDbs->app().wires().value(QStringLiteral("DATABASE-CIR")))
        circuit->connectExternalObject(QStringLiteral("DBSSYS-INPUTTAB"), this);
    else
        g_log.warning(false, L"PanelDbs: no circuit DATABASE-CIR, the panel is not wired");

    // Made without a parent, and QPushButton::setMenu() does not take ownership, so the destructor
    // deletes the menu.
    auto* pickMenu = new QMenu();
    m_pDbs->app().populateActionList(QStringLiteral("DBSCTXPICK"), pickMenu);
    m_pickPushButton->setMenu(pickMenu);

    m_pSearchTableWidget->setColumnCount(3);
    m_pSearchTableWidget->setColumn(ColumnProperty, tr("Property"), 3);
    m_pSearchTableWidget->setColumn(ColumnValue, tr("Enter search text here"), 5);
    // This column holds the column id behind each row. Typed values are remembered by it and
    // runSearch() matches it against the columns of a category; the caption in the first column is
    // for the reader.
    m_pSearchTableWidget->setColumn(ColumnPropertyId, QStringLiteral("name"), 0);
    m_mapsTreeWidget->setColumnCount(1);
    m_mapsTreeWidget->header()->hide();
    m_pSearchTableWidget->setItemDelegate(m_pDelegate);

    // itemChanged of the category tree runs two slots, one for the property table and one for the
    // page title. Ticking a group changes its children too, so one click can bring several of
    // these signals.
    connect(m_categoriesTreeWidget, &QTreeWidget::itemChanged, this, &PanelDbs::categoriesListViewItemCheckStateChanged);
    connect(m_searchPushButton, &QPushButton::clicked, this, &PanelDbs::search);
    connect(m_categoriesTreeWidget, &QTreeWidget::itemChanged, this, &PanelDbs::categoriesChanged);
    connect(m_mapsTreeWidget, &QTreeWidget::itemChanged, this, &PanelDbs::mapsChanged);
    connect(m_areasAndRoutesListWidget, &QListWidget::itemChanged, this, &PanelDbs::areasChanged);
}

PanelDbs::~PanelDbs()
{
    // The ticks are read from the items, so this has to happen while the form still exists. The
    // core must still be alive as well, since it supplies the settings document.
    saveCategorySelection();
    saveMapSelection();
    // The tree's signals must not reach a half-destroyed panel while Qt clears the form.
    m_categoriesTreeWidget->disconnect(this);
    m_mapsTreeWidget->disconnect(this);
    m_areasAndRoutesListWidget->disconnect(this);
    // The delegate, a child of the panel made after the table, goes after the table that uses it.
    delete m_pickPushButton->menu();
    m_poiTypes.clear();
}

DbsSys* PanelDbs::sys() const
{
    // Null when the core is not a DbsSys. The runs test for that: the nearest search then takes
    // the default count, and no results tab is made.
    return qobject_cast<DbsSys*>(m_pDbs);
}

void PanelDbs::setCategories(const std::vector<std::wstring>& ids)
{
    // The user's present ticks live in the items alone and would go with clear(). They are saved
    // first and come back through the saved list read below.
    if (m_categoriesTreeWidget->topLevelItemCount() > 0)
        saveCategorySelection();
    // Without the blocker the new items and their check states would rebuild the property table
    // over and over. It holds to the end of the method, so the two slots are called directly
    // there, once each.
    const QSignalBlocker blocker(m_categoriesTreeWidget);
    m_categoriesTreeWidget->clear();
    const QStringList saved = savedList(m_pDbs->sfsDoc(), L"/DBS/search_categories");

    auto* root = new QTreeWidgetItem(m_categoriesTreeWidget, QStringList{tr("Select all categories")});
    // With the auto-tristate flag the root takes its state from its children: it reads as checked
    // when all of them are ticked and as partial for a mixture. The page title and runSearch()
    // rely on this.
    root->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
    root->setCheckState(0, Qt::Checked);

    const AtlasComposer& atlas = m_pDbs->atlasComposer();
    for (const std::wstring& id : ids) {
        if (std::find(std::begin(kHiddenCategories), std::end(kHiddenCategories), id) != std::end(kHiddenCategories))
            continue;
        // A category named after a sheet is offered only while that sheet is opened.
        const std::string narrow = QString::fromStdWString(id).toStdString();
        // The index 0xFFFF marks an id that names no sheet. Such a category passes here without
        // regard to what the atlas has opened.
        if (velm::atlasID2Index(narrow.c_str()) != 0xFFFF && atlas.sheetSafe(id).openState != AtlasComposer::SheetOpen)
            continue;
        // A category without a name is left out of the tree and so cannot be searched, but
        // saveCategorySelection() still carries its saved state along.
        const std::wstring name = m_pDbs->categoryName(id);
        if (name.empty())
            continue;
        const QString group = wide(m_pDbs->categoryGroup(id));
        QTreeWidgetItem* parent = group.isEmpty() ? root : groupItem(group);
        // The second and third texts are storage: runSearch() reads the id and the results group
        // back from the item. A category without a group hangs directly under the root.
        auto* leaf = new QTreeWidgetItem(parent, QStringList{wide(name), wide(id), wide(m_pDbs->categoryResultsGroup(id))});
        leaf->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        parent->setFlags(parent->flags() | Qt::ItemIsAutoTristate);

        // The default of the category counts only until a saved entry is found. Whole entries are
        // compared, so for the id "abc" the entry "abc,0" unticks it whatever the default, while
        // "abcd,1" does not match. The first match wins.
        Qt::CheckState state = m_pDbs->categoryDefaultChecked(id) ? Qt::Checked : Qt::Unchecked;
        const QString on = wide(id) + QStringLiteral(",1");
        const QString off = wide(id) + QStringLiteral(",0");
        for (const QString& entry : saved) {
            if (entry == on || entry == off) {
                state = entry == on ? Qt::Checked : Qt::Unchecked;
                break;
            }
        }
        // Set for unticked leaves too: Qt draws no check box for an item that has no check state.
        leaf->setCheckState(0, state);
    }
    root->setExpanded(true);
    categoriesListViewItemCheckStateChanged();
    categoriesChanged(nullptr, 0);
}

QTreeWidgetItem* PanelDbs::groupItem(const QString& group)
{
    // Walks a path from the root and makes what is missing, so the root must exist. "a/b" finds or
    // makes "a" under the root, then "b" under "a", and returns "b"; a second category with "a/b"
    // gets the same item. A slash at the end adds no level. Names are compared with case.
    QTreeWidgetItem* current = m_categoriesTreeWidget->topLevelItem(0);
    QString rest = group;
    while (!rest.isEmpty()) {
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString part = slash < 0 ? rest : rest.left(slash);
        rest = slash < 0 ? QString() : rest.mid(slash + 1);
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < current->childCount() && found == nullptr; ++i) {
            if (current->child(i)->text(ColumnName) == part)
                found = current->child(i);
        }
        if (found == nullptr) {
            current->setFlags(current->flags() | Qt::ItemIsAutoTristate);
            found = new QTreeWidgetItem(current, QStringList{part});
            found->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
            // Gives a group without children a state to show. Once leaves are added, their ticks
            // decide what the group reads as.
            found->setCheckState(0, Qt::Checked);
        }
        current = found;
    }
    return current;
}

void PanelDbs::categoriesListViewItemCheckStateChanged()
{
    m_categoriesTreeWidget->viewport()->update();
    QExTableWidget& table = *m_pSearchTableWidget;
    // What the user typed is in the cells alone, so it is taken over before the table is emptied.
    // Rows made further down get it back by column id.
    for (int row = 0; row < table.rowCount(); ++row) {
        const QString id = table.tableCellText(row, ColumnPropertyId);
        const QString value = table.tableCellText(row, ColumnValue);
        if (!id.isEmpty() && !value.isEmpty())
            typedValues()[id] = value;
    }
    table.clearContents();
    table.setRowCount(0);
    // Row numbers lose their meaning with the rebuild. The combo box row is set again below if the
    // type column is among the shared ones.
    m_pDelegate->setComboRow(-1);

    bool anyChecked = false;
    std::vector<std::wstring> common;
    std::map<std::wstring, std::wstring> names;
    if (m_categoriesTreeWidget->topLevelItemCount() > 0) {
        for (QTreeWidgetItem* item : preOrder(m_categoriesTreeWidget)) {
            // Groups and the root are passed over; only ticked leaves stand for categories.
            if (item->childCount() > 0 || item->parent() == nullptr || item->checkState(0) != Qt::Checked)
                continue;
            const bool first = !anyChecked;
            anyChecked = true;
            const std::wstring id = item->text(ColumnId).toStdWString();
            if (id.empty())
                continue;
            const std::vector<std::wstring> columns = m_pDbs->categoryInputColumns(id);
            // Each further category overwrites the caption of a column spelled alike, so the table
            // shows the caption from the last ticked category that has it.
            for (const std::wstring& column : columns)
                names[column] = m_pDbs->categoryInputColumnID2Name(id, column);
            if (first) {
                common = columns;
                continue;
            }
            // Keeps the columns that this category has too, whatever the case of the letters. The
            // first category sets order and spelling: "Name, Street" followed by "NAME, City"
            // leaves "Name". Columns that only a later category has are not added.
            std::erase_if(common, [&](const std::wstring& kept) {
                return std::none_of(columns.begin(), columns.end(), [&](const std::wstring& column) {
                    return QString::fromStdWString(kept).compare(QString::fromStdWString(column), Qt::CaseInsensitive) == 0;
                });
            });
        }
    }
    // With nothing ticked the table stays empty and disabled. This differs from ticked categories
    // that share no column: there the table is enabled but has no rows, and the search runs
    // without property values.
    if (!anyChecked) {
        table.setEnabled(false);
        return;
    }
    table.setEnabled(true);
    for (const std::wstring& id : common) {
        if (id.empty())
            continue;
        const int row = table.rowCount();
        table.setRowCount(row + 1);
        const QString key = wide(id);
        table.createTextBox(row, ColumnProperty, wide(names[id]), Qt::black);
        table.createEditBox(row, ColumnValue, typedValues().value(key));
        table.createTextBox(row, ColumnPropertyId, key, Qt::black);
        // The delegate treats this row as the combo box of type names. runSearch() asks for the
        // same row number, to know that the cell holds a name that must be turned into an id.
        if (key == QLatin1String("POITYPE"))
            m_pDelegate->setComboRow(row);
    }
}

void PanelDbs::focusEntry()
{
    QExTableWidget& table = *m_pSearchTableWidget;
    // A current cell that is already in the value column is left alone, so the user keeps the row.
    // Otherwise the first row is taken, if there is one.
    if (table.rowCount() > 0 && (!table.currentIndex().isValid() || table.currentColumn() != ColumnValue))
        table.setCurrentCell(0, ColumnValue);
    table.setFocus(Qt::OtherFocusReason);
}

void PanelDbs::setMaps(AtlasComposer& atlas)
{
    if (m_mapsTreeWidget->topLevelItemCount() > 0)
        saveMapSelection();
    const QSignalBlocker blocker(m_mapsTreeWidget);
    m_mapsTreeWidget->clear();
    const QStringList saved = savedList(m_pDbs->sfsDoc(), L"/DBS/search_maps");

    auto* root = new QTreeWidgetItem(m_mapsTreeWidget, QStringList{tr("All maps")});
    root->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
    root->setCheckState(0, Qt::Checked);
    int countries = 0;
    for (const AtlasComposer::Sheet& sheet : atlas.mapSheets(AtlasComposer::SheetOpen)) {
        if (sheet.level != AtlasComposer::LevelCountry)
            continue;
        // translate() looks the caption up by a narrow string, hence UTF-8. The sheet id beside it
        // stays untranslated, because the settings and the atlas go by it.
        const QByteArray caption = QString::fromStdWString(sheet.caption).toUtf8();
        auto* item = new qex::SortableTreeWidgetItem(
            root, QStringList{QCoreApplication::translate("Atlas", caption.constData()), wide(sheet.id),
                              QString::number(sheet.index)});
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        if (sheet.isBuiltin()) {
            // The saved list names ticked countries only. An empty list counts as no choice made
            // and ticks them all; with "a;b" saved, a newly opened country "c" comes up unticked.
            item->setCheckState(0, saved.isEmpty() || saved.contains(wide(sheet.id)) ? Qt::Checked : Qt::Unchecked);
        } else {
            // Sheets that are not built in take part in the search without being offered by name.
            // They start ticked, and as the row is hidden the user can change them only through
            // the root item.
            item->setCheckState(0, Qt::Checked);
            item->setHidden(true);
        }
        ++countries;
    }
    m_mapsTreeWidget->setColumnHidden(ColumnSheetName, true);
    m_mapsTreeWidget->setColumnHidden(ColumnSheetIndex, true);
    m_mapsTreeWidget->sortItems(ColumnCaption, Qt::AscendingOrder);
    root->setExpanded(true);
    // With one country or none there is nothing to choose. selectedMaps() reads this disabled
    // state as "take all", so the two must change together.
    m_pToolBox->setItemEnabled(1, countries > 1);
    mapsChanged(nullptr, 0);
}

std::vector<unsigned> PanelDbs::selectedMaps() const
{
    std::vector<unsigned> ids;
    QTreeWidgetItem* root = m_mapsTreeWidget->topLevelItem(0);
    if (root == nullptr)
        return ids;
    // While the page is disabled the ticks are ignored. If "a" was saved and "b" is the sole
    // country now, "b" is unticked but still searched, since the user could not open the page to
    // tick it.
    const bool all = !m_pToolBox->isItemEnabled(1);
    const AtlasComposer& atlas = m_pDbs->atlasComposer();
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem* item = root->child(i);
        if (!all && item->checkState(0) != Qt::Checked)
            continue;
        const AtlasComposer::Sheet sheet = atlas.sheetSafe(item->text(ColumnSheetName).toStdWString());
        // Sub-sheets stand in for their country: a country with index 5 and sub-sheets 7 and 8
        // gives 7 and 8, without 5.
        if (sheet.subSheets.empty()) {
            ids.push_back(item->text(ColumnSheetIndex).toUInt());
            continue;
        }
        for (const std::wstring& sub : sheet.subSheets)
            ids.push_back(atlas.sheetSafe(sub).index);
    }
    return ids;
}

void PanelDbs::saveCategorySelection()
{
    // Entries have the form "id,1" for ticked and "id,0" for unticked leaves. Both are stored, so
    // that an unticked category is told apart from one never seen, for which the default applies.
    QStringList entries;
    for (QTreeWidgetItem* item : preOrder(m_categoriesTreeWidget)) {
        if (item->childCount() == 0 && item->parent() != nullptr)
            entries.append(item->text(ColumnId) + (item->checkState(0) == Qt::Checked ? QStringLiteral(",1") : QStringLiteral(",0")));
    }
    // Categories that are not in the tree now (another map, a sheet not opened) keep their state.
    for (const QString& old : savedList(m_pDbs->sfsDoc(), L"/DBS/search_categories")) {
        // The last comma splits off the state, so an id may hold commas itself. With "abc,0" taken
        // from the tree, an old "abc,1" is dropped, while an old "xyz,0" that is not in the tree
        // is carried over.
        const int comma = old.lastIndexOf(QLatin1Char(','));
        const QString id = comma < 0 ? old : old.left(comma);
        if (!entries.contains(id + QStringLiteral(",0")) && !entries.contains(id + QStringLiteral(",1")))
            entries.append(old);
    }
    writeSetting(m_pDbs->sfsDoc(), L"/DBS/search_categories", entries.join(QLatin1Char(';')));
}

void PanelDbs::saveMapSelection()
{
    // Unlike the categories, this stores bare names of ticked countries and merges nothing: a
    // country that is not in the tree now drops out of the saved list. Hidden sheets are stored as
    // well when ticked.
    QStringList names;
    if (QTreeWidgetItem* root = m_mapsTreeWidget->topLevelItem(0)) {
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->checkState(0) == Qt::Checked)
                names.append(root->child(i)->text(ColumnSheetName));
        }
    }
    writeSetting(m_pDbs->sfsDoc(), L"/DBS/search_maps", names.join(QLatin1Char(';')));
}

void PanelDbs::categoriesChanged(QTreeWidgetItem*, int)
{
    // The arguments are not used, which lets setCategories() call this with a null item. A partly
    // ticked root and an unticked one both count as a selection; an empty tree does not.
    const QTreeWidgetItem* root = m_categoriesTreeWidget->topLevelItem(0);
    setTitle(*m_pToolBox, 0, tr("Select categories"), root != nullptr && root->checkState(0) != Qt::Checked);
}

void PanelDbs::mapsChanged(QTreeWidgetItem*, int)
{
    const QTreeWidgetItem* root = m_mapsTreeWidget->topLevelItem(0);
    setTitle(*m_pToolBox, 1, tr("Select countries"), root != nullptr && root->checkState(0) != Qt::Checked);
}

void PanelDbs::areasChanged()
{
    // The sense is the reverse of the two pages above: no ticked area means no limit, so a single
    // tick already narrows the search.
    bool any = false;
    for (int i = 0; i < m_areasAndRoutesListWidget->count() && !any; ++i)
        any = m_areasAndRoutesListWidget->item(i)->checkState() == Qt::Checked;
    setTitle(*m_pToolBox, 2, tr("Select search area"), any);
}

void PanelDbs::addSearchArea(const QString& name, unsigned id)
{
    auto* item = new QListWidgetItem(name);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Kept as decimal text, the form that removeSearchArea() compares and runSearch() converts
    // back to a number.
    item->setData(Qt::UserRole, QString::number(id));
    // A name with a hyphen starts unticked, any other name ticked and thus in force for the next
    // search.
    item->setCheckState(name.contains(QLatin1Char('-')) ? Qt::Unchecked : Qt::Checked);
    m_areasAndRoutesListWidget->addItem(item);
}

void PanelDbs::removeSearchArea(unsigned id)
{
    const QString key = QString::number(id);
    for (int i = 0; i < m_areasAndRoutesListWidget->count(); ++i) {
        if (m_areasAndRoutesListWidget->item(i)->data(Qt::UserRole).toString() == key) {
            // takeItem() gives up ownership of the item, so it has to be deleted here. An id that
            // is not listed changes nothing.
            delete m_areasAndRoutesListWidget->takeItem(i);
            return;
        }
    }
}

void PanelDbs::userObjectTypeAdded(const UserEntityCoreProfile*, string userObjectsTypeID)
{
    if (userObjectsTypeID == "user_entity_area")
        return;
    std::set<const UserEntityCoreProfile*> profiles;
    UserEntityCoreProfile::allProfiles(profiles);
    // All profiles are handed over again, not just the added one, so addUserCategory() also gets
    // profiles it has had before. The refill that follows keeps the user's ticks, as
    // setCategories() saves them first.
    for (const UserEntityCoreProfile* profile : profiles)
        m_pDbs->addUserCategory(profile->name(), *profile);
    setCategories(m_pDbs->categoriesList());
}

// The enabled state of the button tells whether a search may start. BusyGuard turns it off, so
// Return during a run queues nothing; a call queued just before a run is stopped by the busy test
// in search().
void PanelDbs::keyPressEvent(QKeyEvent* event)
{
    // Once the key press has been handled: the run hands events on, and may close what has focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_searchPushButton->isEnabled())
        QMetaObject::invokeMethod(this, &PanelDbs::search, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Search runs

QString PanelDbs::criteriaText() const
{
    // The first row is named even when it is empty, further rows only with a value. Name "Rome",
    // an empty street and type "x" give "Name='Rome', Type='x'"; an empty table of the same rows
    // gives "Name=''".
    QString text;
    for (int row = 0; row < m_pSearchTableWidget->rowCount(); ++row) {
        const QString value = m_pSearchTableWidget->tableCellText(row, ColumnValue).trimmed();
        if (value.isEmpty() && row > 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += m_pSearchTableWidget->tableCellText(row, ColumnProperty).trimmed() + QStringLiteral("='") + value +
                QStringLiteral("'");
    }
    return text;
}

void PanelDbs::search()
{
    // The run hands events on while it fetches: a second Search (a click, Return) would start a
    // nested run that drops this run's engines and may close its tab.
    if (m_busy)
        return;
    g_profiler.profilerStart();
    {
        // The inner block ends the guard and the dialog before the time is logged, so the button
        // is usable again by then.
        const BusyGuard guard(m_busy, m_searchPushButton);
        QPointer<PanelDbs> alive(this);
        QProgressDialog progress(tr("Searching..."), tr("Cancel"), 0, 1, bss::AnApplication::mainWindow());
        try {
            runSearch(progress);
        } catch (const std::exception& ex) {
            VELM_REPORT_CAUGHT("", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        progress.close();
        if (alive.isNull())
            return;
    }
    const unsigned level = g_profiler.level();
    // The elapsed time is divided by 1000 to be logged in seconds. The label is a narrow string
    // inside a wide format, hence %hs.
    g_log.dump(L"PROFILER: <%u> %hs - %.03lf secs", level, "searching", g_profiler.profilerElapsedTime() / 1000.0);
}

void PanelDbs::runSearch(QProgressDialog& progress)
{
    QPointer<PanelDbs> alive(this);
    // A run that ended through an exception or an early return did not free its engines. They are
    // dropped before new ones are made.
    m_pDbs->searchDeleteAllEngines();
    const std::vector<unsigned> maps = selectedMaps();
    if (maps.empty()) {
        bss::AnApplication::messageWarning(tr("Search"), tr("No country selected to search in"), QMessageBox::Ok);
        return;
    }
    const QList<QTreeWidgetItem*> items = preOrder(m_categoriesTreeWidget);
    // The range counts every item of the tree, groups and root included. The loop moves the bar
    // for skipped items too, so it reaches the end at the last item.
    prepare(progress, static_cast<int>(items.size()), tr("Search"));
    GuiInterruptCbk callback(&progress);
    const QString criteria = criteriaText();

    const QTreeWidgetItem* root = m_categoriesTreeWidget->topLevelItem(0);
    const bool all = root != nullptr && root->checkState(0) == Qt::Checked;
    bool searched = false;
    QPointer<ResultQueryTab> tab;
    bool tabMade = false;
    DbsSys* dbsSys = sys();

    for (int i = 0; i < items.size() && !progress.wasCanceled(); ++i) {
        QTreeWidgetItem* item = items[i];
        const bool leaf = item->childCount() == 0 && item->parent() != nullptr;
        if (leaf && (all || item->checkState(0) == Qt::Checked)) {
            searched = true;
            const std::wstring id = item->text(ColumnId).toStdWString();
            const QString name = item->text(ColumnName);
            const std::wstring group = item->text(ColumnResultsGroup).toStdWString();
            m_pDbs->showStatusBarMessage(tr("Searching category \"%1\"").arg(name), QString(), -1);
            const int engine = m_pDbs->searchInit(id, "D");
            QCoreApplication::processEvents();
            if (alive.isNull())
                return;
            // The engine just made is not freed at this point; the call that deletes all engines
            // after the loop takes care of it.
            if (progress.wasCanceled())
                break;
            const auto unsignedId = static_cast<unsigned>(engine);
            // Each engine gets all ticked areas, as the areas belong to the run and not to a
            // category.
            for (int a = 0; a < m_areasAndRoutesListWidget->count(); ++a) {
                const QListWidgetItem* area = m_areasAndRoutesListWidget->item(a);
                if (area->checkState() == Qt::Checked)
                    m_pDbs->searchAddSearchArea(unsignedId, area->data(Qt::UserRole).toString().toUInt());
            }
            const std::vector<std::wstring> columns = m_pDbs->categoryInputColumns(id);
            for (int row = 0; row < m_pSearchTableWidget->rowCount(); ++row) {
                const QString property = m_pSearchTableWidget->tableCellText(row, ColumnProperty).trimmed();
                const QString value = m_pSearchTableWidget->tableCellText(row, ColumnValue).trimmed();
                if (property.isEmpty() || value.isEmpty())
                    continue;
                // The row stands for the column of that id in every chosen category, whatever
                // each calls it: set by the category's own column, not by the row's user name,
                // which only one of them may carry.
                const QString rowId = m_pSearchTableWidget->tableCellText(row, ColumnPropertyId);
                const auto own = std::find_if(columns.begin(), columns.end(), [&](const std::wstring& c) {
                    return QString::fromStdWString(c).compare(rowId, Qt::CaseInsensitive) == 0;
                });
                if (own == columns.end())
                    continue;
                // The combo box row holds a type name, but the engine is given the id: a name
                // stored with id 12 is sent as "12". Other rows go out as typed, without
                // surrounding blanks.
                if (row == m_pDelegate->comboRow()) {
                    const auto type = m_poiTypes.find(value.toStdWString());
                    if (type != m_poiTypes.end())
                        m_pDbs->searchSetPropertyValue(unsignedId, *own, std::to_wstring(type->second));
                } else {
                    m_pDbs->searchSetPropertyValue(unsignedId, *own, value.toStdWString());
                }
            }
            m_pDbs->searchSetMaps(unsignedId, maps);

            bool first = true;
            QStringList values;
            QString uoid;
            // The callback lets Cancel work inside a long fetch, the test before it between two
            // rows. A false answer from the fetch ends this category.
            while (!progress.wasCanceled() && m_pDbs->searchFetch(unsignedId, values, uoid, &callback)) {
                QCoreApplication::processEvents();
                if (alive.isNull())
                    return;
                // The tab is made at the first row found, so a search without hits opens none.
                // tabMade stays set when the tab is closed, which keeps later categories from
                // opening another one.
                if (!tabMade && dbsSys != nullptr) {
                    tab = dbsSys->createResultsTab();
                    tabMade = true;
                }
                // The user or the tab limit may have closed the tab meanwhile.
                if (tab.isNull())
                    break;
                // The tab must know the columns of the category before its first row arrives, and
                // this happens once per category. Categories without rows therefore do not appear
                // in the tab.
                if (first) {
                    tab->addCategory(id, name.toStdWString(), group, m_pDbs->categoryOutputColumns(id, false),
                                     m_pDbs->categoryOutputColumnsNames(id, false), m_pDbs->getMaxSearchResults(),
                                     m_pDbs->categoryUOIDColumns(id));
                    first = false;
                }
                // A refused row ends this category alone: its engine is freed below and the next
                // category goes on.
                if (!tab->addRow(id, values, uoid))
                    break;
            }
            m_pDbs->searchFree(unsignedId);
        }
        QCoreApplication::processEvents();
        if (alive.isNull())
            return;
        progress.setValue(i + 1);
    }
    m_pDbs->searchDeleteAllEngines();
    m_pDbs->showStatusBarMessage(tr("Search finished"), QString(), -1);
    // Set as soon as a ticked leaf is reached, before any row is fetched, so "nothing chosen" is
    // told apart from "nothing found".
    if (!searched) {
        bss::AnApplication::messageInformation(tr("Search results"), tr("You must select at least one category to search in"),
                                               QMessageBox::Ok);
    } else if (!tab.isNull()) {
        // A cancelled run comes here too: the rows fetched so far stay in the tab and it is
        // finished like that of a complete run.
        tab->finishSearch(criteria);
    } else {
        bss::AnApplication::messageInformation(tr("Search results"), tr("No database record matched your criteria"),
                                               QMessageBox::Ok);
    }
}

void PanelDbs::findNearest(const Point32bit& place)
{
    // The flag is shared with search(), so a request is ignored while either kind of run is going.
    if (m_busy)
        return;
    const BusyGuard guard(m_busy, m_searchPushButton);
    QProgressDialog progress(tr("Searching..."), tr("Cancel"), 0, 1, bss::AnApplication::mainWindow());
    // Exceptions stop here: the request arrives through a signal, which must not carry them on.
    try {
        runNearest(place, progress);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    progress.close();
}

void PanelDbs::runNearest(const Point32bit& place, QProgressDialog& progress)
{
    QPointer<PanelDbs> alive(this);
    prepare(progress, static_cast<int>(kNearestModels), tr("Find nearest"));
    const unsigned howMany = sys() != nullptr ? sys()->getNearestObjectsCount() : DbsSys::kDefaultNearestObjectsCount;
    QPointer<ResultNearestTab> tab;
    bool tabMade = false;
    for (unsigned model = 0; model < kNearestModels && !progress.wasCanceled(); ++model) {
        vector<MpvDistance> found;
        // The answer comes back through the reference, so the receiver has to be connected
        // directly; without one the list stays empty. With a count of 10, 80 objects are asked for
        // per model.
        emit cbkFindNearest(place, tie_deps::kPointsOfInterestCategory, model, howMany * kNearestAskedPerListed,
                            kNearestDistance, found);
        // The cut below takes entries from the front, so they must be in order of distance. Equal
        // distances keep the order in which they were delivered.
        std::stable_sort(found.begin(), found.end(),
                         [](const MpvDistance& a, const MpvDistance& b) { return a.m_distance < b.m_distance; });
        // Counted anew for each model, so the limit applies per model and the tab can hold more
        // rows than howMany in all.
        unsigned listed = 0;
        for (const MpvDistance& entry : found) {
            if (listed == howMany)
                break;
            // Ids nobody answers for stay -1: no row of the tab stands for them.
            QString name, type, description;
            int typeId = -1;
            int objectId = -1;
            emit translateMpv(entry.m_ids, name, type, description, typeId, objectId);
            if (!named(name, objectId))
                continue;
            ++listed;
            if (!tabMade && sys() != nullptr) {
                tab = sys()->createNearestTab();
                tabMade = true;
                // The tab starts empty, so that it shows the objects of this run alone.
                if (tab)
                    tab->m_pSearchResultsTreeWidget->clear();
            }
            if (tab)
                tab->addNearestObject(type, name, description, entry.m_distance, entry.m_ids.m_sheet, typeId, objectId);
            QCoreApplication::processEvents();
            if (alive.isNull())
                return;
        }
        progress.setValue(static_cast<int>(model) + 1);
    }
    // The message depends on tabMade and not on the tab: if the user closed the tab during the
    // run, objects had been found and nothing is said.
    if (tab)
        tab->finishFill();
    else if (!tabMade)
        bss::AnApplication::messageInformation(tr("Search results"), tr("No objects found near specified location"),
                                               QMessageBox::Ok);
    m_pDbs->showStatusBarMessage(tr("Searching finished"), QString(), -1);
}
