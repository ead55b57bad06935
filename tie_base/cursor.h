#pragma once

// A cursor walks the records of one relation that satisfy its description's predicates, copying
// each record into the output atoms bound at creation and writing from the bound input atoms.
//
// The executors call isValid before every use of the current record. A delete loop tests isValid,
// calls getRecord and deleteRecord, and never nextRecord: deleteRecord leaves the cursor on the next
// qualifying record. setRecord and appendRecord leave the position where it was. A cursor is never
// copied or assigned; the concrete classes refuse it at run time.

#include "common/rovenna_export.h"
#include "tie_base/node_predicate.h"

#include <cstdint>
#include <vector>

namespace tie {
class query;
}

namespace tie_engine {

class relation;

class ROVENNA_EXPORT cursor {
public:
    cursor();
    virtual ~cursor();

    virtual relation* rel() const = 0;
    // Copies the current record into the output atoms.
    virtual void getRecord() = 0;
    // Writes the input atoms into the current record.
    virtual void setRecord() = 0;
    virtual void deleteRecord() = 0;
    // Adds a record made from the input atoms.
    virtual void appendRecord() = 0;
    // Stands on the first record that satisfies the description's predicates and the extra ones;
    // may be called again at any time to restart the walk.
    virtual void firstRecord(const std::vector<const tie::predicate*>& extra) = 0;
    virtual bool isValid() const = 0;
    virtual void nextRecord() = 0;
    // The caller is done with the cursor; a cursor that writes a file finishes it here.
    virtual void lastRecord() = 0;
    virtual std::uint32_t currentRecord() const = 0;
    // Whether the cursor may serve the next execution of its query through firstRecord alone,
    // reading the parameter values anew from its description: true only where nothing (no lock,
    // no pending write) is held from one execution to the next.
    virtual bool reusable() const;

    // The query on whose behalf the cursor reads, or null; only the master-detail executor sets it.
    tie::query* query() const;
    void setQuery(tie::query* owner);

protected:
    cursor(const cursor& other);
    cursor& operator=(const cursor& other);

private:
    tie::query* m_pQuery;
};

} // namespace tie_engine
