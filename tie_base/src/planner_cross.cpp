/*
 * Plans statements over several relations as nested loops, outermost first. buildSeveral turns the
 * scheme into an ordered list of entries, deals the conjuncts of the work predicate to them and
 * passes the list to a builder chosen by statement type. The four join builders differ in the
 * constant request they give chooseCross, which asks the relations for cursor descriptions and
 * keeps the cheapest for each entry. A join conjunct belongs to the loop where its last column
 * becomes available, so the order of entries must be settled before conjuncts are dealt. Unions
 * branch off early to builders of their own.
 */
#include "tie_base/planner.h"

#include "tie_base/base.h"
#include "tie_base/cursor_able.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_value.h"
#include "tie_base/proj_item.h"
#include "tie_base/relation.h"
#include "tie_base/scheme.h"
#include "tie_base/src/planner_shared.h"
#include "tie_base/tie_error.h"

#include <algorithm>
#include <set>

namespace tie_engine {

using detail::u;
using detail::wrap;

namespace {

constexpr const char* kUnit = detail::kPlannerUnit;

// The columns a conjunct reads; parameters (references without relation) are no columns.
std::set<tie::reference> columnsRead(const tie::node& conjunct)
{
    // A set counts a repeated column once: A.x + A.x > 5 gives one reference, which predicateDeal,
    // testing for size 1, treats as a plain condition.
    std::set<tie::reference> refs;
    conjunct.getReferences(refs);
    std::erase_if(refs, [](const tie::reference& ref) { return !ref.isRelation(); });
    return refs;
}

// One reference per projection: the relation as the query names it and the projected column.
std::vector<tie::reference> projected(const std::vector<tie::projItem>& items)
{
    std::vector<tie::reference> refs;
    refs.reserve(items.size());
    for (const tie::projItem& item : items)
        refs.emplace_back(item.name(), item.ref().attribute());
    return refs;
}

// No readCost here, as the target of an insert is not read: insertCost 2, records 10 and openCost
// 5 score 2 × 10 + 5 = 25. The unsigned detour keeps large estimates defined: 70000 × 70000 wraps
// to 605032704, where signed multiplication would be undefined behaviour.
std::int32_t insertScore(const curInfo& c) { return wrap(u(c.insertCost) * u(c.records) + u(c.openCost)); }

// Each record is read before it is rewritten, so both costs scale with records: readCost 1,
// updateCost 3, records 10 and openCost 5 score 4 × 10 + 5 = 45.
std::int32_t updateScore(const curInfo& c)
{
    return wrap((u(c.readCost) + u(c.updateCost)) * u(c.records) + u(c.openCost));
}

std::int32_t deleteScore(const curInfo& c)
{
    return wrap((u(c.readCost) + u(c.deleteCost)) * u(c.records) + u(c.openCost));
}

} // namespace

// What one builder over several relations asks of the relations and how it scores the answers.
struct planner::CrossRequest {
    // Goes only into the text of the exception askEntry throws when a relation offers no cursor.
    const char* builder;
    tie::_cursorAble firstAble;
    // When false, the first entry is asked for no columns; when true, for the projected columns
    // plus those only the predicate needs. Later entries are asked for that full list whatever
    // this says.
    bool firstOutputs;
    bool firstInputs;
    tie::_cursorAble laterAble;
    // Rates the loops only; a target entry is rated by insertScore instead.
    detail::scoreOf score;
    // The first entry is the relation written through an insert cursor of its own, not a loop.
    bool firstIsTarget;
    // The plan keeps the input references (an update).
    bool keepInputs;
};

void planner::buildSeveral(const tie::scheme& sch, tie::base* db)
{
    const std::vector<tie::reference> inner = innerRow(sch.outputs(), sch.inputs());
    std::vector<_prel> rels;
    std::size_t firstRead = 0;
    if (sch.type() == tie::_select) {
        switch (sch.oper()) {
        case tie::_cross:
            rels = makeRelationPrep(sch.relations(), db);
            predicateDeal(rels);
            break;
        case tie::_union:
            rels = makeRelationPrep(sch.relations(), db);
            unionDeal(rels, sch.outputs(), sch.relations());
            if (m_branch >= 0)
                createExecReadUnionSingle(sch, db, rels, static_cast<unsigned>(m_branch));
            else
                createExecReadUnion(sch, db, rels);
            // Leaves before the columnless conjuncts are handed out below: unionDeal takes a
            // branch's conditions from a copy of the whole predicate, which already contains them.
            return;
        case tie::_masterdetail:
            rels = predicateDealReorder(sch.relations(), db);
            break;
        // An operation not handled here leaves the existing plan untouched.
        default:
            return;
        }
    } else if (sch.type() == tie::_insert || sch.type() == tie::_update || sch.type() == tie::_delete) {
        // Without inputs nothing names the written relation, so the listed order stands and the
        // first listed relation gets the first cursor.
        rels = sch.inputs().empty() ? makeRelationPrep(sch.relations(), db)
                                    : modifRelationToFront(sch.relations(), sch.inputs().front().ref().relation(), db);
        // Must follow the reordering, because a conjunct is assigned by the position of its
        // relations in the list.
        predicateDeal(rels);
        // The first entry of an insert is only written: the first loop is the second entry.
        firstRead = sch.type() == tie::_insert ? 1 : 0;
    } else {
        return;
    }

    // A conjunct that reads no column (a parameter compared with a constant, a constant) names
    // no relation, yet it holds for the whole query: the outermost loop tests it.
    if (firstRead < rels.size()) {
        for (tie::predicate* conjunct : conjuncts()) {
            if (columnsRead(*conjunct).empty())
                rels[firstRead].conditions.push_back(conjunct);
        }
    }

    switch (sch.type()) {
    case tie::_select: createExecReadCross(sch, db, rels, inner); break;
    case tie::_insert: createExecInsertCross(sch, db, rels, inner); break;
    case tie::_update: createExecModifCross(sch, db, rels, inner); break;
    // Only a delete can get here: the other statement types returned above.
    default: createExecDeleteCross(sch, db, rels, inner); break;
    }
}

// Builds one entry per listed item, in the given order, and throws on the first relation the base
// does not know.
std::vector<planner::_prel> planner::makeRelationPrep(const std::vector<tie::relItem>& relations, tie::base* db)
{
    std::vector<_prel> rels;
    rels.reserve(relations.size());
    for (const tie::relItem& item : relations) {
        relation* rel = db->rel(item.relation());
        if (rel == nullptr) {
            TIE_THROW(kUnit, tie::tieError("planner::makeRelationPrep cannot find relation '%s'",
                                           item.relation().c_str()));
        }
        _prel entry;
        // The lookup used the relation's own name, but the entry carries the name the query gives
        // it, since column references are matched against that. One relation listed under two
        // names thus yields two separate entries.
        entry.item = tie::relItem(item.name());
        entry.rel = rel;
        rels.push_back(std::move(entry));
    }
    return rels;
}

std::vector<planner::_prel> planner::modifRelationToFront(const std::vector<tie::relItem>& relations,
                                                          const std::string& relName, tie::base* db)
{
    std::vector<_prel> rels = makeRelationPrep(relations, db);
    // The write goes through the first cursor: the written relation leads, the others keep their order.
    const auto written = std::find_if(rels.begin(), rels.end(), [&](const _prel& e) { return e.name() == relName; });
    // Rotating up to the found entry moves it without disturbing the rest: A, B, C with C written
    // becomes C, A, B. If the name is not in the list, the order stays as it was.
    if (written != rels.end())
        std::rotate(rels.begin(), written, written + 1);
    return rels;
}

// Collects the columns that only the predicate needs, so that chooseCross can request them on top
// of the projected ones. Without them a join test would lack values to compare.
std::vector<tie::reference> planner::innerRow(const std::vector<tie::projItem>& outputs,
                                              const std::vector<tie::projItem>& inputs) const
{
    std::set<tie::reference> refs;
    if (m_pWorkPredicate)
        m_pWorkPredicate->getReferences(refs);
    std::vector<tie::reference> inner;
    for (const tie::reference& ref : refs) {
        // A parameter is no column: a cursor could not fill it, and as the column of another
        // relation it would be handed over the parameter's value in the join conditions.
        if (!ref.isRelation())
            continue;
        const tie::projItem probe(ref);
        const auto same = [&](const tie::projItem& item) { return item == probe; };
        if (std::none_of(outputs.begin(), outputs.end(), same) && std::none_of(inputs.begin(), inputs.end(), same))
            inner.push_back(ref);
    }
    return inner;
}

// Walks from the innermost entry outwards and removes each conjunct once placed, so it lands on
// the last relation it names, where the outer values are already at hand. With A, B, C the
// conjunct A.x = B.y passes C, joins B and is never offered to A. Conjuncts without columns match
// no entry and stay behind for buildSeveral.
void planner::predicateDeal(std::vector<_prel>& rels)
{
    std::vector<tie::predicate*> work = conjuncts();
    for (auto entry = rels.rbegin(); entry != rels.rend(); ++entry) {
        entry->conditions.clear();
        entry->joins.clear();
        for (auto conjunct = work.begin(); conjunct != work.end();) {
            const std::set<tie::reference> refs = columnsRead(**conjunct);
            const auto ofEntry = [&](const tie::reference& ref) { return ref.relation() == entry->name(); };
            if (refs.size() == 1 && ofEntry(*refs.begin())) {
                // A single column can be tested by the relation's own cursor, so askEntry passes
                // this list on when it asks for descriptions.
                entry->conditions.push_back(*conjunct);
                conjunct = work.erase(conjunct);
            } else if (refs.size() != 1 && std::any_of(refs.begin(), refs.end(), ofEntry)) {
                // Columns are counted, not relations: B.x = B.y has two references and becomes a
                // join of B although no other relation takes part.
                entry->joins.push_back(*conjunct);
                conjunct = work.erase(conjunct);
            } else {
                ++conjunct;
            }
        }
    }
}

// Orders the relations by following join conjuncts from the first one, the master, and deals
// conjuncts along the way. The stack takes the latest find first: if M.id = D1.m precedes M.id =
// D2.m, the result is M, D2, D1.
std::vector<planner::_prel> planner::predicateDealReorder(const std::vector<tie::relItem>& relations, tie::base* db)
{
    std::vector<_prel> rels;
    if (relations.empty())
        return rels;
    std::vector<std::string> pending{relations.front().relation()};
    std::set<std::string> unplaced;
    for (std::size_t i = 1; i < relations.size(); ++i)
        unplaced.insert(relations[i].relation());

    // Unlike predicateDeal, nothing is removed from this list: a join is met once from each end,
    // and only the relation placed later keeps it.
    const std::vector<tie::predicate*> all = conjuncts();
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        relation* rel = db->rel(name);
        if (rel == nullptr)
            TIE_THROW(kUnit, tie::tieError("planner::predicateDealReorder cannot find relation '%s'", name.c_str()));
        _prel entry;
        entry.item = tie::relItem(name);
        entry.rel = rel;
        for (tie::predicate* conjunct : all) {
            tie::reference other;
            tie::atom value;
            if (!matchPredParam(conjunct, name, other, value))
                continue;
            if (!value.isNull()) {
                entry.conditions.push_back(conjunct);
            } else if (other.isRelation()) {
                // The erase succeeds once per relation, so none is pushed twice and the loop ends.
                if (unplaced.erase(other.relation()) != 0) {
                    // A new detail: the conjunct joins it when its turn comes.
                    pending.push_back(other.relation());
                } else if (std::find(pending.begin(), pending.end(), other.relation()) == pending.end()) {
                    entry.joins.push_back(conjunct);
                }
                // A relation still waiting on the stack comes later: the conjunct joins it then,
                // when this relation's values are there to compare with.
            } else {
                // The other side is no column of a relation, for instance a parameter, so this
                // relation can test the conjunct alone.
                entry.conditions.push_back(conjunct);
            }
        }
        rels.push_back(std::move(entry));
    }
    return rels;
}

// Tells whether the first or last operand is a column of relName and reports the opposite one: a
// reference in other, a constant in value. For M.id = 5 and relName M, value becomes 5 and other
// stays empty. Any other kind of operand leaves both empty.
bool planner::matchPredParam(const tie::predicate* conjunct, const std::string& relName, tie::reference& other,
                             tie::atom& value)
{
    other = tie::reference();
    value = tie::atom();
    const std::vector<const tie::node*> operands = conjunct->children();
    if (operands.empty())
        return false;
    const auto namesRelation = [&](const tie::node* operand) {
        // The node kind is checked first because the static_cast is only valid for an argument
        // node.
        return operand->isSuperNode(tie::_arg) && static_cast<const tie::argNode*>(operand)->ref().relation() == relName;
    };
    const auto examine = [&](const tie::node* operand) {
        if (operand->isSuperNode(tie::_arg))
            other = static_cast<const tie::argNode*>(operand)->ref();
        else if (operand->isSuperNode(tie::_const))
            value = static_cast<const tie::valueNode*>(operand)->eval();
    };
    if (namesRelation(operands.front())) {
        examine(operands.back());
        return true;
    }
    if (namesRelation(operands.back())) {
        examine(operands.front());
        return true;
    }
    return false;
}

void planner::createExecReadCross(const tie::scheme& sch, tie::base*, std::vector<_prel>& rels,
                                  const std::vector<tie::reference>& inner)
{
    static const CrossRequest request{"createExecReadCross", {true, false, false, false}, true, false,
                                      {true, false, false, false}, detail::readScore, false, false};
    chooseCross(request, sch, rels, inner, sch.oper() == tie::_cross ? kReadCross : kReadMajorDetail);
}

void planner::createExecInsertCross(const tie::scheme& sch, tie::base*, std::vector<_prel>& rels,
                                    const std::vector<tie::reference>& inner)
{
    static const CrossRequest request{"createExecInsertCross", {false, false, true, false}, false, true,
                                      {true, false, false, false}, detail::readScore, true, false};
    chooseCross(request, sch, rels, inner, kInsertCross);
}

void planner::createExecModifCross(const tie::scheme& sch, tie::base*, std::vector<_prel>& rels,
                                   const std::vector<tie::reference>& inner)
{
    static const CrossRequest request{"createExecModifCross", {false, true, false, false}, true, true,
                                      {true, false, false, false}, updateScore, false, true};
    chooseCross(request, sch, rels, inner, kModifCross);
}

void planner::createExecDeleteCross(const tie::scheme& sch, tie::base*, std::vector<_prel>& rels,
                                    const std::vector<tie::reference>& inner)
{
    static const CrossRequest request{"createExecDeleteCross", {true, false, false, true}, true, false,
                                      {true, false, false, false}, deleteScore, false, false};
    chooseCross(request, sch, rels, inner, kDeleteCross);
}

// Picks a cursor description per entry, then writes the plan. The members are assigned after the
// loop, once askEntry has succeeded for all entries.
void planner::chooseCross(const CrossRequest& request, const tie::scheme& sch, std::vector<_prel>& rels,
                          const std::vector<tie::reference>& inner, std::int32_t kind)
{
    const std::vector<tie::reference> outRefs = projected(sch.outputs());
    std::vector<tie::reference> full = outRefs;
    full.insert(full.end(), inner.begin(), inner.end());
    const std::vector<tie::reference> inRefs = projected(sch.inputs());

    // Descriptions of an earlier build leave the plan now, not only when the planner is freed.
    releaseDescriptions();
    std::vector<curInfoExt> loops;
    const curInfo* target = nullptr;
    std::int32_t factor = 1;
    for (std::size_t i = 0; i < rels.size(); ++i) {
        const _prel& entry = rels[i];
        const bool first = i == 0;
        if (first && request.firstIsTarget) {
            // The target is no loop: it is asked for no outputs, stays out of loops and leaves
            // factor at 1, so the second entry is scored as the outermost loop.
            target = detail::cheapest(askEntry(request.builder, entry, request.firstAble, {}, inRefs), insertScore, 1);
            continue;
        }
        const std::vector<curInfo*> offered =
            askEntry(request.builder, entry, first ? request.firstAble : request.laterAble,
                     first && !request.firstOutputs ? std::vector<tie::reference>() : full,
                     first && request.firstInputs ? inRefs : std::vector<tie::reference>());
        const curInfo* chosen = detail::cheapest(offered, request.score, factor);
        // The dereference relies on askEntry throwing rather than returning an empty list. The
        // factor is replaced, not multiplied: after loops of 10 and 50 records the next uses 50.
        // After an estimate of 0 all scores tie and the first description offered wins.
        factor = chosen->records;
        // Conditions already went to the relation through askEntry, so the loop keeps just the
        // joins. These are plain pointers, and the predicates must outlive the plan.
        loops.push_back({chosen, detail::constList(entry.joins)});
    }
    m_kind = kind;
    m_cursors = std::move(loops);
    m_outRefs = outRefs;
    m_innerRefs = inner;
    // Inputs shape the request to the first entry in an insert as well, but only an update carries
    // them into the plan.
    m_inRefs = request.keepInputs ? inRefs : std::vector<tie::reference>();
    m_pSingle = target;
}

std::vector<curInfo*> planner::askEntry(const char* builder, const _prel& entry, const tie::_cursorAble& able,
                                        const std::vector<tie::reference>& outputs,
                                        const std::vector<tie::reference>& inputs)
{
    const std::vector<curInfo*> offered =
        entry.rel->createCursorInfo(entry.name(), able, detail::constList(entry.conditions), outputs, inputs);
    // Takes hold of all offered descriptions, not just the one chosen later, so the pointers
    // stored in the plan stay valid until releaseDescriptions. That call therefore has to precede
    // the first askEntry of a build.
    holdDescriptions(offered);
    if (offered.empty()) {
        TIE_THROW(kUnit, tie::tieError("planner::%s cannot prepare apropriate cursor for relation %s", builder,
                                       entry.name().c_str()));
    }
    return offered;
}

} // namespace tie_engine
