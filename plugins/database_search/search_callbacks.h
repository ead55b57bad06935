#pragma once

// The two questions a search engine asks while it runs: whether the caller wants it to stop
// (interruptCallback, answered by the panels), and whether map objects and positions lie in the
// search areas drawn on the map (isInAreaCallback, answered through the search core by the map
// view's find subsystem).

#include "database_search/dbs_types.h"

namespace tie_deps {
class AbstractConvertCore;
}

class DBS_EXPORT interruptCallback {
public:
    virtual ~interruptCallback();
    // True to stop the search; asked between the steps of a run and before each row handed out.
    virtual bool interrupted() = 0;
};

class QProgressDialog;

// Keeps the window alive during a run: handles pending events, then answers whether the user
// cancelled the progress dialog.
class DBS_EXPORT GuiInterruptCbk : public interruptCallback {
public:
    explicit GuiInterruptCbk(QProgressDialog* progress) : m_pProgress(progress) {}
    bool interrupted() override;

private:
    QProgressDialog* m_pProgress;
};

// Never stops a run.
class DBS_EXPORT NoCallback : public interruptCallback {
public:
    bool interrupted() override { return false; }
};

// The base answers nothing: no flag is set, no sheet is covered and there is no converter.
class DBS_EXPORT isInAreaCallback {
public:
    virtual ~isInAreaCallback();
    // Sets the flag of each position (or entity) that lies in the area; a set flag stays set.
    virtual void testIsInArea(unsigned areaId, const std::vector<Point32bit>& positions, std::vector<bool>& inArea);
    virtual void testIsInArea(unsigned areaId, const std::vector<MpvIds>& entities, std::vector<bool>& inArea);
    // The identifier converter between database rows and map entities, or null.
    virtual tie_deps::AbstractConvertCore* info();
    // Replaces the list by the sheets that the area covers.
    virtual void coveredPolygonMapIds(unsigned areaId, std::vector<unsigned>& mapIds);
};
