#pragma once

// An insert fed by a join: exec opens the target relation's insert cursor and then reads the
// other relations as the cross read does; the caller reads each combination and gives input the
// row to append to the target. free finishes the target as well as the read cursors, so a table
// that is being written receives its closing data.

#include "common/rovenna_export.h"
#include "tie_base/exec_isingle.h"
#include "tie_base/exec_rcross.h"

namespace tie_engine {

class ROVENNA_EXPORT execInsertCross : public execReadCross {
public:
    // target describes the insert cursor of the relation written.
    execInsertCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                    const std::vector<tie::reference>& innerRefs, const curInfo* target);
    // Both fail: an executor is never copied.
    execInsertCross(const execInsertCross& other);
    execInsertCross& operator=(const execInsertCross& other);
    ~execInsertCross() override;

    // Opens the insert cursor, then as the cross read.
    bool exec() override;
    // Appends one record to the target.
    void input(const std::vector<tie::atom>& row) override;
    void free() override;

private:
    execInsertSingle m_single;
};

} // namespace tie_engine
