#pragma once

// One table of a driver: its columns, and the cursor descriptions and cursors through which the
// planner and the executors read and write it. A column's number is its index in attributes().
//
// Cursor life, always in this order: createCursorInfo (the planner asks how the relation could
// serve a query and keeps one description); the description's setReference for query parameters;
// createCursor with one output pointer per output reference and one input pointer per input
// reference of the description; the cursor's firstRecord, isValid, getRecord, nextRecord and
// writes; lastRecord; destroyCursor; releaseCursorInfo. The relation owns its descriptions and
// deletes those still held when it dies; cursors must be destroyed before their relation.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/cursor_able.h"
#include "tie_base/info_attribute.h"
#include "tie_base/node_predicate.h"
#include "tie_base/reference.h"

#include <string>
#include <vector>

namespace tie_engine {

class curInfo;
class cursor;
class driver;

class ROVENNA_EXPORT relation {
public:
    relation();
    relation(const relation&) = delete;
    relation& operator=(const relation&) = delete;
    virtual ~relation();

    virtual driver* drv() const = 0;
    virtual std::string name() const = 0;
    // A display name; none by default.
    virtual std::wstring userName() const;
    virtual const std::vector<tie::attrInfo>& attributes() const = 0;
    // The first column of that name, or null.
    virtual const tie::attrInfo* attribute(const std::string& name) const;

    // A new cursor over the description, which this relation made. Each pointer whose reference
    // names the description's relation is bound to that column; the others are ignored. The atoms
    // belong to the caller and outlive the cursor.
    virtual cursor* createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                                 const std::vector<const tie::atom*>& inputs) = 0;
    // Deletes a cursor this relation made; null is ignored.
    virtual void destroyCursor(cursor* cur) = 0;
    // One or more new descriptions of cursors that could serve the request, kept by the relation;
    // relName is the name under which the query's references name this relation. Fails when the
    // relation cannot serve what able asks.
    virtual std::vector<curInfo*> createCursorInfo(const std::string& relName, const tie::_cursorAble& able,
                                                   const std::vector<const tie::predicate*>& predicates,
                                                   const std::vector<tie::reference>& outputs,
                                                   const std::vector<tie::reference>& inputs) = 0;
    virtual void releaseCursorInfo(curInfo* info) = 0;

    // options is interpreted by the driver.
    virtual void createIndex(const std::string& indexName, const std::vector<std::string>& columns,
                             const std::string& options) = 0;
    virtual void dropIndex(const std::string& indexName) = 0;
    virtual bool indexExists(const std::string& indexName) const = 0;
    // A hint that the relation is about to be used heavily (true) or no longer (false).
    virtual void frequentUse(bool heavy) = 0;
    // A diagnostic text; empty when there is nothing to say.
    virtual std::string specInfo() const = 0;
};

} // namespace tie_engine
