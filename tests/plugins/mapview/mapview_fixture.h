#pragma once

// What the map view's tests share: the sample atlas of Monaco, built once per test program from
// the shared extract by the atlas builder (tests skip without it); an application object over
// it with a settings document, the table database and the map document, as the program opens a
// map; and an owner of map windows that records what they report.

#include "plugins/mapview/mpv_operator.h"

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "tests/bss/bss_test_support.h"
#include "tools/atlas_builder/atlas_builder.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace mapview_test {

// The sample atlas, or null without the shared extract.
const atlasgen::AtlasReport* monaco();

// Monte-Carlo and a rectangle of about 1.2 by 0.9 km around it, in milliseconds of arc.
TmPoint<int> monteCarlo();
TmRect<int> monteCarloArea();

// The test application that keeps the status-bar fields the subsystems write.
class SessionApplication : public orbisk::test::TestApplication {
public:
    void showStatusBarMessage(const QString& message, const QString& section, int timeout) const override
    {
        fields[section] = message;
    }
    mutable QMap<QString, QString> fields;
};

// The open map as the subsystems see it: its map document is the session's.
class SessionMap : public bss::AMap {
public:
    SessionMap(bss::AnApplication& application, beacon::Doc* mapDoc) : bss::AMap(application) { m_pMapDoc = mapDoc; }
    void cbkGetMapViewParent(QMdiArea*& workspace) override { workspace = nullptr; }
};

// The application with the atlas open at its Monaco sheet, the settings document of the given
// "/MPV" section (inner XML), the table database and the map document.
class MapSession {
public:
    explicit MapSession(const atlasgen::AtlasReport& report, const std::string& mpvSettings = "");
    ~MapSession();
    MapSession(const MapSession&) = delete;
    MapSession& operator=(const MapSession&) = delete;

    SessionApplication& app() { return m_app; }
    beacon::Doc* settings() { return m_settings->get(); }
    beacon::Doc* mapDoc() { return &m_mapDoc; }

private:
    AtlasTree m_atlas;
    std::unique_ptr<orbisk::test::FixtureDoc> m_settings;
    beacon::Doc m_mapDoc;
    SessionApplication m_app;
};

// Records what map windows report, as text lines.
class RecordingOwner : public MpvOperator {
public:
    void showMessage(const QString& text, bool coordinates) override;
    void emitMouseEvent(mapview::ViewMouseEvent event, const MouseInfo& info) override;
    void emitShapeCreated(const QString& target, const geometry::VectorC& shape, mapview::MouseActionMode action) override;
    void emitMouseSelection(const QString& target, const std::vector<MpvIdsEx>& entities) override;
    void emitMousePosition(const QString& target, const TmPoint<int>& earth) override;
    void emitTouched(const int* params) override;
    void emitCursorMode(mapview::MouseOperationMode operation) override;
    void emitViewListChanged(bool windowsLeft) override;

    QStringList take();
    // The touched records handed over, one per paint.
    std::vector<std::vector<int>> touched;
    std::vector<TmPoint<int>> lastShape;
    QString message;
    QString coordinates;

private:
    QStringList m_log;
};

} // namespace mapview_test
