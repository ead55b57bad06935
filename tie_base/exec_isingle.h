#pragma once

// Appends records to one relation: exec opens an insert cursor over the input row; every row
// given to input (or every group of inputArray) is copied onto that row and appended.

#include "common/rovenna_export.h"
#include "tie_base/executor.h"

#include <vector>

namespace tie_engine {

class curInfo;
class cursor;

class ROVENNA_EXPORT execInsertSingle : public executor {
public:
    explicit execInsertSingle(const curInfo* info);
    // Both fail: an executor is never copied.
    execInsertSingle(const execInsertSingle& other);
    execInsertSingle& operator=(const execInsertSingle& other);
    ~execInsertSingle() override;

    // Opens the cursor; always true. Fails the second time.
    bool exec() override;
    // Both fail: an insert has no result rows.
    bool next() override;
    const std::vector<tie::atom>& output() override;
    // The row must hold one value per input column.
    void input(const std::vector<tie::atom>& row) override;
    // Whole rows only; one record per row, in order.
    void inputArray(const std::vector<tie::atom>& rows) override;
    void free() override;

private:
    std::vector<tie::atom> m_inputRow;
    const curInfo* m_pInfo;
    cursor* m_pCur;
};

} // namespace tie_engine
