/*
 * Starts map highlights for one results tab, keeps the id of each one made, and erases them when
 * the object is destroyed unless DbsSys says they stay.
 */
#include "database_search/tab_highlights.h"

#include "bss/an_application.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "database_search/dbs_sys.h"
#include "kanagom/highlights_profile.h"
#include "profiles/user_entity_core_profile.h"

#include <QCoreApplication>

TabHighlights::~TabHighlights()
{
    if (m_pDbsSys->tabHighlightsStay())
        return;
    for (const unsigned id : m_ids) {
        // Caught per highlight, so one that fails to erase is reported, the rest are still tried,
        // and no exception leaves the destructor.
        try {
            UserEntityCoreProfile::erase(m_pDbsSys->app().tube(), id);
        } catch (const std::exception& ex) {
            VELM_REPORT_CAUGHT("", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
    }
}

unsigned TabHighlights::start(HighlightsProfile& highlights, const QString& caption)
{
    QString name = caption;
    if (m_count > 1)
        name = QStringLiteral("%1 (%2)").arg(caption).arg(m_count);
    // Advances even when no highlight is made, so a failure leaves a gap in the numbers.
    ++m_count;
    const unsigned id =
        highlights.highlightStart(QCoreApplication::translate("ResultQueryTab", "Database").toStdWString(),
                                  name.left(255).toStdWString(), L"showDbsObjectOnMap", true, true, true, true);
    if (id != 0)
        m_ids.push_back(id);
    return id;
}
