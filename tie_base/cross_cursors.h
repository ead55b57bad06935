#pragma once

// The cursors of a read over several relations, one per relation in the planner's order (the
// first is the outermost loop), and the values they share.
//
// Every cursor is bound to the whole row of references, the query's outputs followed by the inner
// columns (those only the conditions read), and fills the places of its own relation. Each
// relation's join conditions are copied once; the arguments in them that read a column of another
// relation are paired with that column's place in the row, so that binding them before a restart
// hands them the current values of the relations before.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/cur_info_ext.h"
#include "tie_base/node_argument.h"
#include "tie_base/reference.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tie {
class query;
}

namespace tie_engine {

class cursor;

class ROVENNA_EXPORT crossCursors {
public:
    struct accessor {
        const curInfo* info = nullptr;
        // The planner's join conditions (not owned) and the accessor's own copies of them.
        std::vector<const tie::predicate*> preds;
        std::vector<std::unique_ptr<tie::predicate>> ownPreds;
        std::vector<const tie::predicate*> ownList;
        cursor* cur = nullptr;
        // The place in the row that feeds each argument reading another relation's column.
        std::vector<std::pair<const tie::atom*, tie::argNode*>> args;
        // Each query parameter in the planner's conditions and its counterpart in the copies.
        std::vector<std::pair<const tie::argNode*, tie::argNode*>> params;
    };

    // No accessors.
    crossCursors();
    crossCursors(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                 const std::vector<tie::reference>& innerRefs);
    crossCursors(const crossCursors&) = delete;
    crossCursors& operator=(const crossCursors&) = delete;
    // Destroys the cursors through their relations.
    ~crossCursors();

    // Whether the cursors exist.
    bool isOpen() const;
    // Creates every cursor and prepares its conditions; the first cursor receives firstInputs as
    // its input values, the others none; every cursor hears owner when it is not null. Fails with
    // twice (raised from unit) when the cursors exist already.
    void open(const char* unit, const char* twice, const std::vector<const tie::atom*>& firstInputs,
              tie::query* owner);
    // For a query run again on the open cursors: hands the copied join conditions the parameter
    // values bound since, and clears the row. The copies and their pairing with the row stay.
    void reopen();
    // Whether every cursor exists and may serve the next execution (cursor::reusable).
    bool reusable() const;
    // Hands accessor k's arguments the current values of the columns they read.
    void bindArguments(std::size_t k);
    // Binds accessor k's arguments and restarts its cursor with its conditions.
    void restart(std::size_t k);
    // lastRecord of every cursor.
    void free();

    std::size_t size() const;
    cursor* cur(std::size_t k) const;
    const std::vector<tie::atom>& row() const;

private:
    // Each accessor's own copies of its join conditions, the arguments in them that read other
    // relations' columns, and the parameters in them.
    void prepareConditions();

    std::vector<tie::atom> m_row;
    std::vector<tie::atom> m_innerValues;
    std::vector<tie::reference> m_outRefs;
    std::vector<tie::reference> m_innerRefs;
    std::vector<accessor> m_accessors;
};

} // namespace tie_engine
