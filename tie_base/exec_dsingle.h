#pragma once

// A delete whose query shows the rows it deletes: it reads like the single read, and every move
// to the next row deletes the row that was current. Fetching until the end deletes every
// qualifying row; stopping early keeps the current row and those not reached.

#include "common/rovenna_export.h"
#include "tie_base/exec_rsingle.h"

namespace tie_engine {

class ROVENNA_EXPORT execDeleteSingle : public execReadSingle {
public:
    explicit execDeleteSingle(const curInfo* info);
    // Both fail: an executor is never copied.
    execDeleteSingle(const execDeleteSingle& other);
    execDeleteSingle& operator=(const execDeleteSingle& other);
    ~execDeleteSingle() override;

    // Deletes the current row and stands on the next qualifying one.
    bool next() override;
};

} // namespace tie_engine
