#pragma once

// Updates records of the first relation of a join: the walk is the cross read's, the first
// relation's cursor is bound to the new values, and input changes that relation's current
// record. The other relations are only read.

#include "common/rovenna_export.h"
#include "tie_base/exec_rcross.h"

namespace tie_engine {

class ROVENNA_EXPORT execModifCross : public execReadCross {
public:
    // inRefs are the columns of the first relation that input writes, in the order of its rows.
    execModifCross(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                   const std::vector<tie::reference>& innerRefs, const std::vector<tie::reference>& inRefs);
    // Both fail: an executor is never copied.
    execModifCross(const execModifCross& other);
    execModifCross& operator=(const execModifCross& other);
    ~execModifCross() override;

    bool exec() override;
    // The row must hold one value per input column.
    void input(const std::vector<tie::atom>& row) override;

private:
    std::vector<tie::reference> m_inRefs;
    std::vector<tie::atom> m_newValues;
};

} // namespace tie_engine
