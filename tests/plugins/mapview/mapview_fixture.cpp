/*
 * Sets up an application with one open sheet of the Monaco atlas and records what a map view
 * reports to its owner. MapSession links atlas, settings and application in its constructor and
 * releases the tie base in its destructor. RecordingOwner turns most callbacks into lines of text,
 * which a test fetches with take() and compares; messages, touches and the last shape are kept in
 * fields of their own.
 */
#include "tests/plugins/mapview/mapview_fixture.h"

#include "plugins/mapview/mouse_info.h"

#include "common/unicode.h"
#include "tests/crust/monaco_atlas.h"
#include "tie_deps/dbs_config.h"
#include "tests/support/test_support.h"

#include <cmath>

namespace mapview_test {

namespace {

// Returns names unchanged, so the configuration is read without a translation.
class Identity : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& text) override { return text; }
};

std::string point(const TmPoint<int>& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

} // namespace

const atlasgen::AtlasReport* monaco() { return crust_test::monacoAtlas(); }

// Degrees times 3600000 units, longitude as x. Rounding matters because a product just below a
// whole number would lose a unit in the cast.
TmPoint<int> monteCarlo()
{
    return TmPoint<int>(static_cast<int>(std::lround(7.4266 * 3600000)), static_cast<int>(std::lround(43.7390 * 3600000)));
}

TmRect<int> monteCarloArea()
{
    const TmPoint<int> c = monteCarlo();
    return TmRect<int>(c.x - 27000, c.y - 15000, c.x + 27000, c.y + 15000);
}

MapSession::MapSession(const atlasgen::AtlasReport& report, const std::string& mpvSettings)
    : m_atlas(filedriver::FilePath(report.description.wstring()))
{
    m_atlas.setInstalledSheets(L"", true);
    // The state for the sheets in general comes first; after the line below it would close the
    // chosen sheet again.
    m_atlas.setSheetState(AtlasComposer::SheetClosed);
    m_atlas.setSheetState(velm::unicode::fromUtf8(report.sheetId), AtlasComposer::SheetOpen);
    // A local plane at Monaco's latitude for the windows (the golden pictures' projection), so a
    // pixel at zoom 1000 is a metre both ways, and angles in degrees for the status bar.
    m_settings = std::make_unique<orbisk::test::FixtureDoc>(
        "<settings><MPV>"
        "<conversion><id>Local:Monaco</id><name>Monaco plane</name><recipe>[Flatten(43.73)]</recipe></conversion>"
        "<conversion><id>Format:ddd</id><name>Degrees</name><recipe>[Format(3)]</recipe></conversion>" +
        mpvSettings + "</MPV></settings>");
    m_mapDoc.init(m_atlas.item(L"mpv_map").c_str());
    // Atlas and documents are handed over before the configuration is read, and the tie base is
    // initialised last, on top of them.
    m_app.setAtlas(&m_atlas);
    m_app.setDocuments(m_settings->get(), nullptr);
    Identity translate;
    m_app.dbsConfig()->init(m_atlas.item(L"dbs_config"), translate, {L"D"}, nullptr);
    m_app.initTieBase();
}

// Runs while the atlas and the settings still exist, since members are destroyed after this body.
MapSession::~MapSession() { m_app.freeTieBase(); }

void RecordingOwner::showMessage(const QString& text, bool coordinates)
{
    (coordinates ? this->coordinates : message) = text;
}

// A used event is logged as "used" in place of its number of entities.
void RecordingOwner::emitMouseEvent(mapview::ViewMouseEvent event, const MouseInfo& info)
{
    m_log << QStringLiteral("mouse %1 at %2 with %3")
                 .arg(event)
                 .arg(QString::fromStdString(point(info.position(mapview::CoordinateScreen))))
                 .arg(info.isUsed() ? QStringLiteral("used") : QString::number(info.entityCount()));
}

void RecordingOwner::emitShapeCreated(const QString& target, const geometry::VectorC& shape,
                                      mapview::MouseActionMode action)
{
    // The points are copied, so a test can examine them after the callback has returned.
    lastShape.assign(shape.points(), shape.points() + shape.count());
    m_log << QStringLiteral("shape %1 %2 of %3").arg(target).arg(action).arg(shape.count());
}

void RecordingOwner::emitMouseSelection(const QString& target, const std::vector<MpvIdsEx>& entities)
{
    m_log << QStringLiteral("selection %1 of %2").arg(target).arg(entities.size());
}

void RecordingOwner::emitMousePosition(const QString& target, const TmPoint<int>& earth)
{
    m_log << QStringLiteral("position %1 %2").arg(target, QString::fromStdString(point(earth)));
}

// Reads exactly nine values, so the caller must pass at least that many. They do not go into the
// log.
void RecordingOwner::emitTouched(const int* params)
{
    touched.emplace_back(params, params + 9);
}

void RecordingOwner::emitCursorMode(mapview::MouseOperationMode operation)
{
    m_log << QStringLiteral("cursor mode %1").arg(operation);
}

void RecordingOwner::emitViewListChanged(bool windowsLeft)
{
    m_log << QStringLiteral("windows left %1").arg(windowsLeft ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Empties the log, so each call returns what happened since the previous one; touched, lastShape
// and the message texts stay.
QStringList RecordingOwner::take()
{
    QStringList log = m_log;
    m_log.clear();
    return log;
}

} // namespace mapview_test
