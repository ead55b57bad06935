/*
 * Shows one highlight group's rows and turns clicks on them into actions on stored objects.
 * Selecting a group fetches its highlights through the tube and builds their rows; the hidden
 * cells of a row hold the ids that later actions are addressed with, so a row can be acted on
 * without fetching again. The pointer to the current group decides whether news from outside
 * concerns the rows on show. Code that changes listed rows by itself blocks the list's signals
 * first, since a changed cell is otherwise taken for a click on a check box. Longer work is
 * enclosed by setBlockState(33) and setBlockState(32), which have to stay paired.
 */
#include "objectdesk/result_highlight.h"

#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/circuit.h"
#include "bss/profile_highlights_ufo.h"
#include "common/colour.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "widgets/qex_string_list.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

namespace {

const char* const kHighlights = "highlights";
// Where a row keeps the packed colour its cell shows.
constexpr int kColourRole = Qt::UserRole;

using qex::WaitCursor;

// Reads back what joined() wrote: "5,7" gives {5, 7} and an empty cell gives no numbers. A part
// that is not a number would come out as 0, as toUInt() does on failure.
std::vector<unsigned> numbersOf(const QString& text)
{
    std::vector<unsigned> numbers;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        numbers.push_back(part.toUInt());
    return numbers;
}

// Keeps order and repeats, because deleteSelectedHighlights takes numbers out one occurrence at a
// time; no numbers give an empty text.
QString joined(const std::vector<unsigned>& numbers)
{
    QStringList parts;
    for (const unsigned n : numbers)
        parts.append(QString::number(n));
    return parts.join(QLatin1Char(','));
}

// Builds the filter for a whole group; newHighlight adds "highlight_name" to the result to narrow
// it to one highlight.
kanagom::usrObjectLoose highlightsOf(const QString& group)
{
    kanagom::usrObjectLoose filter;
    filter.attr("_profile") = std::string(kHighlights);
    filter.attr("group_name") = group.toStdWString();
    return filter;
}

} // namespace

// The subsystem must not be null, as the initialisers already go through it. Application and tube
// are kept for the life of the tab, while the map is asked for anew at each use, since there may
// be none.
ResultHighlight::ResultHighlight(UfoSys* subsystem, QWidget* parent)
    : QWidget(parent), m_pSubsystem(subsystem), m_pApplication(&subsystem->app()),
      m_pTube(subsystem->app().tube())
{
    // Creates the widgets that everything below configures, so it has to come first.
    setupUi(this);
    if (app::Circuit* circuit = m_pApplication->wires().value(QStringLiteral("UFO-CIR")))
        circuit->connectExternalObject(QStringLiteral("UFOSYS-HIGHLIGHTSTAB"), this);
    else
        g_log.warning(false, L"ResultHighlight: no circuit UFO-CIR, the tab is not wired");
    m_pHighlightsGroupsTreeWidget->setHeaderLabels({tr("Group")});
    m_pHighlightsGroupsTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Four columns are set before the two labels: setHeaderLabels does not reduce the count, and
    // the two unlabelled columns must exist to be hidden.
    m_pHighlightsDataTreeWidget->setColumnCount(4);
    m_pHighlightsDataTreeWidget->setHeaderLabels({tr("Name"), tr("Color")});
    m_pHighlightsDataTreeWidget->hideColumn(HighlightId);
    m_pHighlightsDataTreeWidget->hideColumn(ObjectIds);
    m_pHighlightsDataTreeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sorted lists read from A to Z; Qt's own first order is the reverse.
    m_pHighlightsGroupsTreeWidget->sortByColumn(0, Qt::AscendingOrder);
    m_pHighlightsDataTreeWidget->sortByColumn(Name, Qt::AscendingOrder);

    connect(m_pCloseTabButton, &QPushButton::clicked, this, &ResultHighlight::hideTab);
    connect(m_pHighlightsGroupsTreeWidget, &QTreeWidget::itemSelectionChanged, this,
            &ResultHighlight::highlightsGroupSelected);
    // itemChanged reports a change of text, background or stored data as well as of the check
    // state. Code here that alters listed rows therefore needs a QSignalBlocker on the list, or
    // the change would be applied to the highlight as a show or hide.
    connect(m_pHighlightsDataTreeWidget, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { highlightsVisibilityChanged(item); });
    connect(m_pHighlightsDataTreeWidget, &QTreeWidget::itemExpanded, this,
            &ResultHighlight::resizeHighlightsDataTreeWidgetColumns);
    connect(m_pHighlightsDataTreeWidget, &QWidget::customContextMenuRequested, this,
            &ResultHighlight::showContextMenu);
}

// Null when no map is there; callers have to check before use.
HighlightsProfile* ResultHighlight::profile() const
{
    bss::AMap* map = m_pSubsystem->map();
    return map != nullptr ? map->highlightsProfile() : nullptr;
}

void ResultHighlight::hideTab()
{
    emit hideHighlightsTab();
}

void ResultHighlight::resizeHighlightsDataTreeWidgetColumns()
{
    m_pHighlightsDataTreeWidget->resizeColumnToContents(Name);
}

void ResultHighlight::xmlDocumentsChanged(bool bPDCDocChanged, bool, bool)
{
    if (!bPDCDocChanged)
        return;
    // Forgetting the current group forces a reload: with the same group still selected,
    // highlightsGroupSelected would otherwise return early and leave the old rows in place.
    m_pCurrentGroupItem = nullptr;
    highlightsGroupSelected();
}

// Stores the colour twice: as a background to be seen, and as the packed number, which
// paintFromChildren compares and hands on without converting a QColor back.
void ResultHighlight::paint(QTreeWidgetItem& row, unsigned colour)
{
    const velm::Colour c(colour);
    row.setBackground(Colour, QColor(c.rValue(), c.gValue(), c.bValue()));
    row.setData(Colour, kColourRole, colour);
}

void ResultHighlight::paintFromChildren(QTreeWidgetItem& parent)
{
    // A parent without children counts as having no shared colour, which also keeps child(0) below
    // from being null. With one child the loop does not run and its colour is taken; with stored
    // colours 255, 255, 256 the parent's cell is blanked.
    bool same = parent.childCount() > 0;
    for (int i = 1; i < parent.childCount() && same; ++i)
        same = parent.child(i)->data(Colour, kColourRole) == parent.child(0)->data(Colour, kColourRole);
    if (same) {
        paint(parent, parent.child(0)->data(Colour, kColourRole).toUInt());
    } else {
        parent.setBackground(Colour, QBrush());
        parent.setData(Colour, kColourRole, QVariant());
    }
}

void ResultHighlight::addHighlightRows(const kanagom::usrObject& highlight)
{
    HighlightsProfile* highlights = profile();
    if (highlights == nullptr)
        return;
    // Comes after the check for a profile, so that the early return does not leave a 33 without
    // its 32.
    emit setBlockState(33);
    QTreeWidget& list = *m_pHighlightsDataTreeWidget;
    list.setUpdatesEnabled(false);
    // Sorting is off while the row is filled, so it is not moved at each change, and fixed
    // sections spare measuring the columns again for each cell. The blocker keeps the new check
    // states and texts from reaching highlightsVisibilityChanged; it lasts to the end of the
    // method.
    list.setSortingEnabled(false);
    list.header()->setSectionResizeMode(QHeaderView::Fixed);
    const QSignalBlocker blocker(&list);

    const std::vector<unsigned short> data =
        highlight.attrExists("highlight_data") ? highlight.attrc("highlight_data").ushortArray()
                                               : std::vector<unsigned short>();
    const std::vector<std::wstring> names =
        highlight.attrExists("names") ? highlight.attrc("names").wstringArray() : std::vector<std::wstring>();
    const unsigned id = highlight.attrc("_id").value(0u);
    const unsigned n = highlights->highlightDataStructureItems();
    // The data is a flat array with n values per item. The division drops an incomplete last item:
    // 25 values with n = 12 make 2 items. With n = 0 there are none, which avoids dividing by
    // zero.
    const unsigned count = n > 0 ? static_cast<unsigned>(data.size()) / n : 0;
    const bool route = highlight.attrExists("route") && highlight.attrc("route").value(false);
    // The stored flag alone is not enough: there must be an item, and the last item must have a
    // user-object number other than 0. The test for count comes first, as count - 1 would wrap
    // around at 0.
    const bool expandable = highlight.attrExists("expandable") && highlight.attrc("expandable").value(false) &&
                            count > 0 && highlights->userObjectId(data, count - 1) != 0;

    auto* row = new qex::SortableTreeWidgetItem(
        QStringList{QString::fromStdWString(highlight.attrc("highlight_name").value(L"")), QString(),
                    QString::number(id), QString()});
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    list.addTopLevelItem(row);

    // Visibility is bit 0 of the item's value at index 9; with n = 12, item 2 is read at 2 * 12 +
    // 9 = 33. The item must exist, hence the test of count before itemVisible(0).
    const auto itemVisible = [&](unsigned i) { return (data[i * n + 9] & 1) != 0; };
    // A route carries its visibility and colour in attributes of its own; other highlights take
    // both from their first item, or count as hidden with colour 0 when they have no items.
    const bool visible = route ? highlight.attrc("visible").value(false) : (count > 0 && itemVisible(0));
    const unsigned base = route ? highlight.attrc("color").value(0u)
                                : (count > 0 ? highlights->entityColor(highlight, 0) : 0u);
    std::vector<unsigned> numbers;
    // A start value that the first item's number is not expected to equal, so that the first item
    // is not skipped as a repeat.
    unsigned previous = 0xFFFFFFFFu;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned number = highlights->userObjectId(data, i);
        // Items of one object that follow each other share a row, whose check state and colour
        // come from the first of them. Only neighbours are merged: 5, 5, 7, 5 gives 5, 7, 5.
        if (number == previous)
            continue;
        previous = number;
        if (expandable) {
            // Names are looked up by the object's number, not by the item's position; a number
            // beyond the list gives an empty name.
            const QString name = number < names.size() ? QString::fromStdWString(names[number]) : QString();
            auto* object = new qex::SortableTreeWidgetItem(
                row, QStringList{name, QString(), QString::number(id), QString::number(number)});
            object->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            object->setCheckState(Name, itemVisible(i) ? Qt::Checked : Qt::Unchecked);
            paint(*object, highlights->entityColor(highlight, i));
        }
        // Gathered for highlights without object rows too, since applyToRow reads the numbers from
        // the highlight row's cell.
        numbers.push_back(number);
    }
    row->setText(ObjectIds, joined(numbers));
    if (expandable) {
        row->setCheckState(Name, visible ? Qt::Checked : Qt::Unchecked);
        paintFromChildren(*row);
    } else {
        row->setCheckState(Name, visible ? Qt::Checked : Qt::Unchecked);
        paint(*row, base);
    }

    list.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Turning sorting on again sorts at once by the column and order last set, which puts the new
    // row in its place.
    list.setSortingEnabled(true);
    list.setUpdatesEnabled(true);
    emit setBlockState(32);
}

void ResultHighlight::highlightsGroupSelected()
{
    const QList<QTreeWidgetItem*> selected = m_pHighlightsGroupsTreeWidget->selectedItems();
    if (selected.isEmpty()) {
        m_pHighlightsDataTreeWidget->clear();
        m_pCurrentGroupItem = nullptr;
        return;
    }
    // Avoids a fetch and a rebuild when the group on show is reported as selected again;
    // xmlDocumentsChanged clears the pointer to get past this.
    if (selected.first() == m_pCurrentGroupItem)
        return;
    m_pCurrentGroupItem = selected.first();
    m_pHighlightsDataTreeWidget->clear();
    bool decorated = false;
    for (const kanagom::usrObject& highlight : m_pTube->fetch(highlightsOf(m_pCurrentGroupItem->text(0)))) {
        addHighlightRows(highlight);
        decorated = decorated || (highlight.attrExists("expandable") && highlight.attrc("expandable").value(false));
    }
    m_pHighlightsDataTreeWidget->setRootIsDecorated(decorated);
}

void ResultHighlight::fitGroupList()
{
    const QScrollBar* bar = m_pHighlightsGroupsTreeWidget->verticalScrollBar();
    // Column, scroll bar if shown, and 3 more pixels: 120 + 17 + 3 fixes the list at 140.
    m_pHighlightsGroupsTreeWidget->setFixedWidth(m_pHighlightsGroupsTreeWidget->columnWidth(0) +
                                                 (bar->isVisible() ? bar->width() : 0) + 3);
    m_pHighlightsGroupsTreeWidget->resizeColumnToContents(0);
}

void ResultHighlight::newHighlight(QString highlightsGroupName, QString highlightName)
{
    const QList<QTreeWidgetItem*> found =
        m_pHighlightsGroupsTreeWidget->findItems(highlightsGroupName, Qt::MatchExactly, 0);
    QTreeWidgetItem* group = found.isEmpty() ? nullptr : found.first();
    if (group == nullptr) {
        group = new qex::SortableTreeWidgetItem(QStringList{highlightsGroupName});
        m_pHighlightsGroupsTreeWidget->addTopLevelItem(group);
    }
    // Rows are added just for the group on show. Another group, including one created above, gets
    // its rows from the fetch made when it is selected.
    if (group == m_pCurrentGroupItem) {
        kanagom::usrObjectLoose filter = highlightsOf(highlightsGroupName);
        filter.attr("highlight_name") = highlightName.toStdWString();
        const std::vector<kanagom::usrObject> highlights = m_pTube->fetch(filter);
        if (!highlights.empty()) {
            addHighlightRows(highlights.front());
            // Switches the decoration on but not off, because highlights already listed may need
            // it.
            if (highlights.front().attrExists("expandable") && highlights.front().attrc("expandable").value(false))
                m_pHighlightsDataTreeWidget->setRootIsDecorated(true);
        }
    }
    fitGroupList();
}

QTreeWidgetItem* ResultHighlight::highlightRow(const QString& name) const
{
    for (int i = 0; i < m_pHighlightsDataTreeWidget->topLevelItemCount(); ++i) {
        if (m_pHighlightsDataTreeWidget->topLevelItem(i)->text(Name) == name)
            return m_pHighlightsDataTreeWidget->topLevelItem(i);
    }
    return nullptr;
}

void ResultHighlight::highlightVisibilityChanged(QString highlightsGroupName, QString highlightName, bool bShow)
{
    if (m_pCurrentGroupItem == nullptr || m_pCurrentGroupItem->text(0) != highlightsGroupName)
        return;
    if (QTreeWidgetItem* row = highlightRow(highlightName)) {
        // The change comes from outside; without the blocker, ticking the box would send "show" or
        // "hide" back to the highlight.
        const QSignalBlocker blocker(m_pHighlightsDataTreeWidget);
        row->setCheckState(Name, bShow ? Qt::Checked : Qt::Unchecked);
    }
}

void ResultHighlight::highlightDeleted(QString highlightsGroupName, QString highlightName)
{
    if (m_pCurrentGroupItem == nullptr || m_pCurrentGroupItem->text(0) != highlightsGroupName)
        return;
    // Deleting the item takes it out of the list together with its object rows. If no row has the
    // name, the pointer is null and delete does nothing.
    delete highlightRow(highlightName);
}

// An object row carries its highlight's id as well as its own number, so the same call serves both
// kinds: id 12 with the cell "7" addresses object 7 of highlight 12. Numbers passed in extraIds
// replace those of the row, and "color" is set only when a colour is given.
void ResultHighlight::applyToRow(const QTreeWidgetItem& row, const char* action, const std::vector<unsigned>* extraIds,
                                 const unsigned* colour) const
{
    kanagom::usrObjectLoose filter;
    filter.attr("_id") = row.text(HighlightId).toUInt();
    kanagom::usrObjectLoose params;
    params.attr("ids") = extraIds != nullptr ? *extraIds : numbersOf(row.text(ObjectIds));
    if (colour != nullptr)
        params.attr("color") = *colour;
    m_pTube->apply(filter, action, &params);
}

void ResultHighlight::highlightsVisibilityChanged(QTreeWidgetItem* pItem)
{
    const WaitCursor wait;
    emit setBlockState(33);
    // The signal arrives after the change, so the check state read here is the new one.
    if (pItem != nullptr && pItem->childCount() == 0)
        applyToRow(*pItem, pItem->checkState(Name) == Qt::Checked ? "show" : "hide");
    emit setBlockState(32);
}

std::vector<QTreeWidgetItem*> ResultHighlight::selectedHighlights() const
{
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < m_pHighlightsDataTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pHighlightsDataTreeWidget->topLevelItem(i);
        if (row->isSelected()) {
            rows.push_back(row);
            // A selected highlight stands for its objects, so these are not looked at. The result
            // thus never holds a row along with its parent, which deleteSelectedHighlights relies
            // on when it frees rows.
            continue;
        }
        // Without this, an unselected highlight with no object rows would be returned, as 0 chosen
        // equals 0 children.
        if (row->childCount() == 0)
            continue;
        std::vector<QTreeWidgetItem*> chosen;
        for (int c = 0; c < row->childCount(); ++c) {
            if (row->child(c)->isSelected())
                chosen.push_back(row->child(c));
        }
        // Of three object rows, two selected give those two, while all three give the highlight
        // row instead.
        if (static_cast<int>(chosen.size()) == row->childCount())
            rows.push_back(row);
        else
            rows.insert(rows.end(), chosen.begin(), chosen.end());
    }
    return rows;
}

void ResultHighlight::deleteSelectedHighlights()
{
    // Collected first: deleting rows while walking the selection would skip some.
    const std::vector<QTreeWidgetItem*> rows = selectedHighlights();
    bss::AMap* map = m_pSubsystem->map();
    // Erasing goes through bss::ProfileHighlightsUFO; with no map or a profile of another type the
    // cast gives null and nothing is deleted.
    auto* highlights = map != nullptr ? dynamic_cast<bss::ProfileHighlightsUFO*>(map->highlightsProfile()) : nullptr;
    if (rows.empty() || highlights == nullptr)
        return;
    emit setBlockState(33);
    for (QTreeWidgetItem* row : rows) {
        QTreeWidgetItem* parent = row->parent();
        if (parent == nullptr) {
            // Erases the highlight from the profile and leaves its row alone; highlightDeleted is
            // the slot that removes such a row.
            highlights->erase(row->text(HighlightId).toUInt());
            continue;
        }
        const std::vector<unsigned> gone = numbersOf(row->text(ObjectIds));
        std::vector<unsigned> left = numbersOf(parent->text(ObjectIds));
        // Takes out one occurrence per number: "5,7,5" less one row for 5 leaves "7,5", matching
        // the other object row that still stands for 5.
        for (const unsigned number : gone) {
            const auto found = std::find(left.begin(), left.end(), number);
            if (found != left.end())
                left.erase(found);
        }
        // Must precede the delete, as the highlight's id is read from the row; the parent was
        // likewise fetched beforehand.
        applyToRow(*row, "remove", &gone);
        delete row;
        const QSignalBlocker blocker(m_pHighlightsDataTreeWidget);
        parent->setText(ObjectIds, joined(left));
        // At least one object row is left here, since selectedHighlights returns the parent when
        // all are selected. The parent may gain a shared colour once the differing row is gone.
        paintFromChildren(*parent);
    }
    emit setBlockState(32);
}

void ResultHighlight::zoomSelectedHighlights()
{
    HighlightsProfile* highlights = profile();
    const std::vector<QTreeWidgetItem*> rows = selectedHighlights();
    if (highlights == nullptr || rows.empty())
        return;
    // The order matters: the old selection is dropped for the whole profile, then the chosen rows
    // are selected one by one, and last the profile's own action zooms to what is selected.
    kanagom::usrObjectLoose all;
    all.attr("_profile") = highlights->name();
    m_pTube->apply(all, "unselect", nullptr);
    for (const QTreeWidgetItem* row : rows)
        applyToRow(*row, "select");
    highlights->actionDo(highlights->actIdx("zoom_selected_objects"), nullptr);
}

void ResultHighlight::recolorSelectedHighlights()
{
    const QColor chosen = QColorDialog::getColor(Qt::white, this);
    // Cancelling the dialog gives an invalid colour, and nothing has been changed or signalled by
    // then.
    if (!chosen.isValid())
        return;
    const unsigned colour =
        velm::Colour(static_cast<unsigned char>(chosen.red()), static_cast<unsigned char>(chosen.green()),
                     static_cast<unsigned char>(chosen.blue()))
            .value();
    emit setBlockState(33);
    // paint() changes cells of listed rows, so signals stay blocked throughout the loop.
    const QSignalBlocker blocker(m_pHighlightsDataTreeWidget);
    for (QTreeWidgetItem* row : selectedHighlights()) {
        paint(*row, colour);
        // A highlight row passes the colour on to its object rows, whereas an object row makes its
        // parent's cell be worked out anew: recolouring one of two equal rows blanks it. The list
        // thus shows the new colours without a fetch.
        for (int c = 0; c < row->childCount(); ++c)
            paint(*row->child(c), colour);
        if (row->parent() != nullptr)
            paintFromChildren(*row->parent());
        applyToRow(*row, "recolor", nullptr, &colour);
    }
    emit setBlockState(32);
}

void ResultHighlight::showContextMenu(const QPoint& position)
{
    // An exception must not leave a slot and pass through Qt's event loop, so both kinds are
    // reported here.
    try {
        // The highlight actions work on the selection, so the row under the pointer is selected
        // before the menu opens.
        if (QTreeWidgetItem* row = m_pHighlightsDataTreeWidget->itemAt(position))
            row->setSelected(true);
        QMenu menu(this);
        m_pApplication->populateActionList(QStringLiteral("UFOCTX-HIGHLIGHTS"), &menu);
        // The position is relative to the viewport, not to the whole widget with its header, hence
        // the mapping through the viewport. exec() returns once the menu is closed, so the menu
        // can live on the stack.
        menu.exec(m_pHighlightsDataTreeWidget->viewport()->mapToGlobal(position));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}
