#pragma once

// The highlights a results tab puts on the map: named after the tab, numbered from the second on
// ("Search result 1 (2)"), and taken off the map when the tab goes.

#include <QString>

#include <vector>

class DbsSys;
class HighlightsProfile;

class TabHighlights {
public:
    explicit TabHighlights(DbsSys& dbsSys) : m_pDbsSys(&dbsSys) {}
    ~TabHighlights();
    TabHighlights(const TabHighlights&) = delete;
    TabHighlights& operator=(const TabHighlights&) = delete;

    // Starts the tab's next highlight in the search results' scheme; 0 when none can be made.
    unsigned start(HighlightsProfile& highlights, const QString& caption);

private:
    DbsSys* m_pDbsSys;
    int m_count = 1;
    std::vector<unsigned> m_ids;
};
