/*
 * Creates the search windows, announces them by signals and keeps track of them until they are
 * destroyed. The panels, the settings page and the result tabs are connected to widgetClosed when
 * made, so whoever deletes one, its pointer becomes null or its list entry goes. Other methods
 * therefore test a pointer for null before use, and the loops that delete tabs count on the list
 * shrinking. xmlDocumentsChanged drives the rest: it rereads the limits, refills the search panel
 * and rebuilds the postcode panel.
 */
#include "database_search/dbs_sys.h"

#include "atlas/atlas_categoriser.h"
#include "beacon/r_operator.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "database_search/dbs_settings.h"
#include "database_search/panel_dbs.h"
#include "database_search/panel_pcd.h"
#include "database_search/result_nearest_tab.h"
#include "database_search/result_query_tab.h"
#include "tie_deps/convert.h"

#include <QPixmap>

#include <algorithm>

namespace {

// The mouse modes that let the user draw a search area, and the shape each asks the map for.
struct MouseMode {
    const char* action;
    const char* shape;
};
constexpr MouseMode kMouseModes[] = {
    {"dbsMouseRectangleAction", "Rectangle"},
    {"dbsMouseEllipseAction", "Ellipse"},
    {"dbsMouseCircleAction", "Circle"},
    {"dbsMouseFloatAction", "Float"},
};

// The map view's find subsystem, which turns a drawn shape into a search area.
const char* const kFindSubsystem = "FNDSYS";

} // namespace

DbsSys::DbsSys(bss::AnApplication& application) : DbsCore(application) {}

DbsSys::~DbsSys()
{
    // free may have run before: the panel pointers are then null, the tab list empty and the
    // profile gone, so its own deletions do nothing the second time.
    free();
}

void DbsSys::init()
{
    bss::ASubsystem::init();
    const auto tables =
        AtlasCategoriser::cat(atlasComposer()).engineCategoryItems(AtlasCategoriser::FileTable, AtlasComposer::SheetOpen);
    // With no tables on open sheets there is nothing to search, so neither the panel nor the
    // user-object profile is made.
    if (tables.empty())
        return;
    m_pSearchPanel = new PanelDbs(this, nullptr);
    connect(m_pSearchPanel, &QObject::destroyed, this, &DbsSys::widgetClosed);
    emit newInputDialog(objectName(), tr("Search"), QStringLiteral("SEARCHDLG"), m_pSearchPanel);
    emit isDBSSearchDlg(true);
    // Without a map document the panel starts empty; xmlDocumentsChanged fills it later.
    if (mapDoc() != nullptr) {
        m_pSearchPanel->setCategories(categoriesList());
        m_pSearchPanel->setMaps(atlasComposer());
    }
    if (map() != nullptr)
        m_pUserObjectsProfile =
            std::make_unique<IconAndTextProfile>(this, app().tube(), map()->highlightsProfile());
}

void DbsSys::free()
{
    // Deleting a panel sets its pointer to null through widgetClosed.
    delete m_pSearchPanel;
    delete m_pPostcodePanel;
    // takeFirst unlists the tab before it is deleted, so widgetClosed finds nothing left to
    // remove.
    while (!m_resultTabs.isEmpty())
        delete m_resultTabs.takeFirst();
    m_pUserObjectsProfile.reset();
    bss::ASubsystem::free();
}

void DbsSys::loadSettings()
{
    const beacon::ROperator dbs(sfsDoc(), L"/DBS");
    // Without a document or a "/DBS" section the present limits stay in force.
    if (sfsDoc() == nullptr || !dbs.isValid())
        return;
    // A hand-edited limit below 1 would leave no room for any tab or row.
    m_maxResultTabs = std::max(1, dbs.read(L"maxresulttabs", kDefaultMaxResultTabs, std::nothrow));
    // A lower limit acts at once: going from 5 to 3 with five tabs open closes the two oldest.
    keepTabLimit(false);
    m_maxSearchResults = std::max(1u, dbs.read(L"maxcategoryresults", kDefaultMaxSearchResults, std::nothrow));
    m_nearestObjectsCount = dbs.read(L"nearest_objects_count", kDefaultNearestObjectsCount, std::nothrow);
}

void DbsSys::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    DbsCore::xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
    if (sfsChanged)
        loadSettings();
    if (m_pSearchPanel != nullptr) {
        // Changed settings alone don't touch the categories, so the panel isn't refilled for them.
        if (!mapChanged && !acmChanged)
            return;
        m_pSearchPanel->setCategories(categoriesList());
    }
    if (mapChanged && m_pPostcodePanel != nullptr)
        m_pPostcodePanel->resetFlags();
    if (!acmChanged)
        return;
    if (m_pSearchPanel != nullptr)
        m_pSearchPanel->setMaps(atlasComposer());
    // The country list comes from the atlas, so a changed atlas gets a new panel. Deleting the old
    // one makes widgetClosed emit isDBSPostcodeDlg(false) before the new one is announced.
    delete m_pPostcodePanel;
    m_pPostcodePanel = new PanelPcd(this, nullptr);
    connect(m_pPostcodePanel, &QObject::destroyed, this, &DbsSys::widgetClosed);
    if (m_pPostcodePanel->fillCountries(atlasComposer(), app().base())) {
        m_pPostcodePanel->resetFlags();
        emit newInputDialog(objectName(), tr("Postcode"), QStringLiteral("POSTCODEDLG"), m_pPostcodePanel);
        emit isDBSPostcodeDlg(true);
    } else {
        // A panel without countries is never announced as a dialog; the deletion also resets the
        // pointer through widgetClosed.
        delete m_pPostcodePanel;
    }
}

void DbsSys::tieBaseShutDown()
{
    m_tabHighlightsStay = true;
    // The tab stays listed while it is being destroyed, and widgetClosed then takes it off;
    // without that connection this loop would never end.
    while (!m_resultTabs.isEmpty())
        delete m_resultTabs.first();
    m_tabHighlightsStay = false;
    // Comes after the tabs are gone, so none of them is still open when info() is freed.
    info().free();
}

void DbsSys::inputDialogActivated(const QWidget* pWidget)
{
    // The null test matters: a null pWidget would otherwise equal a missing panel and lead to a
    // call through null.
    if (m_pSearchPanel != nullptr && pWidget == m_pSearchPanel)
        m_pSearchPanel->focusEntry();
}

void DbsSys::activateInputDlg()
{
    emit activateInputDialog(objectName(), QStringLiteral("SEARCHDLG"));
    // Search > Find with the panel already in front changes no tab, so nothing else focuses it.
    if (m_pSearchPanel != nullptr && m_pSearchPanel->isVisible())
        m_pSearchPanel->focusEntry();
}

void DbsSys::activatePostcodeInputDlg()
{
    emit activateInputDialog(objectName(), QStringLiteral("POSTCODEDLG"));
}

void DbsSys::getSettingsWidgets()
{
    m_pSettingsPage = new DbsSettings(*this, nullptr);
    connect(m_pSettingsPage, &QObject::destroyed, this, &DbsSys::widgetClosed);
    const beacon::ROperator fnd(sfsDoc(), L"/FND");
    // 1000 metres serve both when there is no document and as the default for the read.
    const double distance = sfsDoc() != nullptr ? fnd.read(L"maxsearchdistance", 1000.0, std::nothrow) : 1000.0;
    m_pSettingsPage->show(m_maxResultTabs, m_maxSearchResults, m_nearestObjectsCount, distance);
    emit addSettingsWidget(tr("Search"), QPixmap(QStringLiteral(":/pics/dbsSettings.png")), m_pSettingsPage);
}

void DbsSys::newSearchArea(QString areaName, uint areaID)
{
    if (m_pSearchPanel != nullptr)
        m_pSearchPanel->addSearchArea(areaName, areaID);
}

void DbsSys::destroySearchArea(uint areaID)
{
    if (m_pSearchPanel != nullptr)
        m_pSearchPanel->removeSearchArea(areaID);
}

void DbsSys::selectedObjectType(QString, QString type)
{
    emit selectedItemIsArea(type == QLatin1String("area"));
}

void DbsSys::setCursorMode(QString name)
{
    // Names of other mouse modes match no entry and are ignored.
    for (const MouseMode& mode : kMouseModes) {
        if (name == QLatin1String(mode.action)) {
            emit createShape(QLatin1String(kFindSubsystem), QLatin1String(mode.shape));
            return;
        }
    }
}

void DbsSys::findNearest(QString name, Point32bit position)
{
    if (m_pSearchPanel != nullptr && isNameAllowed(name, QStringLiteral("findNearest(const QString&, const Point32bit&)")))
        m_pSearchPanel->findNearest(position);
}

void DbsSys::copyResultsToClipboard()
{
    for (QWidget* tab : m_resultTabs) {
        if (!tab->isVisible())
            continue;
        // The list holds only the two kinds the create methods add, so what isn't a query tab is
        // cast to a nearest tab unchecked. A third kind would need its own branch.
        if (tab->inherits("ResultQueryTab"))
            static_cast<ResultQueryTab*>(tab)->copyResultsToClipboard();
        else
            static_cast<ResultNearestTab*>(tab)->copyResultsToClipboard();
        return;
    }
}

QString DbsSys::nextTitle(const char* kind, int& number)
{
    // The number is used and then raised: the first tab is "Search result 1" and the counter moves
    // to 2. Numbers of closed tabs are not used again.
    return QStringLiteral("%1 %2").arg(tr(kind)).arg(number++);
}

void DbsSys::keepTabLimit(bool room)
{
    // With a limit of 5, making room leaves 4 tabs at most, so the new one is the fifth; with a
    // limit of 1 all open tabs close.
    const int most = room ? m_maxResultTabs - 1 : m_maxResultTabs;
    while (!m_resultTabs.isEmpty() && m_resultTabs.size() > most)
        closeResultsTab(m_resultTabs.first());
}

void DbsSys::addTab(QWidget* tab, const QString& title)
{
    emit newOutputDialog(objectName(), title, 0, tab);
    connect(tab, &QObject::destroyed, this, &DbsSys::widgetClosed);
    m_resultTabs.append(tab);
}

ResultQueryTab* DbsSys::createResultsTab()
{
    // Runs before the new tab is listed, so the tab being made can't be among those closed.
    keepTabLimit(true);
    const QString title = nextTitle(QT_TR_NOOP("Search result"), m_resultsTabNumber);
    auto* tab = new ResultQueryTab(nullptr, *this, title);
    addTab(tab, title);
    return tab;
}

ResultQueryTab* DbsSys::createPostcodesTab()
{
    keepTabLimit(true);
    const QString title = nextTitle(QT_TR_NOOP("Postcodes"), m_postcodesTabNumber);
    auto* tab = new ResultQueryTab(nullptr, *this, title);
    addTab(tab, title);
    return tab;
}

ResultNearestTab* DbsSys::createNearestTab()
{
    keepTabLimit(true);
    const QString title = nextTitle(QT_TR_NOOP("Nearest"), m_nearestTabNumber);
    auto* tab = new ResultNearestTab(nullptr, *this, title);
    addTab(tab, title);
    connect(&app(), &bss::AnApplication::unitsSystemChanged, tab, &ResultNearestTab::unitsSystemChanged);
    return tab;
}

void DbsSys::closeResultsTab(QWidget* tab)
{
    // Only addresses are compared, so a pointer to a tab that has left the list is ignored without
    // being followed.
    if (m_resultTabs.contains(tab))
        delete tab;
}

void DbsSys::widgetClosed(QObject* pObject)
{
    // The object is only a QObject by now: compare it with what each pointer was as one.
    if (pObject == nullptr)
        return;
    if (pObject == static_cast<QObject*>(m_pSettingsPage)) {
        m_pSettingsPage = nullptr;
        return;
    }
    if (pObject == static_cast<QObject*>(m_pSearchPanel)) {
        m_pSearchPanel = nullptr;
        emit isDBSSearchDlg(false);
        return;
    }
    if (pObject == static_cast<QObject*>(m_pPostcodePanel)) {
        m_pPostcodePanel = nullptr;
        emit isDBSPostcodeDlg(false);
        return;
    }
    // Reached for result tabs; when free has already unlisted the tab, nothing matches and the
    // list stays as it is.
    m_resultTabs.removeIf([pObject](QWidget* tab) { return static_cast<QObject*>(tab) == pObject; });
}
