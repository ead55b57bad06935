#pragma once

// The in-memory storage effector, registered as "whole": the objects of the store in insertion
// order, each a handle that shares its object's body, searched with the store's search mode.
//
// Operations: "begin" (filter object; makes the cursor), "get" (the next match into output 0),
// "end" (deletes the cursor), "put" (appends input 0's object), "apply" (runs the action named by
// input 0, with input 1's object as parameters when given, on the next match; its result into
// output 0), "advance" (one object on), "delete" (removes the next match and stands on the
// object after it) and "setmode" (input 0 becomes the search mode).
//
// A filter that names a uint "_id" is served from an index by identifier, so finding one object
// does not scan the store. The index takes each object's "_id" when it is stored: identifiers are
// not to be changed while an object is in the store. A cursor must not stand on an object that
// another cursor deletes, and every cursor is ended before its store goes.

#include "common/rovenna_export.h"
#include "kanagom/attr_set.h"
#include "kanagom/effector.h"
#include "kanagom/usr_object.h"

#include <algorithm>
#include <cstddef>
#include <list>
#include <unordered_map>
#include <vector>

namespace kanagom {

class wholeSimple;

// A stored handle and the identifier under which the index holds it.
struct _wholeEntry {
    usrObject m_object;
    bool m_indexed;
    unsigned m_id;
};

// The stored objects of one identifier in store order; the first is held in place, as most
// identifiers have only one object.
class _wholeBucket {
public:
    using Position = std::list<_wholeEntry>::iterator;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Position operator[](std::size_t i) const { return i == 0 ? m_first : m_rest[i - 1]; }
    void push_back(Position position)
    {
        if (m_size++ == 0)
            m_first = position;
        else
            m_rest.push_back(position);
    }
    void erase(Position position)
    {
        if (m_size == 0)
            return;
        if (position == m_first) {
            if (!m_rest.empty()) {
                m_first = m_rest.front();
                m_rest.erase(m_rest.begin());
            }
        } else {
            const auto found = std::find(m_rest.begin(), m_rest.end(), position);
            if (found == m_rest.end())
                return;
            m_rest.erase(found);
        }
        --m_size;
    }

private:
    std::size_t m_size = 0;
    Position m_first;
    std::vector<Position> m_rest;
};

class ROVENNA_EXPORT wholePos : public _posCursor {
public:
    static constexpr int kKind = 42320987;

    ~wholePos() override;

    // True when it stands on an object of that store.
    bool isValid(const effector* owner) const override;
    int kind() const override { return kKind; }

private:
    friend class wholeSimple;
    using Position = std::list<_wholeEntry>::iterator;

    wholePos(wholeSimple* owner, const usrObject& filter);

    wholeSimple* m_pOwner;
    usrObject m_filter;
    // Walking the list: the current position.
    Position m_position;
    // Walking the objects of one identifier: that identifier, its entry of the index (which
    // stays while the cursor lives) and the place among them.
    bool m_byId;
    unsigned m_id;
    _wholeBucket* m_pBucket;
    std::size_t m_place;
    // The filter names "_id" alone: every object of the identifier passes.
    bool m_idOnly;
};

class ROVENNA_EXPORT wholeSimple : public effector {
public:
    wholeSimple();
    wholeSimple(const wholeSimple&) = delete;
    wholeSimple& operator=(const wholeSimple&) = delete;
    ~wholeSimple() override;

    // "whole"
    std::string name() const override;
    bool operation(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
                   const std::vector<attribute*>& out) override;
    bool isOperationAvailable(int code, _posCursor*& cursor) override;

    SearchMode searchMode() const { return m_mode; }
    std::size_t size() const { return m_objects.size(); }

protected:
    // Appends a handle of the object, as "put" does.
    void append(const usrObject& object);
    // The stored objects in store order.
    std::vector<usrObject> objects() const;

private:
    friend class wholePos;
    using Position = wholePos::Position;

    static wholePos* own(_posCursor* cursor, const wholeSimple* owner);
    bool valid(const wholePos& pos) const;
    Position current(const wholePos& pos) const;
    void step(wholePos& pos) const;
    // Moves forward to the next match; false at the end.
    bool seek(wholePos& pos) const;
    // Removes the current object; the cursor stands on the one after it.
    void removeCurrent(wholePos& pos);
    void unindex(Position position);

    std::list<_wholeEntry> m_objects;
    std::unordered_map<unsigned, _wholeBucket> m_byId;
    // Stored objects without a uint "_id" (a null one passes every filter).
    std::size_t m_unindexed;
    // Open cursors that walk one identifier; while there are any, index entries are not erased.
    std::size_t m_idCursors;
    SearchMode m_mode;
};

} // namespace kanagom
