#pragma once

// Reads a master relation and extends each of its records by the first matching record of every
// detail relation: one row per master record that has a match in every detail; master records
// lacking one are skipped. The first cursor is the master, the others are the details in the
// planner's order; each detail restarts for every master record, its conditions seeing the
// current values of the relations before it. Every cursor hears the query it reads for.

#include "common/rovenna_export.h"
#include "tie_base/cross_cursors.h"
#include "tie_base/executor.h"

#include <vector>

namespace tie_engine {

class ROVENNA_EXPORT ExecReadMajorDetail : public executor {
public:
    ExecReadMajorDetail(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                        const std::vector<tie::reference>& innerRefs);
    // Both fail: an executor is never copied.
    ExecReadMajorDetail(const ExecReadMajorDetail& other);
    ExecReadMajorDetail& operator=(const ExecReadMajorDetail& other);
    ~ExecReadMajorDetail() override;

    // Opens every cursor and stands on the first master record whose details all match.
    bool exec() override;
    // The next such master record.
    bool next() override;
    // Both fail: a read takes no values.
    void input(const std::vector<tie::atom>& row) override;
    void inputArray(const std::vector<tie::atom>& rows) override;
    const std::vector<tie::atom>& output() override;
    void free() override;
    // When every cursor is reusable, the walk restarts on them with the plan's new values.
    bool canRerun() const override;
    bool rerun() override;

protected:
    // Stands every detail on its first record matching the current master record; whether all
    // have one.
    bool isChainValid();
    // From the current master record on, the first one whose details all match.
    bool skipRow();

private:
    // Restarts the master and stands on the first row; whether there is one.
    bool firstRow();

    crossCursors m_walk;
};

} // namespace tie_engine
