// The map and the documents: choosing and closing the map, the opened sheets kept in the settings,
// and the shutdown that saves the settings and leaves a marker after a crash.

#include "main/tavila_application.h"

#include "atlas/atlas_tree.h"
#include "beacon/doc.h"
#include "beacon/rwb_operator.h"
#include "bss/a_map.h"
#include "bss/circuit.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "main/layouts_manager.h"
#include "main/program_report.h"
#include "main/prompts.h"
#include "main/src/stored_sheets.h"
#include "main/src/tavila_application_support.h"
#include "main/tavila_choose_map_dlg.h"

#include <QCursor>
#include <QDockWidget>
#include <QFile>
#include <QSaveFile>

using filedriver::FileOp;
using filedriver::FilePath;

namespace tavila {

using support::kMapStateSection;
using support::qtPath;

namespace {

const char* const kCrashMarkerText = "DO NOT DELETE THIS FILE";

} // namespace

void TavilaApplication::chooseMap()
{
    if (!m_pAtlas)
        return;
    // A sheet counts only when it is installed and has a data path. Without one such sheet the
    // dialog would offer nothing to open, so the user gets a message instead.
    bool anySheet = false;
    for (const AtlasComposer::Sheet& sheet : m_pAtlas->mapSheets())
        anySheet = anySheet || (sheet.installed && !sheet.dataPath.empty());
    if (!anySheet) {
        const QString atlas = QString::fromStdWString(g_sys.readProductKey(L"Atlas"));
        g_log.warning(false, L"the atlas '%ls' holds no map sheets: there is no map to open",
                      atlas.toStdWString().c_str());
        showStatusBarMessage(tr("No map data: the atlas %1 holds no map sheets.").arg(atlas), kMapStateSection, 0);
        return;
    }
    TavilaChooseMapDlg dialog(m_pAtlas, m_positionMarks, m_pMainWindow);
    dialog.setWindowIcon(QApplication::windowIcon());
    if (prompts().dialog(dialog) != QDialog::Accepted) {
        if (!m_pMap)
            showStatusBarMessage(tr("No map is open."), kMapStateSection, 0);
        return;
    }
    // Override cursors form a stack: a return placed between here and the restore below would
    // leave the wait cursor on.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    runReported([&] {
        if (dialog.mapsPageCurrent()) {
            const QStringList sheets = dialog.mapIds(true);
            // An empty choice means no map. closeMap stores the list before it marks the sheets
            // closed, so the list is stored again afterwards and then written to disk.
            if (sheets.isEmpty()) {
                closeMap();
                keepOpenedSheets();
            }
            else if (m_pMap)
                changeOpenedSheets(sheets);
            else
                openMap(sheets, false);
        } else {
            const int index = m_positionMarks.indexOf(dialog.selectedPositionMarkName().toStdWString());
            if (index != -1)
                openPositionMark(index);
        }
    });
    QApplication::restoreOverrideCursor();
}

// The order matters: the effectors go before the map closes, and the list of opened sheets is
// saved before the sheets are marked closed, so that the settings hold what was open. Without a
// map the marks and the list are still saved, provided there is a settings document.
void TavilaApplication::closeMap()
{
    if (m_pMap) {
        m_pMap->freeEffectors();
        m_pMap->close();
        saveOpenedSheets();
        delete m_pMap.data();
        if (auto* setter = dynamic_cast<AtlasSetter*>(m_pAtlas))
            setter->setSheetState(AtlasComposer::SheetClosed);
    } else if (m_pSfsDoc) {
        saveOpenedSheets();
    }
    freeTieBase();
}

// Changes only the settings document in memory; writeSettingsFile puts it on disk. Exceptions are
// reported here and go no further, so closeMap can still delete the map after a failed save.
void TavilaApplication::saveOpenedSheets()
{
    try {
        m_positionMarks.save(m_pSfsDoc);
        beacon::RWBOperator root(m_pSfsDoc, nullptr);
        if (m_pAtlas)
            root.write(L"/APP/opened_sheets", stored_sheets::text(*m_pAtlas, openedSheets()).toStdWString());
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void TavilaApplication::keepOpenedSheets()
{
    // A session that ends without closing (killed, a power cut) still reopens the map it had.
    saveOpenedSheets();
    writeSettingsFile();
}

void TavilaApplication::writeSettingsFile()
{
    try {
        // After an exception the file on disk is left as it was. The atlas gives the settings
        // path, so this must run before quiting deletes it.
        if (velm::g_exceptionHandler.wasException() || !m_pAtlas || !m_pSfsDoc)
            return;
        FilePath defaultSettings;
        FilePath userSettings;
        FileOp::userDataFiles(FilePath(m_pAtlas->item(L"sfs_settings")), false, &defaultSettings, &userSettings);
        m_pSfsDoc->save(userSettings.c_str());
        // sfs.dtd is taken from the folder of the default settings and put beside the user's file.
        // A failed copy is reported, but the settings are saved by then.
        const FilePath source = defaultSettings.extractFilePath() + L"sfs.dtd";
        if (!FileOp::fileCopy(userSettings.extractFilePath() + L"sfs.dtd", source, false))
            VELM_THROW(velm::exception("can't copy file '%ls'", source.c_str()));
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

// Shutdown

void TavilaApplication::deleteApplicationCircuits()
{
    // Later circuits may be wired to subsystems of earlier ones: they go first.
    const QList<app::Circuit*> alive = app::Circuit::circuits();
    const QList<app::Circuit*> held = wires().values();
    // The list walked here is a copy, so deleting circuits can't disturb the loop. With A, B and C
    // alive and only A and C held, C goes first, then A, and B stays.
    for (auto it = alive.crbegin(); it != alive.crend(); ++it) {
        if (held.contains(*it))
            delete *it;
    }
    wires().clear();
}

// Earlier steps use what later ones destroy: the layout is written while the layouts manager
// exists, closeMap puts the sheets into the document before it is saved, and the atlas goes last
// because both closeMap and writeSettingsFile need it. An exception that reaches the outer catch
// skips the remaining steps.
void TavilaApplication::quiting()
{
    try {
        QDockWidget* inputDock = m_pMainWindow ? m_pMainWindow->inputDock() : nullptr;
        beacon::RWBOperator root(m_pSfsDoc, nullptr);
        root.write(L"/APP/input_widgets_visible", inputDock && inputDock->isVisible() ? 1 : 0);
        // The output dock shows itself for every output dialog the subsystems announce at the
        // start: one the user closed is closed again from this.
        QDockWidget* outputDock = m_pMainWindow ? m_pMainWindow->outputDock() : nullptr;
        root.write(L"/APP/output_widgets_visible", outputDock && outputDock->isVisible() ? 1 : 0);
        if (m_pMainWindow)
            m_pMainWindow->setUpdatesEnabled(false);
        // The window's size, place, toolbars and docks come back at the next start, with a map
        // open or not.
        if (LayoutsManager* layouts = m_pMainWindow ? m_pMainWindow->layoutsManager() : nullptr)
            layouts->writeCurrentLayout();
        closeMap();
        deleteApplicationCircuits();
        if (m_pMainWindow)
            m_pMainWindow->releaseFrameObjects();

        const FilePath logFolder = FilePath(m_logFile.toStdWString()).extractFilePath();
        writeSettingsFile();
        // A marker that can't be written or removed is reported on its own, so the atlas is still
        // deleted.
        try {
            const QString marker = qtPath(logFolder + L"rovenna.err");
            if (velm::g_exceptionHandler.wasException()) {
                // QSaveFile puts the file in place only at commit, so a failed write leaves no
                // half-written marker.
                QSaveFile file(marker);
                if (!file.open(QIODevice::WriteOnly) || file.write(kCrashMarkerText) < 0 || !file.commit())
                    VELM_THROW(velm::exception("can't write file '%s'", marker.toUtf8().constData()));
            } else if (QFile::exists(marker) && !QFile::remove(marker)) {
                VELM_THROW(velm::exception("can't remove file '%s'", marker.toUtf8().constData()));
            }
        } catch (std::exception& ex) {
            VELM_REPORT_CAUGHT("std::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        delete dynamic_cast<AtlasTree*>(m_pAtlas);
        m_pAtlas = nullptr;
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

} // namespace tavila
