/*
 * Turns a scheme into an executor by normalizing its predicate into a conjunction and choosing the
 * cheapest cursor description for it. makePlan prepares the predicate, createExecutor puts in the
 * parameter values, lets a builder pick descriptions, and ends in execFactory. Later calls reuse
 * the chosen descriptions and only replace values, unless the predicate has a branch; then it is
 * normalized again for each set of values. The planner holds the descriptions and counts their
 * relations in the base, so dropping descriptions must go through releaseDescriptions.
 */
#include "tie_base/planner.h"

#include "tie_base/base.h"
#include "tie_base/cur_info.h"
#include "tie_base/cursor_able.h"
#include "tie_base/exec_d2single.h"
#include "tie_base/exec_dcross.h"
#include "tie_base/exec_dsingle.h"
#include "tie_base/exec_icross.h"
#include "tie_base/exec_isingle.h"
#include "tie_base/exec_m2single.h"
#include "tie_base/exec_mcross.h"
#include "tie_base/exec_msingle.h"
#include "tie_base/exec_rcross.h"
#include "tie_base/exec_read_major_detail.h"
#include "tie_base/exec_rsingle.h"
#include "tie_base/exec_runion.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_collation.h"
#include "tie_base/relation.h"
#include "tie_base/rewrite.h"
#include "tie_base/scheme.h"
#include "tie_base/src/planner_shared.h"
#include "tie_base/tie_error.h"

namespace tie_engine {

using detail::u;
using detail::wrap;

namespace {

constexpr const char* kUnit = detail::kPlannerUnit;

// No relation can be named by a text holding a zero byte, and a reference matches an argument
// without relation whatever its own relation is: this one binds parameters and nothing else.
const std::string kParameterRelation(1, '\0');

// Values are paired with parameter names by index, so unequal lengths are rejected before a value
// is written.
void checkSizes(const char* operation, const tie::predItem& pred, const std::vector<tie::atom>& values)
{
    if (pred.params().size() != values.size()) {
        TIE_THROW(kUnit, tie::tieError("planner::%s different sizes of predicate param array and query input params",
                                       operation));
    }
}

// Keeps the order of the items but takes only the attribute from each, under the given name: with
// relName p, an item for attribute x becomes p.x.
std::vector<tie::reference> columnsOf(const std::vector<tie::projItem>& items, const std::string& relName)
{
    std::vector<tie::reference> refs;
    refs.reserve(items.size());
    for (const tie::projItem& item : items)
        refs.emplace_back(relName, item.ref().attribute());
    return refs;
}

} // namespace

// Substitution and the search for bindings both build their references here, so they find the same
// arguments.
tie::reference parameterReference(const std::string& name) { return tie::reference(kParameterRelation, name); }

namespace detail {

// The read cost counts once per record and the open cost once per cursor: 2 per read, 100 records
// and 5 to open give 2 * 100 + 5 = 205.
std::int32_t readScore(const curInfo& c) { return wrap(u(c.readCost) * u(c.records) + u(c.openCost)); }

// Returns null for an empty list. On equal scores the earlier description stays, as the comparison
// is strict: scores 205, 90 and 90 with factor 1 select the second.
const curInfo* cheapest(const std::vector<curInfo*>& offered, scoreOf score, std::int32_t factor)
{
    const curInfo* best = nullptr;
    std::int32_t bestScore = 0;
    for (const curInfo* description : offered) {
        const std::int32_t scored = wrap(u(score(*description)) * u(factor));
        if (best == nullptr || scored < bestScore) {
            best = description;
            bestScore = scored;
        }
    }
    return best;
}

// Copies pointers only, to add const to them; the predicates stay with their owner.
std::vector<const tie::predicate*> constList(const std::vector<tie::predicate*>& predicates)
{
    return std::vector<const tie::predicate*>(predicates.begin(), predicates.end());
}

} // namespace detail

// What one builder of a one-relation executor asks of the relation and how it scores the answer.
struct planner::Request {
    // Used only in the error text when no description is offered.
    const char* builder;
    tie::_cursorAble able;
    // Whether the scheme's output columns are passed to the relation; inputs below does the same
    // for the input columns. An empty list is passed otherwise.
    bool outputs;
    bool inputs;
    // Lower is better; the result is compared by detail::cheapest.
    std::int32_t (*score)(const curInfo&);
    // Stored in m_kind after a successful choice, where execFactory uses it to select the executor
    // class.
    std::int32_t kind;
};

// A branch of -1 means that one normalized predicate serves for different parameter values.
planner::planner()
    : m_pCnfiser(nullptr), m_planned(false), m_branch(-1), m_pBase(nullptr), m_kind(kNone), m_pSingle(nullptr)
{
}

// Delegates first, because the assignment releases what the target holds and needs initialized
// members for that.
planner::planner(const planner& other) : planner() { *this = other; }

planner& planner::operator=(const planner& other)
{
    if (this == &other)
        return *this;
    // Descriptions are given back by the planner that holds them, so two planners must not list
    // the same ones. The test comes before the first change, and a refused copy leaves the target
    // intact.
    if (!other.m_descriptions.empty())
        TIE_THROW(kUnit, tie::tieError("planner::planner  cannot copy plans"));
    releaseDescriptions();
    forgetBindings();
    m_pWorkPredicate.reset();
    m_branchPredicates.clear();
    // The predicate is copied, whereas the normalizer and the base are shared pointers to objects
    // owned elsewhere.
    if (other.m_pWorkPredicate)
        m_pWorkPredicate = std::make_unique<tie::andNode>(*other.m_pWorkPredicate);
    m_pCnfiser = other.m_pCnfiser;
    m_branch = other.m_branch;
    m_pBase = other.m_pBase;
    // The copy counts as unplanned even though it carries the predicate.
    m_planned = false;
    return *this;
}

// Releasing descriptions calls into the base and the relations, so both must still exist while the
// planner holds any.
planner::~planner() { free(); }

// Prepares the predicate only; cursors are chosen later in createExecutor. db is dereferenced and
// must not be null.
void planner::makePlan(const tie::scheme& sch, tie::base* db)
{
    // Descriptions are counted by the base they were taken under.
    if (db != m_pBase)
        releaseDescriptions();
    m_pCnfiser = db->cnfiser();
    m_pBase = db;
    forgetBindings();
    m_pWorkPredicate.reset();
    auto root = std::make_unique<tie::andNode>(sch.pred().pred());
    // Ownership of the root passes to completePredParams, which wraps it before doing anything
    // that can throw.
    m_branch = completePredParams(sch.pred(), sch.relations(), root.release());
    // Makes the next createExecutor choose cursors anew instead of reusing those of the earlier
    // plan.
    m_kind = kNone;
    m_planned = true;
}

bool planner::hasPlan() const { return m_planned; }

int planner::completePredParams(const tie::predItem&, const std::vector<tie::relItem>& relations,
                                 tie::predicate* root)
{
    // Owned from here on, so the root is freed even if one of the steps below throws.
    std::unique_ptr<tie::predicate> owned(root);
    forgetBindings();
    // The branch is determined on the predicate as given, before folding and normalizing reshape
    // it.
    const int branch = findBranch(*owned, relations);
    owned->simplify(m_pBase);
    std::unique_ptr<tie::node> normal = m_pCnfiser->apply(*owned);
    // The rules may leave a disjunction (or a single comparison) at the root. Reading its
    // operands as conjuncts would require all of them at once, so such a root becomes the one
    // conjunct of a new conjunction.
    if (normal->type() == tie::_and) {
        m_pWorkPredicate.reset(static_cast<tie::andNode*>(normal.release()));
    } else {
        auto wrapped = std::make_unique<tie::andNode>();
        // The new conjunction takes the child over first and normal lets go afterwards. If
        // addChild throws, normal still owns the node and frees it.
        wrapped->addChild(normal.get());
        normal.release();
        m_pWorkPredicate = std::move(wrapped);
    }
    return branch;
}

int planner::completePredParams(const tie::predItem& pred, const std::vector<tie::relItem>& relations,
                                 const std::vector<tie::atom>& values)
{
    // Works on a fresh conjunction around the scheme's own predicate, not on the normalized one.
    auto root = std::make_unique<tie::andNode>(pred.pred());
    if (pred.params().size() != values.size()) {
        TIE_THROW(kUnit, tie::tieError("planner::completePredParams different sizes of predicate param array and query "
                                       "input params"));
    }
    // The values go in before the predicate is simplified, so comparisons that depend on them can
    // be folded to constants.
    for (std::size_t i = 0; i < values.size(); ++i)
        root->setReference(parameterReference(pred.params()[i]), values[i]);
    return completePredParams(pred, relations, root.release());
}

// Writes into the work predicate alone. createExecutor uses it ahead of building, when the
// descriptions are yet to be chosen from that predicate.
void planner::substitutePredParams(const tie::predItem& pred, const std::vector<tie::atom>& values)
{
    checkSizes("substitutePredParams", pred, values);
    for (std::size_t i = 0; i < values.size(); ++i)
        m_pWorkPredicate->setReference(parameterReference(pred.params()[i]), values[i]);
}

// Puts new values into a plan that already has its descriptions, so they must reach both the
// predicate and the descriptions.
void planner::substituteParamsOnFly(const tie::predItem& pred, const std::vector<tie::atom>& values)
{
    checkSizes("substitutePredParams", pred, values);
    // The arguments are searched once and remembered. A different number of parameters shows that
    // the stored lists were made for another predicate item.
    if (!m_bindingsKnown || m_bindings.size() != values.size())
        learnBindings(pred);
    // Fast way: the argument nodes are known, so each value is written straight into them without
    // walking the tree.
    if (m_bindingsPlain) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            for (tie::argNode* arg : m_bindings[i])
                arg->setReference(values[i]);
        }
        return;
    }
    // Slow way: the predicate and each held description search for the parameter themselves.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const tie::reference param = parameterReference(pred.params()[i]);
        m_pWorkPredicate->setReference(param, values[i]);
        for (curInfo* description : m_descriptions)
            description->setReference(param, values[i]);
    }
}

// Collects, for each parameter, the argument nodes that carry it. With two parameters,
// m_bindings[0] and m_bindings[1] hold the nodes for the first and second value.
void planner::learnBindings(const tie::predItem& pred)
{
    m_bindings.assign(pred.params().size(), {});
    m_bindingsPlain = m_pWorkPredicate && tie::bindsOnlyArguments(*m_pWorkPredicate);
    for (std::size_t i = 0; m_bindingsPlain && i < m_bindings.size(); ++i) {
        const tie::reference param = parameterReference(pred.params()[i]);
        m_pWorkPredicate->getReference(param, m_bindings[i]);
        // One description that cannot list its arguments rules out the fast way for the whole
        // plan. The lists may then be incomplete, but they are not read while m_bindingsPlain is
        // false.
        for (curInfo* description : m_descriptions)
            m_bindingsPlain = m_bindingsPlain && description->argumentsOf(param, m_bindings[i]);
    }
    m_bindingsKnown = true;
}

// The bindings are raw pointers into the predicate and the descriptions, so this must be called
// whenever one of these is replaced or the set of descriptions changes.
void planner::forgetBindings()
{
    m_bindings.clear();
    m_bindingsKnown = false;
    m_bindingsPlain = false;
}

// Returns a new executor for the given values, from the existing choice of cursors where that is
// possible. It expects makePlan to have run, since the work predicate is used without a test.
executor* planner::createExecutor(const tie::scheme& sch, tie::base* db, const std::vector<tie::atom>& values)
{
    // Cursors are chosen and the predicate has no branch, so new values suffice and the relation
    // is not asked again.
    if (m_kind != kNone && m_branch == -1) {
        substituteParamsOnFly(sch.pred(), values);
        return execFactory();
    }
    // With a branch the predicate is built again from the scheme with these values, and the branch
    // number may change with them.
    if (m_branch == -1)
        substitutePredParams(sch.pred(), values);
    else
        m_branch = completePredParams(sch.pred(), sch.relations(), values);

    if (sch.relations().size() != 1) {
        buildSeveral(sch, db);
        return execFactory();
    }
    const tie::relItem& item = sch.relations().front();
    const std::string relName = item.name();
    // The item carries two names: relation() finds the relation in the base, while name() is the
    // one used in column references.
    relation* rel = db->rel(item.relation());
    if (rel == nullptr)
        TIE_THROW(kUnit, tie::tieError("planner::createExecutor cannot find single relation %s", relName.c_str()));
    switch (sch.type()) {
    case tie::_select:
        createExecReadSingle(sch, db, relName, rel);
        break;
    case tie::_insert:
        createExecInsertSingle(sch, db, relName, rel);
        break;
    case tie::_update:
        // Without output columns the NF builder is used, which does not pass outputs to the
        // relation and does not score reading.
        if (sch.outputs().empty())
            createExecModifNFSingle(sch, db, relName, rel);
        else
            createExecModifSingle(sch, db, relName, rel);
        break;
    case tie::_delete:
        if (sch.outputs().empty())
            createExecDeleteNFSingle(sch, db, relName, rel);
        else
            createExecDeleteSingle(sch, db, relName, rel);
        break;
    // No builder runs for other scheme types, and execFactory goes by m_kind as it stands.
    default:
        break;
    }
    return execFactory();
}

// Gives the current plan new values without creating an executor. False means that nothing was
// changed and createExecutor is needed; this is so for kinds that do not read and for a predicate
// with a branch.
bool planner::rebind(const tie::scheme& sch, const std::vector<tie::atom>& values)
{
    const bool reads =
        m_kind == kReadSingle || m_kind == kReadCross || m_kind == kReadUnion || m_kind == kReadMajorDetail;
    if (!reads || m_branch != -1)
        return false;
    substituteParamsOnFly(sch.pred(), values);
    return true;
}

void planner::free()
{
    releaseDescriptions();
    forgetBindings();
    m_pWorkPredicate.reset();
    m_branchPredicates.clear();
    m_branch = -1;
    m_planned = false;
}

// Drops the descriptions but keeps the normalized predicate where it can serve again. The next
// createExecutor then only has to substitute values and choose cursors.
void planner::releaseCursors()
{
    // A range test on the enumerators: the one-relation kinds must stay adjacent, with
    // kInsertSingle first and kModifNFSingle last.
    const bool single = m_kind >= kInsertSingle && m_kind <= kModifNFSingle;
    if (!single || m_branch != -1) {
        free();
        return;
    }
    releaseDescriptions();
    // Without this, createExecutor would take the way that reuses cursors and find m_pSingle null.
    m_kind = kNone;
    m_pSingle = nullptr;
}

std::int32_t planner::kind() const { return m_kind; }

const tie::andNode* planner::workPredicate() const { return m_pWorkPredicate.get(); }

const curInfo* planner::chosen() const { return m_pSingle; }

std::int32_t planner::branch() const { return m_branch; }

const std::vector<curInfoExt>& planner::cursors() const { return m_cursors; }

// The planner keeps no pointer to the new executor. The descriptions passed in stay with the
// planner, which releases them later. A kind without a case gives null.
executor* planner::execFactory()
{
    switch (m_kind) {
    case kInsertSingle: return new execInsertSingle(m_pSingle);
    case kReadSingle: return new execReadSingle(m_pSingle);
    case kDeleteSingle: return new execDeleteSingle(m_pSingle);
    case kDeleteNFSingle: return new execDeleteNFSingle(m_pSingle);
    case kModifSingle: return new execModifSingle(m_pSingle);
    case kModifNFSingle: return new execModifNFSingle(m_pSingle);
    case kReadCross: return new execReadCross(m_cursors, m_outRefs, m_innerRefs);
    case kModifCross: return new execModifCross(m_cursors, m_outRefs, m_innerRefs, m_inRefs);
    case kDeleteCross: return new execDeleteCross(m_cursors, m_outRefs, m_innerRefs);
    case kInsertCross: return new execInsertCross(m_cursors, m_outRefs, m_innerRefs, m_pSingle);
    case kReadUnion: return new execReadUnion(m_unionCursors);
    case kReadMajorDetail: return new ExecReadMajorDetail(m_cursors, m_outRefs, m_innerRefs);
    default: return nullptr;
    }
}

void planner::createExecReadSingle(const tie::scheme& sch, tie::base*, const std::string& relName, relation* rel)
{
    static const Request request{"createExecReadSingle", {true, false, false, false}, true, false, detail::readScore,
                                 kReadSingle};
    chooseSingle(request, sch, relName, rel);
}

void planner::createExecInsertSingle(const tie::scheme& sch, tie::base*, const std::string& relName, relation* rel)
{
    // An insert is scored by its insert cost alone; the number of records and the open cost play
    // no part.
    static const Request request{"createExecInsertSingle", {false, false, true, false}, false, true,
                                 [](const curInfo& c) { return c.insertCost; }, kInsertSingle};
    chooseSingle(request, sch, relName, rel);
}

void planner::createExecModifSingle(const tie::scheme& sch, tie::base*, const std::string& relName, relation* rel)
{
    static const Request request{
        "createExecModifSingle", {true, true, false, false}, true, true,
        [](const curInfo& c) { return wrap((u(c.readCost) + u(c.updateCost)) * u(c.records) + u(c.openCost)); },
        kModifSingle};
    chooseSingle(request, sch, relName, rel);
}

void planner::createExecModifNFSingle(const tie::scheme& sch, tie::base*, const std::string& relName, relation* rel)
{
    // Here the read cost is left out; the same figures give 3 * 10 + 4 = 34.
    static const Request request{"createExecModifNFSingle", {false, true, false, false}, false, true,
                                 [](const curInfo& c) { return wrap(u(c.updateCost) * u(c.records) + u(c.openCost)); },
                                 kModifNFSingle};
    chooseSingle(request, sch, relName, rel);
}

void planner::createExecDeleteSingle(const tie::scheme& sch, tie::base*, const std::string& relName, relation* rel)
{
    static const Request request{
        "createExecDeleteSingle", {true, false, false, true}, true, false,
        [](const curInfo& c) { return wrap((u(c.readCost) + u(c.deleteCost)) * u(c.records) + u(c.openCost)); },
        kDeleteSingle};
    chooseSingle(request, sch, relName, rel);
}

void planner::createExecDeleteNFSingle(const tie::scheme& sch, tie::base*, const std::string& relName, relation* rel)
{
    // Asks for the same abilities as createExecDeleteSingle, but passes no outputs and leaves the
    // read cost out of the score.
    static const Request request{"createExecDeleteNFSingle", {true, false, false, true}, false, false,
                                 [](const curInfo& c) { return wrap(u(c.deleteCost) * u(c.records) + u(c.openCost)); },
                                 kDeleteNFSingle};
    chooseSingle(request, sch, relName, rel);
}

// The common path of the one-relation builders: ask the relation for descriptions, take hold of
// what it offers, and keep the cheapest as m_pSingle.
void planner::chooseSingle(const Request& request, const tie::scheme& sch, const std::string& relName, relation* rel)
{
    const std::vector<tie::reference> outputs = request.outputs ? columnsOf(sch.outputs(), relName)
                                                                : std::vector<tie::reference>();
    const std::vector<tie::reference> inputs = request.inputs ? columnsOf(sch.inputs(), relName)
                                                              : std::vector<tie::reference>();
    // Asked before the old descriptions are released, so if this call throws, the planner still
    // holds them.
    std::vector<curInfo*> offered = rel->createCursorInfo(relName, request.able, detail::constList(conjuncts()), outputs,
                                                       inputs);
    // Descriptions of an earlier build leave the plan now, not only when the planner is freed.
    releaseDescriptions();
    holdDescriptions(offered);
    if (m_descriptions.empty()) {
        TIE_THROW(kUnit, tie::tieError("planner::%s cannot prepare apropriate cursor for relation %s", request.builder,
                                       relName.c_str()));
    }
    // Set only after the check above, so this request's kind is recorded only together with a
    // description to go with it.
    m_kind = request.kind;
    m_pSingle = detail::cheapest(m_descriptions, request.score, 1);
}

// Counts the relation once per description: three descriptions of one relation mean three uses,
// which releaseDescriptions gives back one by one.
void planner::holdDescriptions(const std::vector<curInfo*>& offered)
{
    // Bindings learned earlier do not cover the arguments of the new descriptions.
    forgetBindings();
    for (curInfo* description : offered) {
        m_descriptions.push_back(description);
        if (m_pBase)
            m_pBase->useRelation(description->rel());
    }
}

void planner::releaseDescriptions()
{
    forgetBindings();
    std::vector<curInfo*> held;
    // The member list is emptied before the calls below, so a description cannot be released twice
    // through it.
    held.swap(m_descriptions);
    for (curInfo* description : held) {
        if (m_pBase)
            m_pBase->releaseRelation(description->rel());
        // The description goes back to the relation that made it, and comes last because rel() is
        // still read from it above.
        description->rel()->releaseCursorInfo(description);
    }
}

// The pointers are borrowed from the work predicate and end with it. Without a predicate the list
// is empty.
std::vector<tie::predicate*> planner::conjuncts() const
{
    std::vector<tie::predicate*> list;
    if (!m_pWorkPredicate)
        return list;
    for (const auto& sub : m_pWorkPredicate->subPredicates())
        list.push_back(sub.get());
    return list;
}

} // namespace tie_engine
