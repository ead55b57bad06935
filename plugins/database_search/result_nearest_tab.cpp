/*
 * Shows objects found near a point as rows of a tree and passes the selected ones on to the map,
 * the clipboard or other parts of the program. Rows are added with the distance as plain metres in
 * a hidden column; finishFill() must follow the last one to write the readable distances and sort.
 * The hidden columns are the data store: sorting, unit changes, highlighting and the answer to
 * getSelectedObjects() read the numbers back from their text. Context menu and default action come
 * from the application's action lists.
 */
#include "database_search/result_nearest_tab.h"

#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "common/unit_convertor.h"
#include "database_search/clipboard_text.h"
#include "database_search/dbs_sys.h"
#include "kanagom/highlights_profile.h"

#include <QHeaderView>
#include <QMenu>

// Compares the distance column by the hidden metres, because formatted texts sort wrongly: as text
// "1200" comes before "900". For the hidden columns no row is less than another, and the columns
// before the distance use the base class order.
bool NearestTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const QTreeWidget* tree = treeWidget();
    const int column = tree != nullptr ? tree->sortColumn() : 0;
    if (column == ResultNearestTab::DistanceText)
        return text(ResultNearestTab::Metres).toUInt() < other.text(ResultNearestTab::Metres).toUInt();
    if (column > ResultNearestTab::DistanceText)
        return false;
    return qex::SortableTreeWidgetItem::operator<(other);
}

ResultNearestTab::ResultNearestTab(QWidget* parent, DbsSys& dbsSys, const QString& caption)
    : QWidget(parent), m_pDbsSys(&dbsSys), m_caption(caption), m_highlights(dbsSys)
{
    setupUi(this);
    setWindowTitle(tr("Search results"));
    // The circuit links this tab's signals and slots to the program's actions. Without it the tab
    // still opens and lists its rows, and a warning is logged.
    if (app::Circuit* circuit = dbsSys.app().wires().value(QStringLiteral("DATABASE-CIR")))
        circuit->connectExternalObject(QStringLiteral("DBSSYS-NEARESTTAB"), this);
    else
        g_log.warning(false, L"ResultNearestTab: no circuit DATABASE-CIR, the tab's actions are not wired");
    m_pSearchResultsTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_pSearchResultsTreeWidget, &QWidget::customContextMenuRequested, this, &ResultNearestTab::showContextMenu);
    connect(m_pSearchResultsTreeWidget, &QTreeWidget::itemDoubleClicked, this, &ResultNearestTab::activateDefaultAction);
    connect(m_MapToolButton, &QPushButton::clicked, this, &ResultNearestTab::activateDefaultAction);
    connect(m_CloseTabToolButton, &QPushButton::clicked, this, &ResultNearestTab::close);
}

// The order of the strings must match the Column enum. Note that the object id comes before the
// type id in the row but after it in the parameters. The distance text stays empty until
// unitsSystemChanged() writes it.
void ResultNearestTab::addNearestObject(const QString& type, const QString& name, const QString& description,
                                        unsigned distance, unsigned mapIndex, unsigned typeId, unsigned objectId)
{
    auto* item = new NearestTreeWidgetItem(QStringList{type, name, description, QString(), QString::number(distance),
                                                       QString::number(mapIndex), QString::number(objectId),
                                                       QString::number(typeId)});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_pSearchResultsTreeWidget->addTopLevelItem(item);
}

// Formats each distance anew from the stored metres, not from the shown text, so repeated unit
// changes add no rounding error. The metres stay as they are, and with them the order by distance.
void ResultNearestTab::unitsSystemChanged()
{
    const velm::UnitConvertor* units = m_pDbsSys->app().unitsConvertor();
    for (int i = 0; i < m_pSearchResultsTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pSearchResultsTreeWidget->topLevelItem(i);
        std::wstring text;
        units->format(row->text(Metres).toUInt(), velm::UnitConvertor::Distance, text, 2,
                      velm::UnitConvertor::SignificantDigits);
        row->setText(DistanceText, QString::fromStdWString(text));
    }
}

void ResultNearestTab::finishFill()
{
    unitsSystemChanged();
    m_pSearchResultsTreeWidget->sortItems(DistanceText, Qt::AscendingOrder);
}

void ResultNearestTab::copyResultsToClipboard()
{
    copyTreeToClipboard(*m_pSearchResultsTreeWidget, 4);
}

// Hides QWidget::close(), so the close button hands the tab to DbsSys instead of just closing the
// widget.
void ResultNearestTab::close()
{
    m_pDbsSys->closeResultsTab(this);
}

// Runs on a double click and on the map button. Exceptions are reported here because they must not
// pass through Qt's event handling.
void ResultNearestTab::activateDefaultAction()
{
    try {
        m_pDbsSys->app().activateDefaultAction(QStringLiteral("DBSCTX"));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void ResultNearestTab::showContextMenu(const QPoint& position)
{
    try {
        QMenu menu(this);
        m_pDbsSys->app().populateActionList(QStringLiteral("DBSCTX"), &menu);
        QMenu* routing = menu.addMenu(tr("Routing"));
        m_pDbsSys->app().populateActionList(QStringLiteral("DBSCTXRTG"), routing);
        // Without routing in the program the submenu would open on nothing.
        if (routing->isEmpty())
            menu.removeAction(routing->menuAction());
        // Both signals go out before exec(), which blocks until the menu is closed; sent later,
        // they would come too late for the menu being shown.
        emit dbsObjectAsSearchAreaEnabled(false);
        emit closeForRoutingEnabledDBS(false);
        // A scroll area reports the menu position in viewport coordinates, so the viewport has to
        // convert it, not the tree itself.
        menu.exec(m_pSearchResultsTreeWidget->viewport()->mapToGlobal(position));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

// Answers a request with the selected rows, passing wireName back unchanged. A hidden tab stays
// silent, and so does one without a selection.
void ResultNearestTab::getSelectedObjects(QString wireName)
{
    if (!isVisible())
        return;
    QStringList names;
    std::vector<uint> data;
    for (const QTreeWidgetItem* row : m_pSearchResultsTreeWidget->selectedItems()) {
        names.append(row->text(1));
        // Three numbers per name, in the order sheet index, object id, type id. With two rows
        // selected there are 2 names and 6 numbers, those of the second row starting at position
        // 3.
        for (const Column column : {MapIndex, ObjectId, TypeId})
            data.push_back(row->text(column).toUInt());
    }
    if (!data.empty())
        emit selectedObjects(wireName, names, data);
}

// Highlights the selected rows on the map as one group. All conditions are tested before start(),
// so a group that was begun also reaches highlightEnd().
void ResultNearestTab::highlightSelectedObjects()
{
    const QList<QTreeWidgetItem*> rows = m_pSearchResultsTreeWidget->selectedItems();
    if (!isVisible() || rows.isEmpty() || m_pDbsSys->map() == nullptr)
        return;
    HighlightsProfile* highlights = m_pDbsSys->map()->highlightsProfile();
    if (highlights == nullptr)
        return;
    const unsigned id = m_highlights.start(*highlights, m_caption);
    for (const QTreeWidgetItem* row : rows) {
        // DbsIds takes the type first, then the sheet, then the object, another order than the
        // columns have. Type and sheet are cut to 16 bits, so they must not exceed 65535.
        const DbsIds ids(static_cast<std::uint16_t>(row->text(TypeId).toUInt()),
                         static_cast<std::uint16_t>(row->text(MapIndex).toUInt()), row->text(ObjectId).toUInt());
        highlights->highlight(row->text(1).toStdWString(), std::vector<DbsIds>{ids}, id);
    }
    highlights->highlightEnd(id);
}
