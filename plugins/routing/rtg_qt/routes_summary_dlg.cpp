/*
 * Shows a table with a row per route and turns actions on the selected row into signals. newRoute
 * adds a row and stores the route id and the length in metres as text in two hidden columns. The
 * other methods work from these cells: routeDeleted finds its row by the id, unitsSystemChanged
 * formats the metres again, and the delete and highlight slots emit the id. The widget does not
 * act on routes itself; a row goes away only when routeDeleted is called.
 */
#include "rtg_qt/routes_summary_dlg.h"

#include "rtg_qt/routing_subsystem.h"
#include "rtg_qt/routing_subsystem_internal.h"

#include "bss/an_application.h"
#include "bss/circuit.h"
#include "common/exception.h"
#include "common/unit_convertor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace rtg_qt {

// Builds the button bar and the table, then registers the widget in the circuit and connects its
// own controls. The child widgets and layouts belong to this widget through Qt's parent ownership.
RoutesSummaryDlg::RoutesSummaryDlg(RoutingSubsystem& subsystem, QWidget* parent) : QWidget(parent), m_subsystem(subsystem)
{
    setObjectName(QStringLiteral("RoutesSummaryDlg"));
    resize(480, 240);
    setWindowTitle(tr("Routing results"));
    setWindowIcon(QApplication::windowIcon());
    auto* vbox = new QVBoxLayout(this);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    vbox->setSpacing(0);
    vbox->setContentsMargins(4, 4, 4, 4);
    auto* hbox = new QHBoxLayout();
    hbox->setObjectName(QStringLiteral("hboxLayout"));
    hbox->setSpacing(0);
    hbox->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("Summary of all routes"), this);
    label->setObjectName(QStringLiteral("TextLabel1"));
    hbox->addWidget(label);
    hbox->addItem(new QSpacerItem(101, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pMapToolButton = new QPushButton(this);
    m_pMapToolButton->setObjectName(QStringLiteral("m_pMapToolButton"));
    m_pMapToolButton->setIcon(QIcon(QStringLiteral(":/pics/buttonoutputmap.png")));
    m_pMapToolButton->setToolTip(tr("Show selected route on map"));
    m_pMapToolButton->setMaximumSize(20, 18);
    hbox->addWidget(m_pMapToolButton);
    m_pClearMapToolButton = new QPushButton(this);
    m_pClearMapToolButton->setObjectName(QStringLiteral("m_pClearMapToolButton"));
    m_pClearMapToolButton->setIcon(QIcon(QStringLiteral(":/pics/buttonoutdelete.png")));
    m_pClearMapToolButton->setToolTip(tr("Hide selected route on map"));
    m_pClearMapToolButton->setMaximumSize(20, 18);
    hbox->addWidget(m_pClearMapToolButton);
    vbox->addLayout(hbox);
    m_pRoutesSummaryTreeWidget = new QTreeWidget(this);
    m_pRoutesSummaryTreeWidget->setObjectName(QStringLiteral("m_pRoutesSummaryTreeWidget"));
    vbox->addWidget(m_pRoutesSummaryTreeWidget);

    QTreeWidget* tree = m_pRoutesSummaryTreeWidget;
    tree->setColumnCount(8);
    tree->setHeaderLabels({tr("Route"), tr("Type"), tr("Length"), tr("Time"), tr("Consumption"), tr("Costs"), QString(),
                           QString()});
    // Both hidden columns are data storage for the row, which is why their header labels are
    // empty.
    tree->setColumnHidden(ColId, true);
    tree->setColumnHidden(ColMetres, true);
    tree->setRootIsDecorated(false);
    // With sorting on, a row's index follows the sort order and not the order of insertion, so
    // rows are looked up by their id or name.
    tree->setSortingEnabled(true);
    tree->header()->setSortIndicatorShown(true);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);

    // The circuit may be absent from the wires; the widget is then left unregistered, but its
    // local connections below are still made.
    if (app::Circuit* circuit = subsystem.app().wires().value(QStringLiteral("ROUTING-CIR")))
        circuit->connectExternalObject(QStringLiteral("RTGSYS-SUMMARYOUTPUTTAB"), this);
    // qOverload<>() picks the slot without arguments, since the name is shared with a slot taking
    // a row and with the signal.
    connect(m_pMapToolButton, &QPushButton::clicked, this, qOverload<>(&RoutesSummaryDlg::highlightRouteOnMap));
    connect(m_pClearMapToolButton, &QPushButton::clicked, this, &RoutesSummaryDlg::unhighlightRouteOnMap);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { activateDefaultAction(item); });
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &RoutesSummaryDlg::showContextMenu);
}

// Compares the whole name, case included, with the names now in the table.
bool RoutesSummaryDlg::isRouteNameUnique(const QString& name) const
{
    for (int i = 0; i < m_pRoutesSummaryTreeWidget->topLevelItemCount(); ++i)
        if (m_pRoutesSummaryTreeWidget->topLevelItem(i)->text(ColRoute) == name)
            return false;
    return true;
}

// Changes name in place, trying numbers from 2 upwards: with "Home" and "Home (2)" in the table,
// "Home" becomes "Home (3)". The loop ends because the table holds a finite number of names.
// newRoute does not call this, so a caller that wants distinct names has to do so beforehand.
void RoutesSummaryDlg::makeRouteNameUnique(QString& name) const
{
    if (isRouteNameUnique(name))
        return;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (isRouteNameUnique(candidate)) {
            name = candidate;
            return;
        }
    }
}

void RoutesSummaryDlg::newRoute(const QString& name, routing::ARouting::OptimizationMode optimization, uint length,
                                uint time, double litres, uint routeID)
{
    // Stays empty when there is no unit convertor, which leaves the consumption cell blank.
    std::wstring consumption;
    if (const velm::UnitConvertor* units = m_subsystem.app().unitsConvertor())
        units->format(litres, velm::UnitConvertor::Volume, consumption, 2, velm::UnitConvertor::SignificantDigits);
    const double fuelCost = m_subsystem.fuelCost();
    // A price of zero or less counts as not set and gives a notice instead of a cost. Otherwise
    // 6.5 litres at a price of 2 give 13, written in the currency format of the default locale.
    const QString costs =
        fuelCost > 0 ? QLocale().toCurrencyString(litres * fuelCost) : tr("Fuel price not specified");
    // The texts must stand in column order, with the id and the metres last, because the other
    // methods read them back by column.
    auto* row = new QTreeWidgetItem({name, RoutingSubsystem::optimizationModeName(optimization),
                                     QString::fromStdWString(m_subsystem.formatDistance(length, 2)),
                                     RoutingSubsystem::formatTime(time, false), QString::fromStdWString(consumption),
                                     costs, QString::number(routeID), QString::number(length)});
    m_pRoutesSummaryTreeWidget->addTopLevelItem(row);
    // Names and cost texts are read whole, not cut by a narrow column.
    for (int c = ColRoute; c <= ColCosts; ++c)
        m_pRoutesSummaryTreeWidget->resizeColumnToContents(c);
}

// Removes the first row with this id; an id that is not in the table changes nothing.
void RoutesSummaryDlg::routeDeleted(uint routeID)
{
    for (int i = 0; i < m_pRoutesSummaryTreeWidget->topLevelItemCount(); ++i)
        if (m_pRoutesSummaryTreeWidget->topLevelItem(i)->text(ColId).toUInt() == routeID) {
            // takeTopLevelItem hands the row over to the caller, so it has to be deleted here.
            delete m_pRoutesSummaryTreeWidget->takeTopLevelItem(i);
            return;
        }
}

void RoutesSummaryDlg::unitsSystemChanged()
{
    for (int i = 0; i < m_pRoutesSummaryTreeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_pRoutesSummaryTreeWidget->topLevelItem(i);
        // The input is the stored metres and not the old cell text, so repeated changes of units
        // add no rounding error.
        row->setText(ColLength, QString::fromStdWString(m_subsystem.formatDistance(row->text(ColMetres).toUInt(), 2)));
    }
}

// Returns 0 when nothing is selected; deleteSelectedRoute and unhighlightRouteOnMap rely on this
// to emit nothing in that case.
uint RoutesSummaryDlg::selectedRouteId() const
{
    const QList<QTreeWidgetItem*> selected = m_pRoutesSummaryTreeWidget->selectedItems();
    return selected.isEmpty() ? 0 : selected.front()->text(ColId).toUInt();
}

void RoutesSummaryDlg::showContextMenu(const QPoint& position)
{
    // The position of the request is relative to the tree's viewport, so the viewport is passed
    // along with it.
    internal::execActionListMenu(m_subsystem.app(), QStringLiteral("RTGSUMMARYCTX"), m_pRoutesSummaryTreeWidget->viewport(), position);
}

// Takes the default from the same action list as the context menu. The clicked row is not used
// here.
void RoutesSummaryDlg::activateDefaultAction(QTreeWidgetItem*)
{
    internal::activateActionListDefault(m_subsystem.app(), QStringLiteral("RTGSUMMARYCTX"));
}

// Only asks for the deletion; the row stays in the table until routeDeleted reports the id.
void RoutesSummaryDlg::deleteSelectedRoute()
{
    if (const uint id = selectedRouteId())
        emit deleteRoute(id);
}

void RoutesSummaryDlg::highlightRouteOnMap()
{
    const QList<QTreeWidgetItem*> selected = m_pRoutesSummaryTreeWidget->selectedItems();
    if (!selected.isEmpty())
        highlightRouteOnMap(selected.front());
}

// The emit calls the signal of the same name, which takes an id and a flag; the argument types
// keep it apart from the two slots.
void RoutesSummaryDlg::highlightRouteOnMap(QTreeWidgetItem* pItem)
{
    if (pItem)
        emit highlightRouteOnMap(pItem->text(ColId).toUInt(), true);
}

void RoutesSummaryDlg::unhighlightRouteOnMap()
{
    // The false asks for the highlight to be removed, through the same signal that sets it.
    if (const uint id = selectedRouteId())
        emit highlightRouteOnMap(id, false);
}

} // namespace rtg_qt
