/*
 * Describes cursors on a packed table, with one class for reading and a derived one for creating.
 * They carry the same data and differ in the kind that rtti reports.
 */
#include "tie_driver/ttr/cur_info_ttr.h"

#include "tie_driver/ttr/relation_ttr.h"

namespace tie_engine {

curInfoTtr::curInfoTtr(relationTtr2* rel, const std::string& relName, const std::vector<tie::reference>& outNames,
                       const std::vector<tie::reference>& inNames, const std::vector<const tie::predicate*>& predicates)
    : curInfoCommon(rel, relName, predicates, outNames, inNames)
{
}

curInfoTtr::~curInfoTtr() = default;

std::uint32_t curInfoTtr::rtti() const
{
    return kCurInfoTtrRead;
}

relationTtr2* curInfoTtr::table() const
{
    // The constructors accept only a relationTtr2 and pass it to the base, which is why the cast
    // needs no check.
    return static_cast<relationTtr2*>(rel());
}

curInfoTtrC::curInfoTtrC(relationTtr2* rel, const std::string& relName, const std::vector<tie::reference>& outNames,
                         const std::vector<tie::reference>& inNames,
                         const std::vector<const tie::predicate*>& predicates)
    : curInfoTtr(rel, relName, outNames, inNames, predicates)
{
}

curInfoTtrC::~curInfoTtrC() = default;

std::uint32_t curInfoTtrC::rtti() const
{
    return kCurInfoTtrCreate;
}

} // namespace tie_engine
