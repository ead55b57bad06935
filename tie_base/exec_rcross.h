#pragma once

// Reads several relations joined by nested loops, one cursor per relation in the planner's order:
// the last relation varies fastest, and an inner cursor restarts whenever a relation before it
// moves, its join conditions seeing the current values of the relations before it. A row is a
// combination of one current record of every relation; an outer record without a combination
// yields nothing and the walk goes on with the next one.
//
// The writes over several relations build on it: nextRecord is the step the delete replaces.

#include "common/rovenna_export.h"
#include "tie_base/cross_cursors.h"
#include "tie_base/executor.h"

#include <cstddef>
#include <vector>

namespace tie_engine {

class ROVENNA_EXPORT execReadCross : public executor {
public:
    // One relation of the walk: its description, cursor and own copies of its join conditions.
    using accessor = crossCursors::accessor;

    // The descriptions and conditions belong to the planner and outlive the executor.
    execReadCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                  const std::vector<tie::reference>& innerRefs);
    // Both fail: an executor is never copied.
    execReadCross(const execReadCross& other);
    execReadCross& operator=(const execReadCross& other);
    ~execReadCross() override;

    // Opens every cursor and stands on the first combination; whether there is one.
    bool exec() override;
    bool next() override;
    // Both fail: a read takes no values.
    void input(const std::vector<tie::atom>& row) override;
    void inputArray(const std::vector<tie::atom>& rows) override;
    // The values of the current combination; the cursors write them as they move.
    const std::vector<tie::atom>& output() override;
    void free() override;
    // When every cursor is reusable, the walk restarts on them with the plan's new values.
    bool canRerun() const override;
    bool rerun() override;

protected:
    // exec, the first cursor receiving firstInputs as its input values.
    bool open(const std::vector<const tie::atom*>& firstInputs);
    // Positions cursor k and every cursor after it on their first combination.
    bool firstRecord(std::size_t k);
    // Moves to the next combination, varying cursor k and, when it is exhausted, the cursors
    // before it; whether there is one.
    virtual bool nextRecord(std::size_t k);

    crossCursors m_walk;
};

} // namespace tie_engine
