/*
 * Collects the rows of a search per category and turns the user's selection among them into
 * highlights, search areas, routing points and postcode icons. Categories are registered first,
 * rows are then added under their category id, and finishSearch() writes the counts and selects an
 * item, which fires the slot that fills the results tree. That slot also records the layout it
 * used in m_sameColumns and m_typeColumnShown; uoidColumn() and nameColumn() read these to find
 * the UOID and the name of a row. The action slots decode the UOID text of the selected rows, so
 * they depend on those two fields matching the rows on screen.
 */
#include "database_search/result_query_tab.h"

#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "common/exception.h"
#include "common/geometry/vector_c.h"
#include "common/log_file.h"
#include "database_search/category_search_results.h"
#include "database_search/clipboard_text.h"
#include "database_search/dbs_sys.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "magma/entity_positions.h"
#include "tie_deps/convert.h"
#include "widgets/qex_string_list.h"

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

const QString kPostcodeCategory = QStringLiteral("db_postcode_detailed");
// Postcodes stored as the objects of their area, without a position of their own.
const QString kPostcodeAreaCategory = QStringLiteral("pcd_area");
// Stands in both coordinates for a postcode without a position; it equals the 2147483647 that the
// search filter writes into such rows, so the two constants must stay equal.
constexpr int kNoPosition = std::numeric_limits<int>::max();

// The routing points a user object can become, by the wire that asks.
struct RoutingWire {
    const char* wire;
    const char* point;
};
// A user object asked for by a wire name that is not listed here is passed to nobody.
constexpr RoutingWire kRoutingWires[] = {
    {"setDepartureDBS", "departure"},
    {"setWaypointDBS", "waypoint"},
    {"setHomePointDBS", "home"},
    {"setDestinationDBS", "destination"},
};

// Splits the hidden id column of a category item. A group item ends in a bar, so "a|b|" gives a
// and b, and SkipEmptyParts drops the empty piece after the last bar; a single category "a" gives
// just a.
QStringList idsOf(const QString& column)
{
    return column.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// The object id and the type id of a UOID of the form "map|object;type".
unsigned objectIdOf(const QString& uoid)
{
    // toUInt() gives 0 for text that is not a number, so a malformed UOID turns into object 0
    // instead of raising an error.
    return DbsCore::uoidColumn(uoid, 0).toUInt();
}
unsigned typeIdOf(const QString& uoid)
{
    return DbsCore::uoidColumn(uoid, 1).toUInt();
}

DbsIds dbsIdsOf(const QString& uoid)
{
    // The order is type, map, object, unlike the UOID text. Type and map index are cut to 16 bits,
    // the object id keeps its full width.
    return DbsIds(static_cast<std::uint16_t>(typeIdOf(uoid)), static_cast<std::uint16_t>(DbsCore::uoidGetMapIndex(uoid)),
                  objectIdOf(uoid));
}

bool isUserObject(const QString& uoid)
{
    return DbsCore::uoidGetMapIndex(uoid) == DbsCore::userIndex();
}

} // namespace

// Wires the widgets and the circuit. setupUi() has to come first because it creates the widgets
// connected below, and the object name set here is later handed to the highlights as the name of
// this tab.
ResultQueryTab::ResultQueryTab(QWidget* parent, DbsSys& dbsSys, const QString& name)
    : QWidget(parent), m_pDbsSys(&dbsSys), m_highlights(dbsSys)
{
    setupUi(this);
    setObjectName(name);
    // A missing circuit is only logged: the tab still shows its rows, but the named actions do not
    // reach it.
    if (app::Circuit* circuit = dbsSys.app().wires().value(QStringLiteral("DATABASE-CIR")))
        circuit->connectExternalObject(QStringLiteral("DBSSYS-OUTPUTTAB"), this);
    else
        g_log.warning(false, L"ResultQueryTab: no circuit DATABASE-CIR, the tab's actions are not wired");

    connect(m_pSearchResultsTreeWidget, &QWidget::customContextMenuRequested, this, &ResultQueryTab::showContextMenu);
    connect(m_pSearchResultsTreeWidget, &QTreeWidget::itemDoubleClicked, this, &ResultQueryTab::activateDefaultAction);
    connect(m_pCategoriesTreeWidget, &QTreeWidget::itemSelectionChanged, this,
            &ResultQueryTab::showSearchResultsForSelectedCategory);
    connect(m_CloseTabToolButton, &QPushButton::clicked, this, &ResultQueryTab::Close);
    connect(m_MapToolButton, &QPushButton::clicked, this, &ResultQueryTab::activateDefaultAction);
    connect(m_CopyToClipboardToolButton, &QPushButton::clicked, this, &ResultQueryTab::copyResultsToClipboard);

    // Column 1 is hidden from the user and carries the category ids behind each item;
    // selectedCategoryIds() and finishSearch() read them from there.
    m_pCategoriesTreeWidget->setColumnCount(2);
    m_pCategoriesTreeWidget->setHeaderLabels({tr("Category"), QStringLiteral("Category ID")});
    m_pCategoriesTreeWidget->hideColumn(1);
    m_pCategoriesTreeWidget->header()->setSectionResizeMode(QHeaderView::Interactive);

    // Without a map the profile stays null, and highlightSelectedPostcodes() then places no icons.
    if (bss::AMap* map = dbsSys.map()) {
        m_pPostcodeProfile = std::make_unique<PostcodeIconProfile>(this, dbsSys.app().tube(), map->highlightsProfile());
        m_pPostcodeProfile->setUserName(tr("Postcode Icons").toStdWString());
    }
}

ResultQueryTab::~ResultQueryTab()
{
    clearResults();
}

// Registers a category and gives it an item in the categories tree. The first category of a group
// makes the group's item, and later ones append their id to it, so "a|" becomes "a|b|". All
// categories must be added before finishSearch(): that call appends counts to the item texts, and
// the exact search for the group name would no longer find "Streets (12)" under "Streets".
void ResultQueryTab::addCategory(const std::wstring& id, const std::wstring& name, const std::wstring& group,
                                 const std::vector<std::wstring>& columnIds,
                                 const std::vector<std::wstring>& columnNames, unsigned maxResults,
                                 const std::vector<std::wstring>& uoidColumns)
{
    // A second registration of an id is ignored, so rows already collected under it are kept and
    // its item is not doubled.
    if (m_results.contains(id))
        return;
    // The map holds the results by raw pointer and owns them; clearResults() deletes them.
    m_results.insert(id, new CategorySearchResults(id, name, group, columnIds, columnNames, maxResults, uoidColumns));
    const QString key = QString::fromStdWString(id);
    QTreeWidgetItem* item = nullptr;
    if (!group.empty()) {
        const QString groupName = QString::fromStdWString(group);
        const QList<QTreeWidgetItem*> found = m_pCategoriesTreeWidget->findItems(groupName, Qt::MatchExactly, 0);
        if (!found.isEmpty()) {
            found.first()->setText(1, found.first()->text(1) + key + QLatin1Char('|'));
            return;
        }
        item = new qex::SortableTreeWidgetItem(QStringList{groupName, key + QLatin1Char('|')});
    } else {
        item = new qex::SortableTreeWidgetItem(QStringList{QString::fromStdWString(name), key});
    }
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_pCategoriesTreeWidget->addTopLevelItem(item);
    // Sorting after each insertion keeps the items in display order, and that order decides which
    // category finishSearch() selects.
    m_pCategoriesTreeWidget->sortItems(0, Qt::AscendingOrder);
}

// An id that was not registered also gives false, the same answer as a full category.
bool ResultQueryTab::addRow(const std::wstring& id, const QStringList& values, const QString& uoid)
{
    CategorySearchResults* results = m_results.value(id, nullptr);
    return results != nullptr && results->addRow(values, uoid);
}

// Adds up the rows per item and in total, then opens the first item that has some. A truncated
// category counts as the maximum number of results and marks its item: with a maximum of 100, a
// group of one truncated category and one with 7 rows reads "(>107)". Call it once per set of
// categories, because the counts are appended to the existing item text and a second call would
// append them again.
void ResultQueryTab::finishSearch(const QString& extra)
{
    unsigned total = 0;
    bool more = false;
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < m_pCategoriesTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_pCategoriesTreeWidget->topLevelItem(i);
        unsigned count = 0;
        bool marked = false;
        for (const QString& id : idsOf(item->text(1))) {
            const CategorySearchResults* results = m_results.value(id.toStdWString(), nullptr);
            if (results == nullptr)
                continue;
            if (results->truncated()) {
                count += m_pDbsSys->getMaxSearchResults();
                marked = true;
            } else {
                count += results->rowCount();
            }
        }
        total += count;
        // One marked item is enough to make the total a lower bound too.
        more = more || marked;
        item->setText(0, item->text(0) + QLatin1Char(' ') +
                             (marked ? QStringLiteral("(>%1)") : QStringLiteral("(%1)")).arg(count));
        // A marked item qualifies even if its count came out as 0.
        if (first == nullptr && (count > 0 || marked))
            first = item;
    }
    QString caption;
    if (total == 0)
        caption = tr("No matches found");
    else
        caption = (more ? tr("Total matches > %1") : tr("Total matches %1")).arg(total);
    if (!extra.isEmpty())
        caption += QStringLiteral("  (") + extra + QLatin1Char(')');
    m_CaptionTextLabel->setText(caption);

    // Measured after the counts were written, since they lengthen the texts; the scroll bar adds
    // its width only while it is visible.
    const QScrollBar* scrollBar = m_pCategoriesTreeWidget->verticalScrollBar();
    m_pCategoriesTreeWidget->setMinimumWidth(m_pCategoriesTreeWidget->columnWidth(0) +
                                             (scrollBar->isVisible() ? scrollBar->width() : 0) + 3);
    // Selecting the item emits itemSelectionChanged, which runs
    // showSearchResultsForSelectedCategory() and fills the results tree. No other call does this
    // here.
    if (first != nullptr)
        first->setSelected(true);
}

void ResultQueryTab::clearResults()
{
    // The objects must be deleted before the map is emptied, as the map holds the only list of
    // them. Clearing the categories tree comes last, so a selection change it causes finds no ids
    // and the slot returns at once.
    qDeleteAll(m_results);
    m_results.clear();
    m_pCategoriesTreeWidget->clear();
}

QStringList ResultQueryTab::selectedCategoryIds() const
{
    const QList<QTreeWidgetItem*> selected = m_pCategoriesTreeWidget->selectedItems();
    return selected.isEmpty() ? QStringList() : idsOf(selected.first()->text(1));
}

// Looks at the first id alone, so a group counts as postcodes when the category that was added to
// it first is one of the two.
bool ResultQueryTab::postcodeCategorySelected() const
{
    const QStringList ids = selectedCategoryIds();
    return !ids.isEmpty() && (ids.first() == kPostcodeCategory || ids.first() == kPostcodeAreaCategory);
}

const CategorySearchResults* ResultQueryTab::firstSelectedResults() const
{
    const QStringList ids = selectedCategoryIds();
    return ids.isEmpty() ? nullptr : m_results.value(ids.first().toStdWString(), nullptr);
}

// Fills the results tree from the selected item. Categories that share the same column ids are
// listed with their full columns, and with a type column in front of them when there are several;
// categories that differ fall back to the compact layout. Without a selection, or when none of the
// ids has results, the tree and the layout fields stay as they were.
void ResultQueryTab::showSearchResultsForSelectedCategory()
{
    try {
        const QStringList ids = selectedCategoryIds();
        if (ids.isEmpty())
            return;
        std::vector<const CategorySearchResults*> shown;
        for (const QString& id : ids) {
            if (const CategorySearchResults* results = m_results.value(id.toStdWString(), nullptr))
                shown.push_back(results);
        }
        if (shown.empty())
            return;
        // Must be set before the fill, since uoidColumn() and the choice of layout below depend on
        // it; a single category is equal to itself and thus gets the detailed layout.
        m_sameColumns = std::all_of(shown.begin(), shown.end(), [&](const CategorySearchResults* r) {
            return r->columnIds() == shown.front()->columnIds();
        });
        m_typeColumnShown = false;
        QTreeWidget& tree = *m_pSearchResultsTreeWidget;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            tree.setUpdatesEnabled(false);
            // With sorting on, the tree would move rows while they are being filled in, and a
            // header that resizes to contents would measure them again and again.
            tree.setSortingEnabled(false);
            tree.header()->setSectionResizeMode(QHeaderView::Fixed);
            if (m_sameColumns) {
                m_typeColumnShown = shown.size() > 1;
                shown[i]->fillDetailed(*this, i > 0, m_typeColumnShown);
            } else {
                shown[i]->fillCompact(*this, i > 0);
            }
            tree.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
            tree.setSortingEnabled(true);
            tree.setUpdatesEnabled(true);
        }
        // The type column pushes the others one to the right, so the column that is normally
        // sorted, 1, is then 2.
        tree.sortItems(m_sameColumns && shown.size() > 1 ? 2 : 1, Qt::AscendingOrder);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

// The UOID is the last column of the detailed layout and column 4 of the compact one. The answer
// fits only the rows of the latest fill.
int ResultQueryTab::uoidColumn() const
{
    return m_sameColumns ? m_pSearchResultsTreeWidget->columnCount() - 1 : 4;
}

// Gives -1 if the category has no NAME column; callers then use an empty or a general name. With a
// type column shown, a NAME at position 1 is found in tree column 2.
int ResultQueryTab::nameColumn() const
{
    const CategorySearchResults* results = firstSelectedResults();
    const int position = results != nullptr ? results->columnPosition(L"NAME") : -1;
    if (position < 0)
        return -1;
    return position + (m_typeColumnShown ? 1 : 0);
}

// Exceptions are reported here and go no further, because Qt does not support throwing out of a
// slot into its signal dispatch. The other slots with this pair of handlers do the same.
void ResultQueryTab::Close()
{
    try {
        m_pDbsSys->closeResultsTab(this);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

// Builds the menu from the named action lists and sets the two actions that depend on the object's
// type before it opens.
void ResultQueryTab::showContextMenu(const QPoint& position)
{
    try {
        QList<QTreeWidgetItem*> rows = m_pSearchResultsTreeWidget->selectedItems();
        if (QTreeWidgetItem* under = m_pSearchResultsTreeWidget->itemAt(position)) {
            under->setSelected(true);
            // The row under the cursor moves to the end of the list, because the last row decides
            // below what is enabled. A click beside the rows leaves the last selected row to
            // decide.
            rows.removeAll(under);
            rows.append(under);
        }
        if (rows.isEmpty())
            return;
        const bool postcodes = postcodeCategorySelected();
        QMenu menu(this);
        m_pDbsSys->app().populateActionList(QLatin1String(postcodes ? "DBSPCDCTX" : "DBSCTX"), &menu);
        QMenu* routing = menu.addMenu(tr("Routing"));
        m_pDbsSys->app().populateActionList(QLatin1String(postcodes ? "DBSPCDCTXRTG" : "DBSCTXRTG"), routing);
        // Without routing in the program the submenu would open on nothing.
        if (routing->isEmpty())
            menu.removeAction(routing->menuAction());

        // Both stay false for user objects and postcodes, and are emitted all the same, which
        // takes back what an earlier menu enabled.
        bool area = false;
        bool road = false;
        const QString uoid = rows.last()->text(uoidColumn());
        if (!isUserObject(uoid) && !postcodes) {
            const auto type = static_cast<std::uint16_t>(typeIdOf(uoid));
            // The receiver writes its answer through the reference, so the connection must be
            // direct. If nobody answers, the value stays 0 and the object is not offered as an
            // area.
            uint meaning = 0;
            emit cbkDataMeaning(type, meaning);
            area = meaning == 4;
            road = type == 1;
        }
        // These have to be sent before exec(), which blocks until the menu closes.
        emit dbsObjectAsSearchAreaEnabled(area);
        emit closeForRoutingEnabledDBS(road);
        menu.exec(m_pSearchResultsTreeWidget->viewport()->mapToGlobal(position));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void ResultQueryTab::activateDefaultAction()
{
    try {
        m_pDbsSys->app().activateDefaultAction(QLatin1String(postcodeCategorySelected() ? "DBSPCDCTX" : "DBSCTX"));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void ResultQueryTab::copyResultsToClipboard()
{
    copyTreeToClipboard(*m_pSearchResultsTreeWidget, m_pSearchResultsTreeWidget->columnCount());
}

void ResultQueryTab::highlightSelectedObjects()
{
    if (!isVisible() || selectedCategoryIds().isEmpty() || m_pDbsSys->map() == nullptr)
        return;
    HighlightsProfile* highlights = m_pDbsSys->map()->highlightsProfile();
    if (highlights == nullptr)
        return;
    // start() and highlightEnd() frame one highlight and share its id, so the loop between them
    // must not return early.
    const unsigned id = m_highlights.start(*highlights, objectName());
    for (const QTreeWidgetItem* row : m_pSearchResultsTreeWidget->selectedItems()) {
        const QString uoid = row->text(uoidColumn());
        // User objects are highlighted through the tube by their "_id"; the others go to the
        // highlights profile with their ids.
        if (isUserObject(uoid)) {
            kanagom::usrObjectLoose filter;
            filter.attr("_id") = objectIdOf(uoid);
            m_pDbsSys->app().tube()->apply(filter, "highlight", nullptr);
        } else {
            highlights->highlight(row->text(1).toStdWString(), std::vector<DbsIds>{dbsIdsOf(uoid)}, id);
        }
    }
    highlights->highlightEnd(id);
}

void ResultQueryTab::setDbsObjectAsSearchArea()
{
    if (!isVisible() || selectedCategoryIds().isEmpty())
        return;
    QString areaName = tr("Search Result");
    const int name = nameColumn();
    std::vector<MpvIds> entities;
    for (const QTreeWidgetItem* row : m_pSearchResultsTreeWidget->selectedItems()) {
        if (name >= 0)
            areaName = row->text(name);
        m_pDbsSys->info().dbs2mpv({dbsIdsOf(row->text(uoidColumn()))}, entities);
    }
    if (entities.empty())
        return;
    // The name of a row describes one entity. Once the selection comes to several, even from a
    // single row, the general name is used instead.
    if (entities.size() > 1)
        areaName = tr("Search Result");
    emit registerSearchAreas(areaName, entities);
}

// Sends the selected rows to the wire that asked. Map objects are collected into one signal, while
// user objects are emitted one at a time and only for the wires in kRoutingWires.
void ResultQueryTab::getSelectedObjects(QString wireName)
{
    if (!isVisible() || selectedCategoryIds().isEmpty())
        return;
    QStringList names;
    std::vector<uint> data;
    const int name = nameColumn();
    for (const QTreeWidgetItem* row : m_pSearchResultsTreeWidget->selectedItems()) {
        const QString uoid = row->text(uoidColumn());
        if (isUserObject(uoid)) {
            for (const RoutingWire& wire : kRoutingWires) {
                if (wireName == QLatin1String(wire.wire))
                    emit copySingleUserObjectAsRtgPoint(wire.point, objectIdOf(uoid));
            }
            continue;
        }
        // names and data run in parallel: the object of names[i] lies at data[3i] to data[3i+2] as
        // map, object and type, so two rows give 2 names and 6 numbers. An empty name is appended
        // when there is no name column, since skipping it would shift the later ones.
        names.append(name >= 0 ? row->text(name) : QString());
        data.push_back(DbsCore::uoidGetMapIndex(uoid));
        data.push_back(objectIdOf(uoid));
        data.push_back(typeIdOf(uoid));
    }
    if (!data.empty())
        emit selectedObjects(wireName, names, data);
}

bool ResultQueryTab::selectedPostcodePlaces(std::vector<PostcodePlace>& places)
{
    if (!isVisible() || !postcodeCategorySelected())
        return false;
    const CategorySearchResults* results = firstSelectedResults();
    if (results == nullptr)
        return false;
    const int name = results->columnPosition(L"NAME");
    const auto nameOf = [&](const QTreeWidgetItem* row) { return name >= 0 ? row->text(name) : QString(); };
    if (selectedCategoryIds().first() == kPostcodeAreaCategory) {
        if (!m_pAreaPositions)
            m_pAreaPositions = std::make_unique<magma::Mpv2LatLon>(m_pDbsSys->atlasComposer(), dmIcon);
        for (const QTreeWidgetItem* row : m_pSearchResultsTreeWidget->selectedItems()) {
            std::vector<MpvIds> objects;
            m_pDbsSys->info().dbs2mpv({dbsIdsOf(row->text(uoidColumn()))}, objects);
            const std::vector<TmPoint<int>> points = m_pAreaPositions->objectsPoints(objects);
            // Begins as a place without a position and stays so if the area's objects yield no
            // points; highlightSelectedPostcodes() reports such a place.
            PostcodePlace place{Point32bit(kNoPosition, kNoPosition), TmRect<int>(), nameOf(row)};
            if (!points.empty()) {
                place.at = geometry::VectorC(points.data(), static_cast<unsigned>(points.size())).centerOfMass();
                // Each point widens the rectangle by itself and the unit to its left and below, so
                // a lone point (10, 20) contributes 9, 19 to 10, 20 and the result has an extent.
                for (const TmPoint<int>& point : points)
                    place.bounds = TmRect<int>(std::min(place.bounds.x0, point.x - 1), std::min(place.bounds.y0, point.y - 1),
                                               std::max(place.bounds.x1, point.x), std::max(place.bounds.y1, point.y));
            }
            places.push_back(std::move(place));
        }
        return true;
    }
    // The position of a detailed postcode is part of its UOID; these are the places of its two
    // coordinates there.
    const int xPart = results->uoidColumnIndex(L"PACK2");
    const int yPart = results->uoidColumnIndex(L"PACK3");
    if (xPart < 0 || yPart < 0)
        return false;
    for (const QTreeWidgetItem* row : m_pSearchResultsTreeWidget->selectedItems()) {
        const QString uoid = row->text(uoidColumn());
        const Point32bit at(DbsCore::uoidColumn(uoid, xPart).toInt(), DbsCore::uoidColumn(uoid, yPart).toInt());
        places.push_back({at, TmRect<int>(at.x - 1, at.y - 1, at.x, at.y), nameOf(row)});
    }
    return true;
}

// Puts an icon on each selected postcode that has a position and moves the view to show them
// together. Block state 33 goes out before the work and 32 after it, also when there is nothing to
// show, so a return in between would leave out the second.
void ResultQueryTab::highlightSelectedPostcodes()
{
    emit setBlockState(33);
    std::vector<PostcodePlace> places;
    if (m_pPostcodeProfile != nullptr && selectedPostcodePlaces(places)) {
        bool failed = false;
        TmRect<int> bounds;
        for (const PostcodePlace& place : places) {
            const Point32bit& at = place.at;
            if (at.x == kNoPosition && at.y == kNoPosition) {
                failed = true;
                // Skipped before the bounds are merged, as the marker value would stretch the view
                // to the end of the integer range.
                continue;
            }
            // Positions are given latitude first.
            kanagom::usrObject icon(m_pPostcodeProfile.get(), "name", kanagom::atWstring,
                                    place.name.toStdWString().c_str(), "position", kanagom::atCoord, at.y, at.x,
                                    "icon_file_path", kanagom::atFilePath, L"postcode-blue.png", nullptr);
            bounds = TmRect<int>(std::min(bounds.x0, place.bounds.x0), std::min(bounds.y0, place.bounds.y0),
                                 std::max(bounds.x1, place.bounds.x1), std::max(bounds.y1, place.bounds.y1));
        }
        if (bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1) {
            // An eighth of the extent is added on each side: bounds 800 wide get 100 left and
            // right, 1000 in total. The division drops fractions, so a single postcode, 1 unit
            // wide, gets no margin.
            const int dx = (bounds.x1 - bounds.x0) / 8;
            const int dy = (bounds.y1 - bounds.y0) / 8;
            emit adaptView(Rect32bit(bounds.x0 - dx, bounds.y0 - dy, bounds.x1 + dx, bounds.y1 + dy));
        }
        // Told once after the loop, however many postcodes had no position.
        if (failed) {
            const QString text = tr("At least one of selected postcodes cannot be shown on the map.");
            m_pDbsSys->showStatusBarMessage(text, QString(), -1);
            bss::AnApplication::messageInformation(tr("Locating postcodes"), text, QMessageBox::Ok);
        }
    }
    emit setBlockState(32);
}

void ResultQueryTab::getSelectedPostcodes(QString wireName)
{
    std::vector<PostcodePlace> places;
    if (!selectedPostcodePlaces(places))
        return;
    for (const PostcodePlace& place : places) {
        // toInt() gives 0 for a part that is no number, so a row whose two coordinates both fail
        // to parse ends up at 0, 0 and is not sent.
        if (place.at.x != 0 || place.at.y != 0)
            emit selectedPostcode(wireName, place.at);
    }
}
