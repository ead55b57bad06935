#pragma once

// The cursor descriptions of a packed table: a read description for an opened table, a create
// description (the same with another rtti) for the one append cursor of a created table.

#include "tie_driver/cur_info_common.h"

namespace tie_engine {

class relationTtr2;

class curInfoTtr : public curInfoCommon {
public:
    curInfoTtr(relationTtr2* rel, const std::string& relName, const std::vector<tie::reference>& outNames,
               const std::vector<tie::reference>& inNames, const std::vector<const tie::predicate*>& predicates);
    ~curInfoTtr() override;

    // 945654
    std::uint32_t rtti() const override;
    relationTtr2* table() const;
};

class curInfoTtrC : public curInfoTtr {
public:
    curInfoTtrC(relationTtr2* rel, const std::string& relName, const std::vector<tie::reference>& outNames,
                const std::vector<tie::reference>& inNames, const std::vector<const tie::predicate*>& predicates);
    ~curInfoTtrC() override;

    // 945664
    std::uint32_t rtti() const override;
};

} // namespace tie_engine
