#pragma once

// Reads one relation through one cursor: exec opens the cursor and stands on the first record
// that satisfies the pushed-down predicates, next moves on, output copies the current record
// into the row (anew on every call). The delete and update executors of one relation build on it.

#include "common/rovenna_export.h"
#include "tie_base/executor.h"

#include <vector>

namespace tie_engine {

class curInfo;
class cursor;

class ROVENNA_EXPORT execReadSingle : public executor {
public:
    // The description belongs to the planner and outlives the executor.
    explicit execReadSingle(const curInfo* info);
    // Both fail: an executor is never copied.
    execReadSingle(const execReadSingle& other);
    execReadSingle& operator=(const execReadSingle& other);
    ~execReadSingle() override;

    bool exec() override;
    bool next() override;
    // Both fail: a read takes no values.
    void input(const std::vector<tie::atom>& row) override;
    void inputArray(const std::vector<tie::atom>& rows) override;
    const std::vector<tie::atom>& output() override;
    void free() override;
    // When the open cursor is reusable, its walk restarts with the description's new values.
    bool canRerun() const override;
    bool rerun() override;
    // Whether exec has made the cursor.
    bool isOpen() const { return m_pCur != nullptr; }

protected:
    // Opens the cursor over the output row and the given input atoms and stands on the first
    // record; whether there is one. Fails when the cursor is open already.
    bool open(const std::vector<const tie::atom*>& inputs);

    std::vector<tie::atom> m_row;
    const curInfo* m_pInfo;
    cursor* m_pCur;
};

} // namespace tie_engine
