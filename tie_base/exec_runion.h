#pragma once

// Reads several relations one after the other, each through a single read of its own, and
// delivers their rows in relation order; a row present in two relations comes twice. The planner
// gives every relation's cursor the same row shape, one value per union column.

#include "common/rovenna_export.h"
#include "tie_base/exec_rsingle.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tie_engine {

class ROVENNA_EXPORT execReadUnion : public executor {
public:
    // One description per relation, in reading order; they belong to the planner.
    explicit execReadUnion(const std::vector<const curInfo*>& infos);
    // Both fail: an executor is never copied.
    execReadUnion(const execReadUnion& other);
    execReadUnion& operator=(const execReadUnion& other);
    ~execReadUnion() override;

    // Makes one single read per relation and opens them in order until one has a row.
    bool exec() override;
    // The next row of the current relation, else the first of the following ones.
    bool next() override;
    // Both fail: a read takes no values.
    void input(const std::vector<tie::atom>& row) override;
    void inputArray(const std::vector<tie::atom>& rows) override;
    // The current relation's row; an empty row once every relation is read.
    const std::vector<tie::atom>& output() override;
    void free() override;
    // When the parts opened so far can run again, the union restarts from its first part.
    bool canRerun() const override;
    bool rerun() override;

private:
    // From the current part on, the first part whose exec (or rerun, for a part opened by an
    // earlier execution) finds a row; whether there is one.
    bool openFromCurrent();

    std::vector<const curInfo*> m_infos;
    std::vector<std::unique_ptr<execReadSingle>> m_parts;
    std::size_t m_current;
    std::vector<tie::atom> m_none;
};

} // namespace tie_engine
