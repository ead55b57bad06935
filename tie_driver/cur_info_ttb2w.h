#pragma once

// The cursor description of a writable table: the references it was asked for and its own copies
// of the pushed-down predicates, joined in one conjunction.

#include "bss/rovenna_export.h"
#include "tie_base/node_bool.h"
#include "tie_driver/cur_info.h"

#include <string>
#include <vector>

namespace tie_engine {

class relationTtb2W;

class ROVENNA_EXPORT curInfoTtb2W : public curInfo {
public:
    // Copies of the predicates (null entries skipped), in the order given.
    curInfoTtb2W(relationTtb2W* rel, const std::string& relName, const std::vector<const tie::predicate*>& predicates,
                 const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames);
    ~curInfoTtb2W() override;

    // 534442
    std::uint32_t rtti() const override;
    std::size_t inCols() const override;
    std::size_t outCols() const override;
    std::string relName() const override;
    bool setReference(const tie::reference& ref, const tie::atom& value) override;

    const std::vector<tie::reference>& outNames() const;
    const std::vector<tie::reference>& inNames() const;
    const tie::andNode& cond() const;

private:
    std::vector<tie::reference> m_outNames;
    std::vector<tie::reference> m_inNames;
    tie::andNode m_cond;
    std::string m_relName;
};

} // namespace tie_engine
