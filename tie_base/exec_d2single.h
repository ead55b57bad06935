#pragma once

// Deletes, in exec alone, every record of one relation that satisfies the pushed-down predicates;
// the query has no output, so next and output refuse.

#include "common/rovenna_export.h"
#include "tie_base/executor.h"

#include <vector>

namespace tie_engine {

class curInfo;
class cursor;

class ROVENNA_EXPORT execDeleteNFSingle : public executor {
public:
    explicit execDeleteNFSingle(const curInfo* info);
    // Both fail: an executor is never copied.
    execDeleteNFSingle(const execDeleteNFSingle& other);
    execDeleteNFSingle& operator=(const execDeleteNFSingle& other);
    ~execDeleteNFSingle() override;

    // Deletes every qualifying record; always false (no row to read).
    bool exec() override;
    // These fail.
    bool next() override;
    const std::vector<tie::atom>& output() override;
    void input(const std::vector<tie::atom>& row) override;
    void inputArray(const std::vector<tie::atom>& rows) override;
    void free() override;

private:
    const curInfo* m_pInfo;
    cursor* m_pCur;
};

} // namespace tie_engine
