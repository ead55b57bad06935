#include "kanagom/whole_simple.h"

#include "kanagom/attribute.h"
#include "kanagom/usr_object_loose.h"

#include <algorithm>
#include <new>

namespace kanagom {

namespace {

const _operation_dscr kWholeOperations[] = {
    {"begin", "object,object", ""}, {"get", "", "object"}, {"end", "", ""},    {"put", "object", ""},
    {"apply", "string", ""},        {"advance", "", ""},   {"delete", "", ""}, {"setmode", "uint", ""},
    {nullptr, nullptr, nullptr},
};

enum Code { opBegin, opGet, opEnd, opPut, opApply, opAdvance, opDelete, opSetMode };

// The uint "_id" of a set, when it has one.
bool idOf(const attrSet& set, unsigned& id)
{
    const std::map<std::string, int>& names = set.getNames();
    const auto found = names.find("_id");
    if (found == names.end())
        return false;
    const attribute& value = set.attrc(found->second);
    if (value.type() != atUint)
        return false;
    id = value.value(0u);
    return true;
}

} // namespace

wholePos::wholePos(wholeSimple* owner, const usrObject& filter)
    : m_pOwner(owner), m_filter(filter), m_position(owner->m_objects.begin()), m_byId(false), m_id(0),
      m_pBucket(nullptr), m_place(0), m_idOnly(false)
{
    // Every stored object with a uint "_id" is indexed; while all are, the index finds every
    // object that can pass a filter naming one.
    m_byId = owner->m_unindexed == 0 && idOf(m_filter, m_id);
    if (m_byId) {
        // Entries of an unordered map keep their place when it grows.
        m_pBucket = &owner->m_byId[m_id];
        ++owner->m_idCursors;
        m_idOnly = m_filter.numOfAttrs() == 1;
    }
}

wholePos::~wholePos()
{
    if (!m_byId)
        return;
    if (--m_pOwner->m_idCursors == 0 && m_pBucket->empty())
        m_pOwner->m_byId.erase(m_id);
}

bool wholePos::isValid(const effector* owner) const
{
    return owner == m_pOwner && m_pOwner->valid(*this);
}

wholeSimple::wholeSimple() : m_unindexed(0), m_idCursors(0), m_mode(smExact)
{
    parse_dscr(kWholeOperations, false);
}

wholeSimple::~wholeSimple() = default;

std::string wholeSimple::name() const
{
    return "whole";
}

wholePos* wholeSimple::own(_posCursor* cursor, const wholeSimple* owner)
{
    auto* pos = dynamic_cast<wholePos*>(cursor);
    return pos && pos->m_pOwner == owner ? pos : nullptr;
}

bool wholeSimple::valid(const wholePos& pos) const
{
    return pos.m_byId ? pos.m_place < pos.m_pBucket->size() : pos.m_position != m_objects.end();
}

wholeSimple::Position wholeSimple::current(const wholePos& pos) const
{
    return pos.m_byId ? (*pos.m_pBucket)[pos.m_place] : pos.m_position;
}

void wholeSimple::step(wholePos& pos) const
{
    if (pos.m_byId)
        ++pos.m_place;
    else
        ++pos.m_position;
}

bool wholeSimple::seek(wholePos& pos) const
{
    for (; valid(pos); step(pos)) {
        if (pos.m_idOnly || current(pos)->m_object.match(pos.m_filter, m_mode))
            return true;
    }
    return false;
}

void wholeSimple::unindex(Position position)
{
    if (!position->m_indexed) {
        --m_unindexed;
        return;
    }
    const auto found = m_byId.find(position->m_id);
    if (found == m_byId.end())
        return;
    _wholeBucket& same = found->second;
    same.erase(position);
    if (same.empty() && m_idCursors == 0)
        m_byId.erase(found);
}

void wholeSimple::removeCurrent(wholePos& pos)
{
    const Position doomed = current(pos);
    // The handle outlives the bookkeeping: dropping it may run the profile's destroy action,
    // which may use the store again.
    const usrObject object = doomed->m_object;
    if (pos.m_byId) {
        unindex(doomed); // the next object of this identifier moves into the current place
    } else {
        pos.m_position = std::next(doomed);
        unindex(doomed);
    }
    m_objects.erase(doomed);
}

void wholeSimple::append(const usrObject& object)
{
    unsigned id = 0;
    const bool indexed = idOf(object, id);
    m_objects.push_back({object, indexed, id});
    if (indexed)
        m_byId[id].push_back(std::prev(m_objects.end()));
    else
        ++m_unindexed;
}

std::vector<usrObject> wholeSimple::objects() const
{
    std::vector<usrObject> all;
    all.reserve(m_objects.size());
    for (const _wholeEntry& entry : m_objects)
        all.push_back(entry.m_object);
    return all;
}

bool wholeSimple::operation(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
                            const std::vector<attribute*>& out)
{
    switch (code) {
    case opBegin: {
        const attribute* filter = in.empty() ? nullptr : in[0];
        const usrObject object = filter && !filter->isNull() ? filter->objectConstValue() : usrObject(usrObjectLoose());
        cursor = new wholePos(this, object);
        return true;
    }
    case opGet: {
        wholePos* pos = own(cursor, this);
        if (!pos || !seek(*pos))
            return false;
        *out[0] = current(*pos)->m_object;
        return true;
    }
    case opEnd: {
        const bool wasValid = cursor && cursor->isValid(this);
        delete cursor;
        cursor = nullptr;
        return wasValid;
    }
    case opPut:
        append(in[0]->objectConstValue());
        return true;
    case opApply: {
        wholePos* pos = own(cursor, this);
        if (!pos || !seek(*pos))
            return false;
        const std::string action = in[0]->value("");
        const attrSet* params = in.size() == 2 && in[1] ? &in[1]->objectConstValue() : nullptr;
        // A copy of the handle: the action may not pull the object from under itself.
        usrObject object = current(*pos)->m_object;
        *out[0] = object.apply(action.c_str(), std::nothrow, params);
        return true;
    }
    case opAdvance: {
        wholePos* pos = own(cursor, this);
        if (!pos || !valid(*pos))
            return false;
        step(*pos);
        return valid(*pos);
    }
    case opDelete: {
        wholePos* pos = own(cursor, this);
        if (!pos || !seek(*pos))
            return false;
        removeCurrent(*pos);
        return true;
    }
    case opSetMode:
        m_mode = static_cast<SearchMode>(in[0]->value(0u));
        return true;
    default:
        return false;
    }
}

bool wholeSimple::isOperationAvailable(int code, _posCursor*& cursor)
{
    if (!cursor || code < opBegin || code > opEnd)
        return false;
    return code == opBegin || cursor->isValid(this);
}

} // namespace kanagom
