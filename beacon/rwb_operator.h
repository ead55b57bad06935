#pragma once

// A read-write cursor that builds: before it writes, it creates the elements of the path that
// do not exist yet; it also creates and removes nodes.

#include "beacon/rw_operator.h"
#include "common/rovenna_export.h"

namespace beacon {

class ROVENNA_EXPORT RWBOperator : public RWOperator {
public:
    using RWOperator::RWOperator;

    // The writes of beacon::RWOperator create the elements of the path first (createNode (path)).
    // The nothrow forms log and report a failure of createNode and give false.

    // Removes every node the path selects from the current node; for "." the cursor first moves
    // to its node's parent.
    virtual void removeNode(const wchar_t* path);
    // Moves to the node at the path ("Can't set path." when there is none), appends a child
    // element of the name there and stands on it ("Can't create node." when it cannot be made).
    virtual void createNode(const wchar_t* path, const wchar_t* name);
    // Creates each element the path names that does not exist yet, step by step from the current
    // node (or from the top for a path that begins with "/"), without moving the cursor. "Too many
    // candidates on the way." when a step selects more than one node. Nothing when the cursor
    // stands on no node.
    virtual void createNode(const wchar_t* path);

protected:
    bool writeText(const wchar_t* path, const std::wstring& text, bool throwing) override;

private:
    // The walk of createNode (path): the node it ends on, or the empty node when the cursor stands
    // on no node. selected: that node is the one the path selects.
    XPathNode build(const wchar_t* path, bool& selected);
};

} // namespace beacon
