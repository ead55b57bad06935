#pragma once

// An executor carries out one planned query over cursors of the storage engine. The planner makes
// one per execution of a query; the query object drives it and deletes it:
//
//   exec once (true: a first row is current, or a writer is ready), next for every further row,
//   output between moves, input / inputArray for the values of writing queries, free at the end.
//
// The cursors, the output row and the bound input values all live inside the executor; cursors
// exist from exec until the executor is destroyed. A read whose cursors allow it runs again on
// the same executor (canRerun, rerun): a repeated one-row query then makes no cursor anew. An
// executor is never copied: the concrete classes refuse it at run time.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"

#include <vector>

// Refuses a copy, an assignment or a call that does not fit the executor's query, with the class's
// own message; the log names the refusing unit and line.
#define TIE_REFUSE(unit, message) ::tie_engine::executor::refuse((unit), __LINE__, (message))

namespace tie {
class query;
}

namespace tie_engine {

class ROVENNA_EXPORT executor {
public:
    executor();
    // Concrete executors destroy their cursors through the cursors' relations.
    virtual ~executor();

    // Opens the cursors and stands on the first result row; whether there is one.
    virtual bool exec() = 0;
    // Moves to the next result row; whether there is one.
    virtual bool next() = 0;
    // One row of values for a writing query, in the order of the query's inputs.
    virtual void input(const std::vector<tie::atom>& row) = 0;
    // Several rows of values, back to back.
    virtual void inputArray(const std::vector<tie::atom>& rows) = 0;
    // The current result row, valid until the next move.
    virtual const std::vector<tie::atom>& output() = 0;
    // The query is ending: every cursor hears lastRecord.
    virtual void free() = 0;
    // Whether rerun can serve the next execution with the plan's new parameter values, keeping
    // the cursors open since the last exec; false unless every cursor is reusable.
    virtual bool canRerun() const;
    // Stands again on the first result row, as exec does; only after canRerun answered true.
    virtual bool rerun();

    tie::query* query() const;
    void setQuery(tie::query* owner);

protected:
    // Through TIE_REFUSE.
    [[noreturn]] static void refuse(const char* unit, int line, const char* message);

    executor(const executor& other);
    executor& operator=(const executor& other);

private:
    tie::query* m_pQuery;
};

} // namespace tie_engine
