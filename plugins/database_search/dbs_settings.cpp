/*
 * Fills the fields of the search settings page and, on applying, writes them to the settings
 * document. Nothing is passed to DbsSys directly: its loadSettings picks up the "/DBS" values when
 * the document changes.
 */
#include "database_search/dbs_settings.h"

#include "beacon/rwb_operator.h"
#include "bss/an_application.h"
#include "database_search/dbs_sys.h"

#include <cmath>

DbsSettings::DbsSettings(DbsSys& dbsSys, QWidget* parent) : QWidget(parent), m_dbsSys(dbsSys)
{
    setupUi(this);
    // The editor gets its unit convertor here, before show gives it a distance.
    m_maxDistanceFromRoute->init(m_dbsSys.app().unitsConvertor(), velm::UnitConvertor::Distance);
    connect(&m_dbsSys.app(), &bss::AnApplication::unitsSystemChanged, m_maxDistanceFromRoute,
            &QExUnitsEditor::unitsSystemChanged);
}

void DbsSettings::show(int maxResultTabs, unsigned maxSearchResults, unsigned nearestObjectsCount,
                       double maxDistance)
{
    m_maxResultsTabs->setValue(maxResultTabs);
    m_maxResultsForCategory->setValue(static_cast<int>(maxSearchResults));
    m_maxNearestForCategory->setValue(static_cast<int>(nearestObjectsCount));
    m_maxDistanceFromRoute->setValue(maxDistance, 2);
}

void DbsSettings::applyChanges()
{
    // Keys missing from the user's settings are made, so that what was applied is kept.
    beacon::RWBOperator settings(m_dbsSys.sfsDoc(), nullptr);
    // toInt gives 0 for text that isn't a whole number; loadSettings raises this limit and the
    // next to at least 1.
    settings.write(L"/DBS/maxresulttabs", m_maxResultsTabs->text().toInt(), std::nothrow);
    settings.write(L"/DBS/maxcategoryresults", m_maxResultsForCategory->text().toInt(), std::nothrow);
    settings.write(L"/DBS/nearest_objects_count", m_maxNearestForCategory->text().toInt(), std::nothrow);
    // 1250.7 is stored as 1250 and -3.2 as 0; converting a negative double to unsigned would be
    // undefined.
    const double distance = std::trunc(m_maxDistanceFromRoute->value());
    settings.write(L"/FND/maxsearchdistance", static_cast<unsigned>(distance < 0 ? 0 : distance), std::nothrow);
}
