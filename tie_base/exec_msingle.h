#pragma once

// An update whose query shows the rows it changes: it reads like the single read, with the
// cursor also bound to the new values; input changes the current row and leaves the position.

#include "common/rovenna_export.h"
#include "tie_base/exec_rsingle.h"

namespace tie_engine {

class ROVENNA_EXPORT execModifSingle : public execReadSingle {
public:
    explicit execModifSingle(const curInfo* info);
    // Both fail: an executor is never copied.
    execModifSingle(const execModifSingle& other);
    execModifSingle& operator=(const execModifSingle& other);
    ~execModifSingle() override;

    bool exec() override;
    // The row must hold one value per input column.
    void input(const std::vector<tie::atom>& row) override;
    // Fails: values for several rows need a query without output.
    void inputArray(const std::vector<tie::atom>& rows) override;

protected:
    std::vector<tie::atom> m_newValues;
};

} // namespace tie_engine
