#pragma once

// What every concrete cursor description keeps: the output and input references it was asked for,
// its own copies of the pushed-down predicates joined in one conjunction, and the relation name
// the query uses. The drivers' descriptions add only their rtti.

#include "tie_base/cur_info.h"
#include "tie_base/node_bool.h"

#include <string>
#include <vector>

namespace tie_engine {

class curInfoCommon : public curInfo {
public:
    // Copies of the predicates (null entries skipped), in the order given.
    curInfoCommon(relation* rel, const std::string& relName, const std::vector<const tie::predicate*>& predicates,
                  const std::vector<tie::reference>& outNames, const std::vector<tie::reference>& inNames);
    curInfoCommon(const curInfoCommon& other);
    curInfoCommon& operator=(const curInfoCommon& other);
    ~curInfoCommon() override;

    std::size_t inCols() const override;
    std::size_t outCols() const override;
    std::string relName() const override;
    bool setReference(const tie::reference& ref, const tie::atom& value) override;
    // The arguments of the predicates, unless a collation among them takes the values too.
    bool argumentsOf(const tie::reference& ref, std::vector<tie::argNode*>& out) override;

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
