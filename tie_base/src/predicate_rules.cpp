#include "tie_base/predicate_rules.h"

#include "tie_base/node_bool.h"
#include "tie_base/wildcard.h"

#include <initializer_list>

namespace tie_engine {

namespace {

// A conjunction or disjunction of copies of the given parts, in order.
template <class Group>
Group group(std::initializer_list<const tie::predicate*> parts)
{
    Group result;
    for (const tie::predicate* part : parts)
        result.addChild(tie::copyNodeAs<tie::predicate>(*part).release());
    return result;
}

} // namespace

void addPredicateRules(rewrite& rules)
{
    using tie::andNode;
    using tie::orNode;
    const tie::trueNode truth;
    const tie::falseNode falsity;
    // Placeholders: P binds one predicate, W (last in its group) all remaining ones.
    const tie::predicate p10(10), p20(20), p30(30);
    const wildcard w10(10), w30(30);

    // A true operand leaves a conjunction, a false one a disjunction.
    rules.addRule(group<andNode>({&truth, &w10}), group<andNode>({&p10}));
    rules.addRule(group<orNode>({&falsity, &w10}), group<orNode>({&p10}));
    // A one-child group inside the other kind of group dissolves.
    const orNode orOfP30 = group<orNode>({&p30});
    const andNode andOfP30 = group<andNode>({&p30});
    rules.addRule(group<andNode>({&orOfP30, &w10}), group<andNode>({&p30, &p10}));
    rules.addRule(group<orNode>({&andOfP30, &w10}), group<orNode>({&p30, &p10}));
    // Distribution: the first disjunct with the other conjuncts, or the remaining disjuncts with
    // them; later passes split the remaining disjuncts further.
    const orNode orOfP20W30 = group<orNode>({&p20, &w30});
    const andNode firstDisjunct = group<andNode>({&p20, &p10});
    const andNode restDisjuncts = group<andNode>({&orOfP30, &p10});
    rules.addRule(group<andNode>({&orOfP20W30, &w10}), group<orNode>({&firstDisjunct, &restDisjuncts}));
    // Nested groups of the same kind flatten into their parent.
    const andNode andOfW30 = group<andNode>({&w30});
    const orNode orOfW30 = group<orNode>({&w30});
    rules.addRule(group<andNode>({&andOfW30}), group<andNode>({&p30}));
    rules.addRule(group<andNode>({&andOfW30, &w10}), group<andNode>({&p30, &p10}));
    rules.addRule(group<orNode>({&orOfW30, &w10}), group<orNode>({&p30, &p10}));
    rules.addRule(group<orNode>({&orOfW30}), group<orNode>({&p30}));
}

} // namespace tie_engine
