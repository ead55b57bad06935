#pragma once

// A read-write cursor that builds: before it writes, it creates the elements of the path that
// do not exist yet; it also creates and removes nodes.

#include "beacon/rw_operator.h"
#include "common/rovenna_export.h"

namespace beacon {

class ROVENNA_EXPORT RWBOperator : public RWOperator {
public:
    using RWOperator::RWOperator;

    // createNode (path), then the write of beacon::RWOperator. The nothrow forms log and report a
    // failure of createNode and give false.
    bool write(const wchar_t* path, unsigned long long value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, long long value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, const std::wstring& value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, double value, const std::nothrow_t&, int precision) override;
    bool write(const wchar_t* path, float value, const std::nothrow_t&, int precision) override;
    bool write(const wchar_t* path, unsigned long value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, long value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, unsigned int value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, int value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, unsigned short value, const std::nothrow_t&) override;
    bool write(const wchar_t* path, short value, const std::nothrow_t&) override;

    bool write(const wchar_t* path, unsigned long long value) override;
    bool write(const wchar_t* path, long long value) override;
    bool write(const wchar_t* path, const std::wstring& value) override;
    bool write(const wchar_t* path, double value, int precision) override;
    bool write(const wchar_t* path, float value, int precision) override;
    bool write(const wchar_t* path, unsigned long value) override;
    bool write(const wchar_t* path, long value) override;
    bool write(const wchar_t* path, unsigned int value) override;
    bool write(const wchar_t* path, int value) override;
    bool write(const wchar_t* path, unsigned short value) override;
    bool write(const wchar_t* path, short value) override;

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

private:
    bool created(const wchar_t* path);
};

} // namespace beacon
