/*
 * Holds the cursors of a join together with the one row of values they fill. The constructor only
 * keeps the cursor descriptions and the two reference lists; open sizes the values, creates one
 * cursor per description over their addresses and lets prepareConditions copy the conditions. The
 * caller then moves the cursors itself through cur, and calls restart(k) to position cursor k
 * under the values that the other cursors have read. Between executions reopen clears the values
 * and refreshes the parameters, so neither the cursors nor the copied conditions are made again.
 */
#include "tie_base/cross_cursors.h"

#include "tie_base/cur_info.h"
#include "tie_base/cursor.h"
#include "tie_base/relation.h"
#include "tie_base/src/exec_values.h"
#include "tie_base/tie_error.h"

#include <algorithm>
#include <set>

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\cross_cursors";

// The arguments without relation (query parameters) of given, each with its counterpart in own,
// a copy of given: both trees are walked alike, so the n-th found in one is the n-th in the other.
void pairParameters(const tie::predicate& given, tie::predicate& own,
                    std::vector<std::pair<const tie::argNode*, tie::argNode*>>& out)
{
    // A parameter that occurs twice in the condition is in the set once, so its nodes are paired
    // in one pass and not once more per occurrence.
    std::set<tie::reference> refs;
    given.getReferences(refs);
    // The planner binds parameters into its own conditions; they are only read here.
    auto& source = const_cast<tie::predicate&>(given);
    std::vector<tie::argNode*> fromGiven;
    std::vector<tie::argNode*> fromOwn;
    for (const tie::reference& ref : refs) {
        if (ref.isRelation())
            continue;
        fromGiven.clear();
        fromOwn.clear();
        source.getReference(ref, fromGiven);
        own.getReference(ref, fromOwn);
        // A reference without relation also finds the columns of that name.
        const auto column = [](const tie::argNode* arg) { return arg->ref().isRelation(); };
        std::erase_if(fromGiven, column);
        std::erase_if(fromOwn, column);
        // Pairs are formed by position alone, so lists of different length would leave a node
        // without its partner or index past the end of fromOwn.
        if (fromGiven.size() != fromOwn.size())
            TIE_THROW(kUnit, tie::tieError("crossCursors: a copied condition differs from its source"));
        for (std::size_t i = 0; i < fromGiven.size(); ++i)
            out.emplace_back(fromGiven[i], fromOwn[i]);
    }
}

} // namespace

crossCursors::crossCursors() = default;

crossCursors::crossCursors(const std::vector<curInfoExt>& cursors, const std::vector<tie::reference>& outRefs,
                           const std::vector<tie::reference>& innerRefs)
    : m_outRefs(outRefs), m_innerRefs(innerRefs)
{
    m_accessors.reserve(cursors.size());
    for (const curInfoExt& given : cursors) {
        accessor made;
        made.info = given.info;
        made.preds = given.preds;
        m_accessors.push_back(std::move(made));
    }
}

crossCursors::~crossCursors()
{
    for (accessor& each : m_accessors) {
        // A cursor goes back to the relation that created it. The pointer is still null if open
        // was not called or threw before it reached this accessor.
        if (each.cur != nullptr)
            each.cur->rel()->destroyCursor(each.cur);
    }
}

// open creates the cursors from index 0 upwards, so the first one answers for the whole walk;
// without accessors the walk never counts as open.
bool crossCursors::isOpen() const { return !m_accessors.empty() && m_accessors.front().cur != nullptr; }

void crossCursors::open(const char* unit, const char* twice, const std::vector<const tie::atom*>& firstInputs,
                        tie::query* owner)
{
    // Tested before the row is touched: the cursors hold the addresses of its values.
    if (isOpen())
        TIE_THROW(unit, tie::tieError("%s", twice));
    m_row.assign(m_outRefs.size(), tie::atom());
    m_innerValues.assign(m_innerRefs.size(), tie::atom());
    // The list is the output columns followed by the inner ones: with 3 outRefs and 2 innerRefs,
    // index 4 is the second inner value.
    std::vector<tie::atom*> pointers = detail::pointersTo(m_row);
    const std::vector<tie::atom*> inner = detail::pointersTo(m_innerValues);
    pointers.insert(pointers.end(), inner.begin(), inner.end());
    for (std::size_t k = 0; k < m_accessors.size(); ++k) {
        accessor& each = m_accessors[k];
        // Every cursor receives the whole pointer list, but firstInputs goes to the first cursor
        // alone.
        each.cur = each.info->rel()->createCursor(each.info, pointers,
                                                  k == 0 ? firstInputs : std::vector<const tie::atom*>());
        if (owner != nullptr)
            each.cur->setQuery(owner);
    }
    prepareConditions();
}

void crossCursors::reopen()
{
    // The values are overwritten in place, because the cursors and the args pairs keep their
    // addresses.
    std::fill(m_row.begin(), m_row.end(), tie::atom());
    std::fill(m_innerValues.begin(), m_innerValues.end(), tie::atom());
    // Only the parameters change between executions: the conditions are not copied again.
    for (accessor& each : m_accessors) {
        // A parameter that has no value now is reset to an empty atom, so that the value of the
        // previous execution does not stay in the copied condition.
        for (const auto& [given, own] : each.params) {
            if (const tie::atom* value = given->evaluated())
                own->setReference(*value);
            else
                own->setReference(tie::atom());
        }
    }
}

bool crossCursors::reusable() const
{
    // isOpen also rules out the empty list, for which all_of alone would answer true.
    return isOpen() && std::all_of(m_accessors.begin(), m_accessors.end(),
                                   [](const accessor& each) { return each.cur != nullptr && each.cur->reusable(); });
}

void crossCursors::prepareConditions()
{
    std::vector<tie::atom*> pointers = detail::pointersTo(m_row);
    const std::vector<tie::atom*> inner = detail::pointersTo(m_innerValues);
    pointers.insert(pointers.end(), inner.begin(), inner.end());
    // refs[i] names the column whose value lies at pointers[i], so both lists have to be joined in
    // the same order, outputs first.
    std::vector<tie::reference> refs = m_outRefs;
    refs.insert(refs.end(), m_innerRefs.begin(), m_innerRefs.end());

    std::vector<tie::argNode*> readers;
    for (accessor& each : m_accessors) {
        each.ownPreds.clear();
        each.ownList.clear();
        each.args.clear();
        each.params.clear();
        for (const tie::predicate* pred : each.preds) {
            // The conditions are copied because bindArguments and reopen write values into their
            // nodes. ownPreds owns the copies; ownList holds the plain pointers to them that
            // firstRecord takes.
            each.ownPreds.push_back(tie::copyNodeAs<tie::predicate>(*pred));
            each.ownList.push_back(each.ownPreds.back().get());
            pairParameters(*pred, *each.ownPreds.back(), each.params);
        }
        const std::string own = each.info->relName();
        // For a cursor over B with the condition B.x = A.y, the node of A.y is tied to the slot of
        // A.y, if that column is in refs; B.x is skipped as the cursor's own column.
        for (std::size_t i = 0; i < refs.size(); ++i) {
            // Only columns of other relations; a reference without relation names no column.
            if (!refs[i].isRelation() || refs[i].relation() == own)
                continue;
            for (const auto& pred : each.ownPreds) {
                readers.clear();
                pred->getReference(refs[i], readers);
                for (tie::argNode* reader : readers) {
                    // getReference also answers arguments without relation (parameters).
                    if (reader->ref().relation() == refs[i].relation())
                        each.args.emplace_back(pointers[i], reader);
                }
            }
        }
    }
}

void crossCursors::bindArguments(std::size_t k)
{
    // Copies values as they stand in the shared row, so the cursors that cursor k depends on must
    // have read their records before this runs.
    for (const auto& [value, reader] : m_accessors[k].args)
        reader->setReference(*value);
}

void crossCursors::restart(std::size_t k)
{
    // Has to precede firstRecord, which would otherwise search with the values of an earlier
    // record.
    bindArguments(k);
    m_accessors[k].cur->firstRecord(m_accessors[k].ownList);
}

void crossCursors::free()
{
    // The cursors are told that reading is over but are not destroyed, so isOpen stays true
    // afterwards. Before open there is nothing to do.
    for (accessor& each : m_accessors) {
        if (each.cur != nullptr)
            each.cur->lastRecord();
    }
}

std::size_t crossCursors::size() const { return m_accessors.size(); }

// The cursor remains owned by this object; it is null before open, and k has to be below size().
cursor* crossCursors::cur(std::size_t k) const { return m_accessors[k].cur; }

const std::vector<tie::atom>& crossCursors::row() const { return m_row; }

} // namespace tie_engine
