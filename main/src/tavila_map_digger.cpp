// The open map's side of the data import: a run takes the table database down and builds it
// again with the imported sheets; a scheduled import arrives as a task of the scheduler.

#include "main/tavila_map.h"

#include "atlas/atlas_categoriser.h"
#include "bss/an_application.h"
#include "common/log_file.h"
#include "main/digger_binding.h"
#include "main/frame_host.h"
#include "main/program_report.h"
#include "main/tavila_application.h"
#include "tie_deps/dbs_config.h"

#include <memory>

namespace tavila {

void TavilaMap::runDigger(std::wstring importId)
{
    if (!m_pDigger->isAvailable()) {
        const QString reason = tr("The data import is not available: %1.").arg(m_pDigger->reason());
        g_log.warning(false, L"%ls", reason.toStdWString().c_str());
        m_app.showStatusBarMessage(reason, QString(), 0);
        return;
    }
    if (m_pDigger->running()) {
        // The wizard keeps the events flowing; an import due meanwhile waits for its next time.
        g_log.warning(false, L"The import '%ls' is not started: another import is running.", importId.c_str());
        return;
    }
    runReported([&] {
        if (auto* application = dynamic_cast<TavilaApplication*>(&m_host))
            application->spreadTieBaseShutDown();
        freeEffectors();
        m_app.freeTieBase();
        // The database comes back whatever the import did: a failed import leaves the sheets it
        // would have replaced.
        struct Rebuild {
            TavilaMap& map;
            ~Rebuild()
            {
                runReported([this] {
                    bss::AnApplication& app = map.m_app;
                    if (AtlasCategoriser* categoriser = AtlasCategoriser::cat(app.atlasComposer())) {
                        categoriser->reinitImportConfig();
                        if (app.dbsConfig())
                            app.dbsConfig()->appendInfoConfig(categoriser->additionalConfig());
                    }
                    app.initTieBase();
                    map.initializeEffectors();
                    map.m_host.spreadXMLDocumentsChanges(true, false, true);
                    // An import made or removed changes the open sheets.
                    if (auto* application = dynamic_cast<TavilaApplication*>(&map.m_host))
                        application->keepOpenedSheets();
                });
            }
        } rebuild{*this};
        m_pDigger->run(importId.empty() ? 1 : 4, importId.c_str());
    });
}

void TavilaMap::runDigger()
{
    runDigger(std::wstring());
}

void TavilaMap::scheduleDigger()
{
    runReported([&] {
        if (m_pDigger->editSchedule())
            m_pDigger->reschedule();
    });
}

void TavilaMap::taskScheduled(scheduler::ASchedulerTaskUserData* pTaskUserData, std::wstring owner)
{
    if (owner != DiggerSchedulerTaskUserData::kOwner)
        return;
    const std::unique_ptr<scheduler::ASchedulerTaskUserData> data(pTaskUserData);
    if (const auto* task = dynamic_cast<const DiggerSchedulerTaskUserData*>(data.get()))
        runDigger(task->importId());
}

} // namespace tavila
