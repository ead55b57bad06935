#pragma once

// A query described as objects: what kind of query, how its relations combine, the relations,
// the columns delivered (outputs), the columns written (inputs) and the condition. validate()
// tells whether the description can be planned; it never throws.

#include "common/rovenna_export.h"
#include "tie_base/pred_item.h"
#include "tie_base/proj_item.h"
#include "tie_base/rel_item.h"

#include <string>
#include <vector>

namespace tie {

enum qryType : int { _noqry = 0, _select = 1, _insert = 2, _update = 3, _delete = 4 };

// Only _cross, _union and _masterdetail can be planned.
enum qryOper : int { _nooper = 0, _cross = 1, _union = 2, _excpt = 3, _intersect = 4, _masterdetail = 5 };

class ROVENNA_EXPORT scheme {
public:
    // _noqry, _nooper, no items, a true predicate.
    scheme();
    scheme(qryType type, const std::vector<relItem>& relations, const std::vector<projItem>& outputs,
           const std::vector<projItem>& inputs, const predItem& pred, qryOper oper);
    // A _select without inputs.
    scheme(const std::vector<relItem>& relations, const std::vector<projItem>& outputs, const predItem& pred,
           qryOper oper);
    // A write or delete on one relation: the items are the inputs, the operator is _cross and the
    // relation is the one the first item names (none without items).
    scheme(qryType type, const std::vector<projItem>& items, const predItem& pred);
    scheme(const scheme& other);
    scheme& operator=(const scheme& other);
    virtual ~scheme();

    qryType type() const;
    qryOper oper() const;
    const std::vector<relItem>& relations() const;
    const std::vector<projItem>& outputs() const;
    const std::vector<projItem>& inputs() const;
    const predItem& pred() const;

    void setType(qryType type);
    void setOper(qryOper oper);
    void setRelations(const std::vector<relItem>& relations);
    void setOutputs(const std::vector<projItem>& outputs);
    void setInputs(const std::vector<projItem>& inputs);
    void setPred(const predItem& pred);

    bool validate() const;
    // For the log: type, operator, relations, inputs, outputs and predicate on their own lines.
    std::wstring toText() const;

protected:
    // Every item's relation is one of the query's relations (by alias, else by name).
    bool validateProj(const std::vector<projItem>& items) const;
    // The predicate item validates and its column references name the query's relations (or the
    // pseudo relations "#uvcs" and "#union" of union queries).
    bool validatePred() const;
    // The items name fewer than two distinct relations.
    bool isOneRelation(const std::vector<projItem>& items) const;

private:
    bool namesRelation(const std::string& name) const;

    qryType m_type;
    qryOper m_oper;
    std::vector<relItem> m_relations;
    std::vector<projItem> m_outputs;
    std::vector<projItem> m_inputs;
    predItem m_pred;
};

} // namespace tie
