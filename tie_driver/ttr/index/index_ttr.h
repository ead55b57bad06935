#pragma once

// An index of a packed table: it recognises the predicate nodes it can serve and turns them into
// a position, an ascending stream of the numbers of the records that satisfy them. A packed-table
// cursor tries its relation's indexes from the highest strength down.
//
// A class that overrides one of the two match operations brings the other into scope
// (using indexTtr::match), or it hides it.

#include "tie_base/info_attribute.h"
#include "tie_base/node.h"
#include "tie_driver/ttr/index/position_ttr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie {
class query;
}

namespace tie_engine {

class indexTtr {
public:
    indexTtr();
    indexTtr(const indexTtr&) = delete;
    indexTtr& operator=(const indexTtr&) = delete;
    virtual ~indexTtr();

    virtual std::string name() const = 0;
    // The records satisfying the nodes this index serves, or null when it cannot make a position.
    virtual std::unique_ptr<positionTtr> createIndexPos(const std::vector<const tie::node*>& nodes,
                                                        const std::vector<tie::attrInfo>& columns) = 0;
    // Whether the index serves a whole query; no index does.
    virtual bool match(const tie::query& whole) const;
    // Whether the index can serve some of the nodes; when it can, it removes those it serves, so
    // that an index tried later sees only what is left. The answer follows from the nodes' kinds
    // and columns, never from their constants' values: a cursor run again on the same terms with
    // other constants keeps the indexes it matched (positionTtr::restart).
    virtual bool match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns) = 0;
    virtual std::uint32_t strength() const = 0;
    // The same hint as the relation's.
    virtual void frequentUse(bool heavy) = 0;
    virtual std::string specInfo() const = 0;
    virtual bool isTemporaryIndex() const;
};

} // namespace tie_engine
