#pragma once

// The cursor description of a memory table: the references it was asked for and its own copies of
// the pushed-down predicates, joined in one conjunction.

#include "bss/rovenna_export.h"
#include "tie_base/node_bool.h"
#include "tie_driver/cur_info.h"

#include <string>
#include <vector>

namespace tie_engine {

class relationMem1;

class ROVENNA_EXPORT curInfoMem1 : public curInfo {
public:
    // Copies of the predicates (null entries skipped), in the order given.
    curInfoMem1(relationMem1* rel, const std::string& relName, const std::vector<const tie::predicate*>& predicates,
                const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames);
    curInfoMem1(const curInfoMem1& other);
    curInfoMem1& operator=(const curInfoMem1& other);
    ~curInfoMem1() override;

    // 234234
    std::uint32_t rtti() const override;
    std::size_t inCols() const override;
    std::size_t outCols() const override;
    std::string relName() const override;
    bool setReference(const tie::reference& ref, const tie::atom& value) override;

    const std::vector<tie::reference>& outNames() const;
    const std::vector<tie::reference>& inNames() const;
    const tie::andNode& cnd() const;

private:
    std::vector<tie::reference> m_outNames;
    std::vector<tie::reference> m_inNames;
    tie::andNode m_cnd;
    std::string m_relName;
};

} // namespace tie_engine
