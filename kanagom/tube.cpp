#include "kanagom/tube.h"

#include "common/exception.h"
#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/usr_object_loose.h"

namespace kanagom {

namespace {

const char kWhole[] = "whole";

} // namespace

tube::tube() : m_pWhole(nullptr), m_putCode(-1) {}
tube::tube(const tube& other) = default;
tube& tube::operator=(const tube& other) = default;
tube::~tube() = default;

void tube::registerEffector(effector* engine)
{
    if (!engine)
        return;
    const std::string name = engine->name();
    m_effectors[name] = engine;
    if (name == kWhole) {
        m_pWhole = engine;
        m_putCode = engine->opCode("put");
        m_codes = {engine->opCode("begin"),  engine->opCode("get"),     engine->opCode("end"),
                   engine->opCode("apply"),  engine->opCode("advance"), engine->opCode("delete"),
                   engine->opCode("setmode")};
        m_in.assign(1, nullptr);
    }
}

void tube::releaseEffector(effector* engine)
{
    if (!engine)
        return;
    const std::string name = engine->name();
    m_effectors.erase(name);
    // The storage may be destroyed once released: an insert must not reach it any more.
    if (name == kWhole)
        m_pWhole = nullptr;
}

effector* tube::eff(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = m_effectors.find(name);
    return found == m_effectors.end() ? nullptr : found->second;
}

effector* tube::whole() const
{
    // The kept storage is always the registry's "whole": registering replaces both, releasing
    // clears both.
    effector* storage = m_pWhole;
    if (!storage)
        VELM_THROW(velm::exception("tube::whole cannot perform mass operations without 'whole' effector previously "
                                   "registered"));
    return storage;
}

bool tube::run(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
               const std::vector<attribute*>& out) const
{
    return whole()->operation(code, cursor, in, out);
}

namespace {

// Ends a search on every path, exceptions of profile actions included.
class SearchGuard {
public:
    SearchGuard(const tube& store, _posCursor*& cursor) : m_store(store), m_cursor(cursor) {}
    ~SearchGuard()
    {
        try {
            m_store.release(m_cursor);
        } catch (...) {
            // Only a storage released by an action of this very search gets here.
        }
    }
    SearchGuard(const SearchGuard&) = delete;
    SearchGuard& operator=(const SearchGuard&) = delete;

private:
    const tube& m_store;
    _posCursor*& m_cursor;
};

} // namespace

bool tube::insert(const usrObject& object)
{
    if (!m_pWhole)
        VELM_THROW(velm::exception("tube::whole cannot perform mass operations without 'whole' effector previously "
                                   "registered"));
    const attribute wrapped(object);
    m_in[0] = &wrapped;
    _posCursor* unused = nullptr;
    const bool stored = m_pWhole->operation(m_putCode, unused, m_in, m_out);
    m_in[0] = nullptr;
    return stored;
}

_posCursor* tube::search(const attrSet& filter) const
{
    whole();
    const attribute wrapped(usrObject{filter});
    _posCursor* cursor = nullptr;
    run(m_codes.begin, cursor, {&wrapped}, {});
    return cursor;
}

bool tube::fetch(_posCursor*& cursor, usrObject& object) const
{
    attribute found(object);
    const bool got = run(m_codes.get, cursor, {}, {&found});
    run(m_codes.advance, cursor, {}, {});
    if (got)
        object = found.objectValue();
    return got;
}

std::vector<usrObject> tube::fetch(_posCursor*& cursor, unsigned count) const
{
    effector* storage = whole();
    std::vector<usrObject> found;
    attribute next;
    const std::vector<const attribute*> none;
    const std::vector<attribute*> out{&next};
    while (found.size() < count && storage->operation(m_codes.get, cursor, none, out)) {
        found.push_back(next.objectValue());
        storage->operation(m_codes.advance, cursor, none, {});
    }
    return found;
}

void tube::release(_posCursor*& cursor) const
{
    run(m_codes.end, cursor, {}, {});
}

std::vector<usrObject> tube::fetch(const attrSet& filter) const
{
    _posCursor* cursor = search(filter);
    SearchGuard guard(*this, cursor);
    return fetch(cursor, ~0u);
}

unsigned tube::erase(const attrSet& filter)
{
    effector* storage = whole();
    _posCursor* cursor = search(filter);
    SearchGuard guard(*this, cursor);
    unsigned erased = 0;
    while (storage->operation(m_codes.erase, cursor, {}, {}))
        ++erased;
    return erased;
}

bool tube::apply(const attrSet& filter, const char* action, const attrSet* params)
{
    effector* storage = whole();
    _posCursor* cursor = search(filter);
    SearchGuard guard(*this, cursor);
    const attribute name(action ? action : "");
    std::vector<const attribute*> in{&name};
    attribute paramObject;
    if (params) {
        paramObject = usrObject{*params};
        in.push_back(&paramObject);
    }
    attribute result;
    const std::vector<attribute*> out{&result};
    bool all = true;
    while (storage->operation(m_codes.apply, cursor, in, out)) {
        all = all && result.value(false);
        storage->operation(m_codes.advance, cursor, {}, {});
    }
    return all;
}

bool tube::apply(const char* action, const attrSet* params)
{
    return apply(usrObjectLoose(), action, params);
}

void tube::setSearchMode(SearchMode mode)
{
    const attribute value(static_cast<unsigned>(mode));
    _posCursor* unused = nullptr;
    run(m_codes.setmode, unused, {&value}, {});
}

} // namespace kanagom
