#pragma once

// Deletes records of the first relation of a join: the walk is the cross read's, and a record of
// the first relation is deleted when the walk leaves it after returning at least one combination
// with it. Records that have no combination are passed over and kept, and the walk goes on to
// the later records, so fetching until false deletes every record that has a combination and
// stopping early keeps the current one and those not reached.

#include "common/rovenna_export.h"
#include "tie_base/exec_rcross.h"

namespace tie_engine {

class ROVENNA_EXPORT execDeleteCross : public execReadCross {
public:
    execDeleteCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                    const std::vector<tie::reference>& innerRefs);
    // Both fail: an executor is never copied.
    execDeleteCross(const execDeleteCross& other);
    execDeleteCross& operator=(const execDeleteCross& other);
    ~execDeleteCross() override;

    bool exec() override;
    bool next() override;

protected:
    bool nextRecord(std::size_t k) override;

private:
    // The first relation's current record is part of a combination the caller has seen.
    bool m_returned;
};

} // namespace tie_engine
