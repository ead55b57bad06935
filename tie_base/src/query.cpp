#include "tie_base/query.h"

#include "common/exception.h"
#include "tie_base/exec_null.h"
#include "tie_base/tie_error.h"

#include <algorithm>

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\query";

} // namespace

query::query() : m_schemeValid(false), m_pExecutor(&m_null), m_state(_before_init), m_pBase(nullptr) {}

query::query(base* db) : query() { init(db); }

query::query(const scheme& sch) : query() { init(sch); }

query::query(base* db, const scheme& sch) : query() { init(db, sch); }

query::query(const query& other) : query() { *this = other; }

query& query::operator=(const query& other)
{
    if (this == &other)
        return *this;
    free(true, true);
    m_planner.free();
    m_scheme = other.m_scheme;
    m_schemeValid = other.m_schemeValid;
    m_pBase = other.m_pBase;
    m_parameters = other.m_parameters;
    m_state = other.m_state == _before_init || other.m_state == _initialised ? other.m_state : _initialised;
    return *this;
}

query::~query()
{
    try {
        m_pExecutor->free();
    } catch (const velm::exception& ex) {
        VELM_REPORT_CAUGHT("velm::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    replaceExecutor(nullptr);
}

void query::init(base* db)
{
    free(true, true);
    if (db == nullptr)
        TIE_THROW(kUnit, tieError("query::init cannot set 0 as base pointer"));
    m_pBase = db;
    updateState();
}

void query::init(const scheme& sch)
{
    free(true, true);
    if (!sch.validate())
        TIE_THROW(kUnit, tieError("query::query cannot create query from an invalid scheme"));
    m_planner.free();
    m_scheme = sch;
    m_schemeValid = true;
    m_parameters.resize(m_scheme.pred().params().size());
    updateState();
}

void query::init(base* db, const scheme& sch)
{
    init(db);
    init(sch);
}

void query::parameters(const std::vector<atom>& values)
{
    if (!m_schemeValid)
        TIE_THROW(kUnit, tieError("query::parameters cannot call parameters() before scheme initialisation"));
    m_parameters = values;
}

void query::parameter(const std::string& name, const atom& value)
{
    const std::vector<std::string>& names = m_scheme.pred().params();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        TIE_THROW(kUnit, tieError("query::parameter param name %s not found", name.c_str()));
    const auto position = static_cast<std::size_t>(found - names.begin());
    // A shorter list installed by parameters() grows to reach the name's position.
    if (m_parameters.size() <= position)
        m_parameters.resize(position + 1);
    m_parameters[position] = value;
}

bool query::exec()
{
    if (m_state == _before_init)
        TIE_THROW(kUnit, tieError("query::exec cannot call exec() when its state is _before_init"));
    // A read of one relation runs again on the executor it holds when its cursors allow.
    if (m_planner.hasPlan() && m_pExecutor->canRerun()) {
        bool ran = false;
        bool found = false;
        try {
            if (m_planner.rebind(m_scheme, m_parameters)) {
                found = m_pExecutor->rerun();
                ran = true;
            }
        } catch (...) {
            replaceExecutor(nullptr);
            throw;
        }
        if (ran) {
            m_state = found ? _executed : _finished;
            return found;
        }
    }
    // Until a new executor runs, the query holds none that could be driven half-built.
    replaceExecutor(nullptr);
    if (!m_planner.hasPlan())
        m_planner.makePlan(m_scheme, m_pBase);
    tie_engine::executor* created = m_planner.createExecutor(m_scheme, m_pBase, m_parameters);
    if (created == nullptr)
        return m_pExecutor->exec();
    replaceExecutor(created);
    m_pExecutor->setQuery(this);
    bool found = false;
    try {
        found = m_pExecutor->exec();
    } catch (...) {
        replaceExecutor(nullptr);
        throw;
    }
    m_state = found ? _executed : _finished;
    return found;
}

bool query::fetch()
{
    switch (m_state) {
    case _executed:
        m_state = _fetching;
        return true;
    case _fetching:
        if (!m_pExecutor->next()) {
            m_state = _finished;
            return false;
        }
        return true;
    default:
        TIE_THROW(kUnit, tieError("query::exec cannot call fetch() -- incorrect query state"));
    }
}

const std::vector<atom>& query::output() { return m_pExecutor->output(); }

std::vector<atom> query::fetchArray()
{
    std::vector<atom> values;
    values.reserve(100);
    while (fetch()) {
        const std::vector<atom>& row = output();
        values.insert(values.end(), row.begin(), row.end());
    }
    return values;
}

void query::input(const std::vector<atom>& row)
{
    m_pExecutor->input(row);
    m_state = _fetching;
}

void query::inputArray(const std::vector<atom>& rows)
{
    m_pExecutor->inputArray(rows);
    m_state = _fetching;
}

void query::free(bool keepBase, bool keepScheme)
{
    // The executor's cursors use the planner's descriptions: the executor goes first.
    try {
        m_pExecutor->free();
    } catch (...) {
        replaceExecutor(nullptr);
        forget(keepBase, keepScheme);
        throw;
    }
    replaceExecutor(nullptr);
    forget(keepBase, keepScheme);
}

void query::close()
{
    try {
        m_pExecutor->free();
    } catch (...) {
        replaceExecutor(nullptr);
        m_planner.free();
        updateState();
        throw;
    }
    replaceExecutor(nullptr);
    m_planner.releaseCursors();
    updateState();
}

void query::forget(bool keepBase, bool keepScheme)
{
    if (!keepBase)
        m_pBase = nullptr;
    if (!keepScheme) {
        m_scheme = scheme();
        m_schemeValid = m_scheme.validate();
        m_planner.free();
    }
    updateState();
}

qryState query::state() const { return m_state; }

base* query::getBase() const { return m_pBase; }

const scheme& query::sch() const { return m_scheme; }

void query::replaceExecutor(tie_engine::executor* next)
{
    if (m_pExecutor != &m_null)
        delete m_pExecutor;
    m_pExecutor = next != nullptr ? next : &m_null;
}

void query::updateState() { m_state = m_pBase != nullptr && m_schemeValid ? _initialised : _before_init; }

} // namespace tie
