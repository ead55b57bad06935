#pragma once

// A cursor description: what one cursor of a relation would do and what it would cost. The
// planner scores a description by the per-record costs of the operations it needs times records,
// plus openCost, and keeps the cheapest (the first on equal scores).
//
// Every concrete description also keeps the output and input references it was made with, its
// own copies of the pushed-down predicates and the relation name the query uses; rtti names the
// concrete type, so that a relation that makes several kinds picks the right cursor class.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/reference.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tie {
class argNode;
}

namespace tie_engine {

class relation;

// The rtti of the concrete descriptions.
enum : std::uint32_t {
    kCurInfoMem1 = 234234,
    kCurInfoTtb2w = 534442,
    kCurInfoTtrRead = 945654,
    kCurInfoTtrCreate = 945664
};

class ROVENNA_EXPORT curInfo {
public:
    // Every ability false, every number 0.
    explicit curInfo(relation* rel);
    curInfo(const curInfo& other);
    curInfo& operator=(const curInfo& other);
    virtual ~curInfo();

    virtual std::uint32_t rtti() const = 0;
    virtual std::size_t inCols() const = 0;
    virtual std::size_t outCols() const = 0;
    virtual std::string relName() const = 0;
    // Hands value to every predicate node of the description that refers to ref; true when at
    // least one took it.
    virtual bool setReference(const tie::reference& ref, const tie::atom& value) = 0;
    // Adds to out the argument nodes of the description's predicates that setReference(ref, ...)
    // would bind, and answers true, when binding them is all setReference does; false (the
    // default) when the description cannot tell, so that binding goes through setReference.
    virtual bool argumentsOf(const tie::reference& ref, std::vector<tie::argNode*>& out);

    // The relation that made the description.
    relation* rel() const;

    bool canSelect;
    bool canUpdate;
    bool canInsert;
    bool canDelete;
    std::int32_t records;
    std::int32_t openCost;
    std::int32_t readCost;
    std::int32_t updateCost;
    std::int32_t deleteCost;
    std::int32_t insertCost;
    // Bytes a cursor of this description takes; informational.
    std::uint32_t cursorSize;

private:
    relation* m_pRel;
};

} // namespace tie_engine
