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
// Queries over one relation are planned here; the fields for plans over several relations are
// kept so that joins, master-detail reads and unions plan through the same object.

#include "bss/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/node_bool.h"
#include "tie_base/reference.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie {
class base;
class predItem;
class relItem;
class scheme;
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
    // Hands every description back to its relation and drops the working predicate.
    void free();

    // For tests and diagnostics.
    std::int32_t kind() const;
    const tie::andNode* workPredicate() const;
    const curInfo* chosen() const;

protected:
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

private:
    struct Request;
    // Asks the relation for descriptions, keeps them and chooses the one of lowest score.
    void chooseSingle(const Request& request, const tie::scheme& sch, const std::string& relName, relation* rel);
    void releaseDescriptions();
    std::vector<const tie::predicate*> conjuncts() const;

    std::vector<curInfo*> m_descriptions;
    std::unique_ptr<tie::andNode> m_pWorkPredicate;
    std::vector<std::unique_ptr<tie::node>> m_branchPredicates;
    const rewrite* m_pCnfiser;
    bool m_planned;
    std::int32_t m_branch;
    tie::base* m_pBase;
    std::int32_t m_kind;
    const curInfo* m_pSingle;
    std::vector<tie::reference> m_outRefs;
    std::vector<tie::reference> m_innerRefs;
    std::vector<tie::reference> m_inRefs;
    std::vector<const curInfo*> m_unionCursors;
};

} // namespace tie_engine
