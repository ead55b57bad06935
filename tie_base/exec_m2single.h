#pragma once

// An update without output: input gives every qualifying record from the current one on the same
// values; inputArray gives the i-th group of values to the i-th qualifying record.

#include "common/rovenna_export.h"
#include "tie_base/exec_msingle.h"

namespace tie_engine {

class ROVENNA_EXPORT execModifNFSingle : public execModifSingle {
public:
    explicit execModifNFSingle(const curInfo* info);
    // Both fail: an executor is never copied.
    execModifNFSingle(const execModifNFSingle& other);
    execModifNFSingle& operator=(const execModifNFSingle& other);
    ~execModifNFSingle() override;

    // Both fail: the query has no output.
    bool next() override;
    const std::vector<tie::atom>& output() override;
    void input(const std::vector<tie::atom>& row) override;
    // Whole groups only. Groups left when the walk has reached its end are refused; the records
    // changed before stay changed.
    void inputArray(const std::vector<tie::atom>& rows) override;
};

} // namespace tie_engine
