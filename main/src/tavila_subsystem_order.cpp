// The subsystems of all circuits: put in the order of their dependencies, started, and told of
// changed documents, of a database shut down and of other opened sheets.

#include "main/tavila_application.h"

#include "atlas/atlas_tree.h"
#include "bss/a_map.h"
#include "bss/a_subsystem.h"
#include "bss/circuit.h"
#include "common/exception.h"
#include "main/src/tavila_application_support.h"
#include "tie_deps/dbs_config.h"

#include <QDockWidget>
#include <QTabWidget>

namespace tavila {

using support::logStep;

// Settles one position at a time: a later subsystem that the one at i depends on is swapped into
// i, and the new occupant is then examined in the same way. With [A, B, C], where A depends on B
// and C, the first pass gives [B, A, C] and then [C, A, B]; at the next position A is swapped with
// B, which ends in [C, B, A].
void TavilaApplication::sortSubsystemsByDependencies(QList<bss::ASubsystem*>& subsystems)
{
    const qsizetype count = subsystems.size();
    qsizetype i = 0;
    qsizetype turns = 0;
    while (i < count) {
        QStringList first;
        QStringList second;
        subsystems.at(i)->dependencies(first, second);
        const QStringList names = first + second;
        bool swapped = false;
        for (qsizetype j = i + 1; j < count && !names.isEmpty(); ++j) {
            if (names.contains(subsystems.at(j)->objectName())) {
                subsystems.swapItemsAt(i, j);
                swapped = true;
            }
        }
        // A cycle would swap at one position for ever: after as many turns as there are
        // subsystems the position is taken as it stands.
        if (swapped && ++turns <= count)
            continue;
        // Without a cycle, a turn brings in a dependency of the previous occupant, which can
        // happen at most count - 1 times, so the limit cuts no acyclic chain short.
        ++i;
        turns = 0;
    }
}

void TavilaApplication::initSubsystems(int inputDockMode)
{
    QList<bss::ASubsystem*> subsystems = app::Circuit::getAllSubsystems();
    sortSubsystemsByDependencies(subsystems);
    QDockWidget* dock = m_pMainWindow ? m_pMainWindow->inputDock() : nullptr;
    QWidget* dockWidget = dock ? dock->widget() : nullptr;
    const auto* tabs = qobject_cast<QTabWidget*>(dockWidget);
    // Both values are taken before the subsystems start, because their dialogs can add tabs and
    // change the dock. Mode -1 uses them: a hidden dock that had 3 tabs stays hidden, one that had
    // none is shown.
    const int tabCount = tabs ? tabs->count() : 0;
    const bool wasVisible = dock && dock->isVisible();
    if (dockWidget)
        dockWidget->hide();
    for (bss::ASubsystem* subsystem : subsystems)
        initSubsystem(subsystem);
    if (dockWidget)
        dockWidget->show();
    if (dock) {
        if (inputDockMode == 1)
            dock->show();
        else if (inputDockMode == 0)
            dock->hide();
        else if (inputDockMode == -1)
            dock->setVisible(wasVisible || tabCount == 0);
    }
    // Queued events are handled before the return, so slots can run inside this call.
    QCoreApplication::processEvents();
}

void TavilaApplication::initSubsystem(bss::ASubsystem* subsystem)
{
    // A subsystem gets its map before init. One that is already running is told of a map change
    // only if its map differs from m_pMap; otherwise nothing happens, so initSubsystems can be
    // repeated.
    if (!subsystem->initialized()) {
        g_profiler.profilerStart();
        subsystem->setMap(m_pMap);
        subsystem->init();
        logStep(subsystem->objectName(), "SUBSYSTEM INITIALIZATION");
    } else if (subsystem->map() != m_pMap) {
        g_profiler.profilerStart();
        subsystem->setMap(m_pMap);
        subsystem->xmlDocumentsChanged(false, false, true);
        logStep(subsystem->objectName(), "SUBSYSTEM MAP XML DOCUMENT CHANGING");
    }
}

void TavilaApplication::spreadXMLDocumentsChanges(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        if (sfsChanged) {
            readUnitsAndTimeShift();
            restoreInputDialogsLayout();
            setMainWindowIconSize();
        }
        QList<bss::ASubsystem*> subsystems = app::Circuit::getAllSubsystems();
        sortSubsystemsByDependencies(subsystems);
        for (bss::ASubsystem* subsystem : subsystems) {
            g_profiler.profilerStart();
            // The map is set first, so that the subsystem already holds the new one while it
            // handles the change.
            if (mapChanged)
                subsystem->setMap(m_pMap);
            subsystem->xmlDocumentsChanged(acmChanged, sfsChanged, mapChanged);
            logStep(subsystem->objectName(), "SUBSYSTEM XML DOCUMENTS CHANGING");
        }
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    // Qt stacks override cursors: this call undoes the one set at the start, and exceptions are
    // caught above so that control gets here.
    QApplication::restoreOverrideCursor();
}

void TavilaApplication::spreadTieBaseShutDown()
{
    for (bss::ASubsystem* subsystem : app::Circuit::getAllSubsystems()) {
        g_profiler.profilerStart();
        subsystem->tieBaseShutDown();
        logStep(subsystem->objectName(), "SUBSYSTEM TIEBASE SHUTDOWN CHANGING");
    }
}

void TavilaApplication::changeOpenedSheets(const QStringList& sheets)
{
    emit setBlockState(33);
    // The map views draw again on every way out.
    struct Release {
        TavilaApplication& app;
        ~Release() { emit app.setBlockState(32); }
    } release{*this};
    // The order matters: subsystems are told of the shutdown and the effectors are freed while the
    // old sheets are still open, and the effectors come back only after initTieBase.
    spreadTieBaseShutDown();
    if (m_pMap)
        m_pMap->freeEffectors();
    AtlasCategoriser& categoriser = AtlasCategoriser::cat(*m_pAtlas);
    categoriser.reinitImportConfig();
    dbsConfig()->appendInfoConfig(categoriser.additionalConfig());
    openSheets(sheets);
    initTieBase();
    if (m_pMap)
        m_pMap->initializeEffectors();
    // The settings flag is false, so units, dialog layout and icon size are not read again.
    spreadXMLDocumentsChanges(true, false, true);
    keepOpenedSheets();
}

} // namespace tavila
