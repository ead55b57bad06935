#pragma once

// Turns a query description into an executor, in two steps that a query object calls:
//
//   makePlan        once: a normalised working copy of the query's predicate, whose root is a
//                   conjunction; its direct sub-predicates are the query's conjuncts;
//   createExecutor  before every execution: binds the parameter values, asks the relation for
//                   cursor descriptions (the first time), keeps the cheapest and builds the
//                   executor that fits the query's type and outputs.
//
// After the first build an execution asks no relation for descriptions again: the parameter
// values are pushed into the working predicate and into the descriptions held.
//
// Parameters bind only the arguments that name a parameter (a reference without relation), never
// a column of the same name: "poi.id == id" compares the column with the parameter.
//
// A query over one relation gets one cursor. A query over several is run as nested loops, one
// cursor per relation (planner_cross.cpp): each conjunct over one relation is tested by that
// relation's cursor, each conjunct over several joins the last of them, tested once all it names
// are positioned. A master-detail read orders its relations by following join conditions from
// the master, depth first. A union reads its relations one after the other (planner_union.cpp):
// the predicate is made concrete per relation, and a comparison of the pseudo relation "#uvcs"
// ("name" or "id", the id winning) pins the union to one of them, read alone.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/cur_info_ext.h"
#include "tie_base/node_bool.h"
#include "tie_base/reference.h"
#include "tie_base/rel_item.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie {
class base;
class predItem;
class projItem;
class scheme;
struct _cursorAble;
} // namespace tie

namespace tie_engine {

class curInfo;
class executor;
class relation;
class rewrite;

// The reference through which a parameter's value is bound into predicates: it matches the
// arguments without relation of that name and no column of any relation.
ROVENNA_EXPORT tie::reference parameterReference(const std::string& name);

class ROVENNA_EXPORT planner {
public:
    // The executor kinds; 0 builds nothing.
    enum : std::int32_t {
        kNone = 0,
        kInsertSingle = 1,
        kReadSingle = 2,
        kDeleteSingle = 3,
        kDeleteNFSingle = 4,
        kModifSingle = 5,
        kModifNFSingle = 6,
        kReadCross = 7,
        kModifCross = 8,
        kDeleteCross = 9,
        kInsertCross = 10,
        kReadUnion = 11,
        kReadMajorDetail = 12
    };

    planner();
    // Copies the working predicate of a planner that holds no descriptions, and leaves this one
    // not planned; a built plan cannot be copied.
    planner(const planner& other);
    planner& operator=(const planner& other);
    // Frees.
    virtual ~planner();

    void makePlan(const tie::scheme& sch, tie::base* db);
    bool hasPlan() const;
    // A new executor owned by the caller, or null for a query that cannot be planned. values holds
    // one value per parameter name of the scheme's predicate, in that order.
    executor* createExecutor(const tie::scheme& sch, tie::base* db, const std::vector<tie::atom>& values);
    // For a planned read (of one relation, a cross, a union or a master-detail read): binds the
    // values into the plan's descriptions and working predicate, as createExecutor does, and
    // answers true, so that the executor made for the plan can run again; false for every other
    // plan (the writes), which needs a new executor.
    bool rebind(const tie::scheme& sch, const std::vector<tie::atom>& values);
    // Hands every description back to its relation and drops the working predicate.
    void free();
    // Hands every description back to its relation (none counts as in use any longer) but keeps
    // the working predicate of a plan over one relation, so that the next createExecutor asks the
    // relation again without normalising the predicate anew; a plan over several relations, or
    // pinned to a union branch, is freed whole.
    void releaseCursors();

    // For tests and diagnostics.
    std::int32_t kind() const;
    const tie::andNode* workPredicate() const;
    const curInfo* chosen() const;
    std::int32_t branch() const;
    const std::vector<curInfoExt>& cursors() const;

protected:
    // One relation of a plan over several: the name under which the query's references name it
    // (the item's name; the item has no alias), the relation, the conjuncts its cursor tests by
    // itself, those that join it to the relations before it, and for a union the column of this
    // relation that fills each union column (an empty reference where it supplies none). The
    // predicates point into the working predicate or a union branch's copy of it.
    struct _prel {
        tie::relItem item;
        relation* rel = nullptr;
        std::vector<tie::predicate*> conditions;
        std::vector<tie::predicate*> joins;
        std::vector<tie::reference> unionRefs;

        const std::string& name() const { return item.name(); }
    };

    executor* execFactory();

    // Normalises pred (owned) into the working predicate; the pinned union branch, -1 for none.
    int completePredParams(const tie::predItem& pred, const std::vector<tie::relItem>& relations,
                           tie::predicate* root);
    // The same after binding the values into a fresh copy of the item's predicate.
    int completePredParams(const tie::predItem& pred, const std::vector<tie::relItem>& relations,
                           const std::vector<tie::atom>& values);
    void substitutePredParams(const tie::predItem& pred, const std::vector<tie::atom>& values);
    void substituteParamsOnFly(const tie::predItem& pred, const std::vector<tie::atom>& values);

    void createExecReadSingle(const tie::scheme& sch, tie::base* db, const std::string& relName, relation* rel);
    void createExecInsertSingle(const tie::scheme& sch, tie::base* db, const std::string& relName, relation* rel);
    void createExecModifSingle(const tie::scheme& sch, tie::base* db, const std::string& relName, relation* rel);
    void createExecModifNFSingle(const tie::scheme& sch, tie::base* db, const std::string& relName, relation* rel);
    void createExecDeleteSingle(const tie::scheme& sch, tie::base* db, const std::string& relName, relation* rel);
    void createExecDeleteNFSingle(const tie::scheme& sch, tie::base* db, const std::string& relName, relation* rel);

    // Plans over several relations.
    // One entry per relation item, in the scheme's order.
    std::vector<_prel> makeRelationPrep(const std::vector<tie::relItem>& relations, tie::base* db);
    // The same with the entry named relName first: the relation a write changes.
    std::vector<_prel> modifRelationToFront(const std::vector<tie::relItem>& relations, const std::string& relName,
                                            tie::base* db);
    // The columns the working predicate reads besides the outputs and inputs, in reference order.
    std::vector<tie::reference> innerRow(const std::vector<tie::projItem>& outputs,
                                         const std::vector<tie::projItem>& inputs) const;
    // Gives each conjunct to the cursor of its only relation, or as a join to the last relation
    // it names.
    void predicateDeal(std::vector<_prel>& rels);
    // The master first, then the details reached through join conditions, depth first.
    std::vector<_prel> predicateDealReorder(const std::vector<tie::relItem>& relations, tie::base* db);
    // Whether one side of the comparison is a column of relName; other takes the other side's
    // reference when it is an argument, value its value when it is a constant.
    static bool matchPredParam(const tie::predicate* conjunct, const std::string& relName, tie::reference& other,
                               tie::atom& value);
    void createExecReadCross(const tie::scheme& sch, tie::base* db, std::vector<_prel>& rels,
                             const std::vector<tie::reference>& inner);
    void createExecInsertCross(const tie::scheme& sch, tie::base* db, std::vector<_prel>& rels,
                               const std::vector<tie::reference>& inner);
    void createExecModifCross(const tie::scheme& sch, tie::base* db, std::vector<_prel>& rels,
                              const std::vector<tie::reference>& inner);
    void createExecDeleteCross(const tie::scheme& sch, tie::base* db, std::vector<_prel>& rels,
                               const std::vector<tie::reference>& inner);

    // Unions.
    // The union branch that root pins, or -1; the pinning comparisons fold to true afterwards.
    int findBranch(tie::predicate& root, const std::vector<tie::relItem>& relations);
    // Makes each entry's private predicate and its share of the union columns.
    void unionDeal(std::vector<_prel>& rels, const std::vector<tie::projItem>& outputs,
                   const std::vector<tie::relItem>& relations);
    void createExecReadUnion(const tie::scheme& sch, tie::base* db, std::vector<_prel>& rels);
    // Fails for a branch that is not one of the entries.
    void createExecReadUnionSingle(const tie::scheme& sch, tie::base* db, std::vector<_prel>& rels,
                                   unsigned branch);

private:
    struct Request;
    struct CrossRequest;
    // Asks the relation for descriptions, keeps them and chooses the one of lowest score.
    void chooseSingle(const Request& request, const tie::scheme& sch, const std::string& relName, relation* rel);
    // The builders over several relations.
    void buildSeveral(const tie::scheme& sch, tie::base* db);
    void chooseCross(const CrossRequest& request, const tie::scheme& sch, std::vector<_prel>& rels,
                     const std::vector<tie::reference>& inner, std::int32_t kind);
    // Asks the entry's relation for descriptions, keeps them all and answers them; fails with the
    // builder's message when there are none.
    std::vector<curInfo*> askEntry(const char* builder, const _prel& entry, const tie::_cursorAble& able,
                                   const std::vector<tie::reference>& outputs,
                                   const std::vector<tie::reference>& inputs);
    // Keeps descriptions a relation offered; the base counts their relations as in use.
    void holdDescriptions(const std::vector<curInfo*>& offered);
    void releaseDescriptions();
    // The working predicate's conjuncts.
    std::vector<tie::predicate*> conjuncts() const;
    // Learns each parameter's arguments in the working predicate and the descriptions.
    void learnBindings(const tie::predItem& pred);
    // The working predicate or the descriptions changed: the arguments learnt are no longer theirs.
    void forgetBindings();

    std::vector<curInfo*> m_descriptions;
    // Each parameter's arguments in the working predicate and the descriptions, learnt at the
    // first binding of a built plan when binding them is all setReference would do
    // (m_bindingsPlain): a query run again hands each its value without walking the predicates.
    std::vector<std::vector<tie::argNode*>> m_bindings;
    bool m_bindingsKnown = false;
    bool m_bindingsPlain = false;
    std::unique_ptr<tie::andNode> m_pWorkPredicate;
    std::vector<std::unique_ptr<tie::node>> m_branchPredicates;
    const rewrite* m_pCnfiser;
    bool m_planned;
    std::int32_t m_branch;
    tie::base* m_pBase;
    std::int32_t m_kind;
    const curInfo* m_pSingle;
    std::vector<curInfoExt> m_cursors;
    std::vector<tie::reference> m_outRefs;
    std::vector<tie::reference> m_innerRefs;
    std::vector<tie::reference> m_inRefs;
    std::vector<const curInfo*> m_unionCursors;
};

} // namespace tie_engine
