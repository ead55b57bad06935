// The map session of the application object: opening a map over a list of sheets, reopening the
// last run's map, and the position marks that name places on it.

#include "main/tavila_application.h"

#include "atlas/atlas_composer.h"
#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "bss/user_objects_actions.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "main/program_report.h"
#include "main/prompts.h"
#include "main/src/stored_sheets.h"
#include "main/src/tavila_application_support.h"
#include "main/tavila_map.h"
#include "main/tavila_position_marks_dlg.h"

#include <QApplication>

#include <climits>
#include <cstdio>

namespace tavila {

namespace {

// A sheets text split at ",", empty parts kept.
QStringList sheetList(const QString& text)
{
    // An empty text gives a list with one empty entry, not an empty list.
    return text.split(QLatin1Char(','));
}

} // namespace

void TavilaApplication::openMap(const QStringList& sheets, bool restoring)
{
    runReported([&] {
        // The path is checked before closeMap(), so a missing map path leaves the map that is open
        // now untouched.
        const std::wstring mapPath = m_pAtlas->item(L"mpv_map");
        if (mapPath.empty())
            VELM_THROW(velm::exception("TavilaApplication::openMap wrong map"));
        closeMap();
        openSheets(sheets);
        initTieBase();
        auto* map = new TavilaMap(m_pMainWindow, *this);
        m_pMap = map;
        // The same address is kept a second time for objectDestroyed(): Qt emits destroyed() from
        // the QObject destructor, when the TavilaMap part is already gone and the pointer is good
        // only for comparing.
        m_pMapObject = map;
        connect(map, &QObject::destroyed, this, &TavilaApplication::objectDestroyed);
        map->open(QString::fromStdWString(mapPath), m_pCirDoc, restoring);

        // Restored views bring their own place, so the default rectangle is applied only to a map
        // opened afresh.
        if (!restoring && map->mapDoc()) {
            const beacon::ROperator common(map->mapDoc(), L"/common");
            const std::string rectangle = QString::fromStdWString(common.read(L"default_open_rectangle", std::nothrow))
                                              .toLatin1()
                                              .toStdString();
            // The numbers are used only when sscanf has filled all four. A text such as "1,2,3"
            // gives 3 and the view stays as the map opened it.
            int numbers[4];
            if (!rectangle.empty() &&
                std::sscanf(rectangle.c_str(), "%d,%d,%d,%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]) == 4)
                emit adaptView(Rect32bit().setLatLon(numbers[0], numbers[1], numbers[2], numbers[3]));
        }
        map->xmlDocumentsChanged(true, true, true);
        userObjectsActions()->initMap(map);
        emit isMap(true);
        // The empty text replaces the "No map is open." that objectDestroyed() puts in the same
        // section.
        showStatusBarMessage(QString(), support::kMapStateSection, 0);
        keepOpenedSheets();
        g_log.dump(L"map opened over %ls, %ls", sheets.join(QLatin1Char(',')).toStdWString().c_str(),
                   restoring ? L"restoring its views" : L"at its default place");
    });
}

void TavilaApplication::objectDestroyed(QObject* pObject)
{
    // With no map open m_pMapObject is null as well, so a null pObject has to be ruled out
    // separately. An object that is not the current map is ignored, which keeps a late signal from
    // an older map from resetting the state of a newer one.
    if (pObject == nullptr || pObject != m_pMapObject)
        return;
    m_pMapObject = nullptr;
    userObjectsActions()->initMap(nullptr);
    emit isMap(false);
    spreadXMLDocumentsChanges(false, false, true);
    showStatusBarMessage(tr("No map is open."), support::kMapStateSection, 0);
}

void TavilaApplication::restoreSession()
{
    // The steps share one reported run: an exception in an earlier one skips those after it, the
    // opening of the map included.
    runReported([&] {
        m_positionMarks.load(m_pSfsDoc);
        restoreInputDialogsLayout();
        openMapAtStartup();
    });
}

void TavilaApplication::openMapAtStartup()
{
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    // A missing setting reads as 0, so no map opens unless the setting asks for it.
    if (app.read(L"openmapatstartup", 0, std::nothrow) == 0)
        return;
    const QString stored = QString::fromStdWString(app.read(L"opened_sheets", std::nothrow));
    if (stored.isEmpty())
        return;
    // The list can come back empty when it named only imports that are gone; no sheet is then
    // known and the atlas's own sheets are used below.
    const QStringList ids = stored_sheets::ids(*m_pAtlas, stored);
    const QString sheets = ids.join(QLatin1Char(','));
    // An atlas built anew from another extract no longer has the sheets of the last run: its own
    // map opens where it begins, as at the first start; the views of the last run showed
    // another place.
    bool anyKnown = false;
    // One known sheet is enough to restore. The whole list is then passed on, unknown ids
    // included.
    for (const QString& id : ids)
        anyKnown = anyKnown || !m_pAtlas->sheetSafe(id.toStdWString()).id.empty();
    if (anyKnown) {
        openMap(ids, true);
        return;
    }
    QStringList own;
    for (const AtlasComposer::Sheet& sheet : m_pAtlas->mapSheets())
        if (!sheet.dataPath.empty())
            own << QString::fromStdWString(sheet.id);
    g_log.warning(false, L"the atlas has none of the sheets '%ls' of the last run; opening its own '%ls'",
                  stored.toStdWString().c_str(), own.join(QLatin1Char(',')).toStdWString().c_str());
    // An atlas with no sheet that has a data path opens no map at all.
    if (!own.isEmpty())
        openMap(own, false);
}

// Position marks

QStringList TavilaApplication::positionMarkNames()
{
    QStringList names;
    for (const PositionMark& mark : m_positionMarks)
        names << QString::fromStdWString(mark.name);
    return names;
}

void TavilaApplication::addPositionMark()
{
    int view[4];
    // The view is read before the user is asked, so no name is requested when there is no position
    // to store.
    if (!m_pMap || !m_pMap->viewParameters(view))
        return;
    QString name;
    if (!prompts().text(m_pMainWindow, tr("Remember map position"), tr("Enter bookmark name:"), name) ||
        name.isEmpty())
        return;
    const QByteArray sheets = openedSheets().join(QLatin1Char(',')).toLatin1();
    // openPositionMark() reads the four numbers back as centre y, centre x, zoom and rotation, so
    // their order matters here.
    m_positionMarks.set(name.toStdWString(), sheets.toStdString(), view[0], view[1], view[2], view[3]);
}

void TavilaApplication::openPositionMark(int iPositionMark)
{
    std::string sheets;
    Point32bit centre(INT_MAX, INT_MAX);
    int zoom = INT_MAX;
    int rotation = INT_MAX;
    // The sign is tested before the conversion to size_t, which would turn -1 into a huge index.
    if (iPositionMark < 0 ||
        !m_positionMarks.get(std::size_t(iPositionMark), nullptr, &sheets, &centre.y, &centre.x, &zoom, &rotation))
        return;
    // An open map stays: the mark only moves its view.
    if (!m_pMap)
        openMap(sheetList(QString::fromLatin1(sheets)), false);
    // This comes after openMap(), which may have asked for the default rectangle, so the mark's
    // view is the last one requested.
    emit adaptView(centre, zoom, rotation);
}

void TavilaApplication::editPositionMarks()
{
    TavilaPositionMarksDlg dialog(m_positionMarks, m_pMap, m_pMainWindow);
    if (prompts().dialog(dialog) != QDialog::Accepted)
        return;
    // The mark is looked up by name in the list as it stands once the dialog is closed. A name
    // that is not found gives -1 and the view does not move.
    const int index = m_positionMarks.indexOf(dialog.chosenName().toStdWString());
    if (index != -1)
        openPositionMark(index);
}

} // namespace tavila
