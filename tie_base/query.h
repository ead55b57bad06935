#pragma once

// What callers hold to run a query: a query description bound to a database object, the values of
// its parameters, the plan, and the walk over the result rows.
//
//   query q(&db, sch);
//   q.parameter("id", atom(7, _int));
//   if (q.exec())
//       while (q.fetch())
//           use(q.output());
//
// exec makes the first row current and the first fetch only confirms it. Writes go through input
// (one row of values) or inputArray (rows back to back). A copy of a query starts again from the
// bound state: it never shares or continues the source's execution.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/exec_null.h"
#include "tie_base/planner.h"
#include "tie_base/scheme.h"

#include <memory>
#include <string>
#include <vector>

namespace tie {

class base;

enum qryState : int {
    _before_init = 0, // no base, or no valid scheme
    _initialised = 1, // ready to execute
    _executed = 2,    // exec answered true; the next fetch confirms the current row
    _fetching = 3,    // rows are being read or values given
    _finished = 4     // exec answered false, or fetch ran past the last row
};

class ROVENNA_EXPORT query {
public:
    query();
    explicit query(base* db);
    explicit query(const scheme& sch);
    query(base* db, const scheme& sch);
    query(const query& other);
    query& operator=(const query& other);
    // Frees the executor; its failures are logged, never thrown.
    virtual ~query();

    void init(base* db);
    // An invalid scheme is refused and the previous one kept. Parameter values keep their
    // positions; new positions hold null values.
    void init(const scheme& sch);
    void init(base* db, const scheme& sch);

    // Replaces every parameter value.
    void parameters(const std::vector<atom>& values);
    // Sets the value of one parameter by name.
    void parameter(const std::string& name, const atom& value);

    bool exec();
    bool fetch();
    // The current row, valid until the next fetch, exec or free.
    const std::vector<atom>& output();
    // Every remaining row, the rows' values back to back.
    std::vector<atom> fetchArray();
    void input(const std::vector<atom>& row);
    void inputArray(const std::vector<atom>& rows);
    void free(bool keepBase, bool keepScheme);
    // Ends a run and keeps the query prepared: the executor goes and the plan's cursor
    // descriptions go back to their relations (none counts as in use, so they may be dropped or
    // their driver unregistered), while the base, the scheme, the parameter values and the
    // normalised predicate of a plan over one relation stay for the next exec, which asks the
    // relation again for its cursor. A query run again and again with new values closes between
    // runs rather than being made anew.
    void close();

    qryState state() const;
    base* getBase() const;
    const scheme& sch() const;

private:
    // Deletes the executor held and takes next (m_null when null).
    void replaceExecutor(tie_engine::executor* next);
    // The steps of free after the executor is gone.
    void forget(bool keepBase, bool keepScheme);
    void updateState();

    scheme m_scheme;
    // Whether m_scheme validated when it was taken: it changes only with it, and a query run
    // again and again (freed between runs, its parameters replaced) need not check it each time.
    bool m_schemeValid;
    // Owned, except while it points to m_null: the query holds no plan's executor then.
    tie_engine::executor* m_pExecutor;
    tie_engine::execNull m_null;
    qryState m_state;
    base* m_pBase;
    std::vector<atom> m_parameters;
    tie_engine::planner m_planner;
};

} // namespace tie
