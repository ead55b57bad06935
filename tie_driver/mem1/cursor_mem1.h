#pragma once

// A cursor over a memory table. firstRecord joins the description's predicates and the extra
// ones in a conjunction, simplifies it with the database object (which gives collation nodes the
// collation) and finds, once, the argument nodes that read each column; each row test then only
// copies the needed column values into those nodes and evaluates the conjunction.
//
// getRecord, setRecord and deleteRecord on a cursor that stands on no row do nothing.

#include "tie_base/cursor.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_driver/mem1/cur_info_mem1.h"
#include "tie_driver/mem1/relation_mem1.h"
#include "tie_driver/prepared_condition.h"

#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace tie_engine {

class cursorMem1 : public cursor {
public:
    // Stands on no row and binds nothing yet.
    explicit cursorMem1(const curInfoMem1& info);
    // Both fail: a cursor is never copied.
    cursorMem1(const cursorMem1& other);
    cursorMem1& operator=(const cursorMem1& other);
    ~cursorMem1() override;

    // One pointer per output (input) reference of the description, in its order; those of other
    // relations are skipped.
    void bindOutput(const std::vector<tie::atom*>& outputs);
    void bindInput(const std::vector<const tie::atom*>& inputs);

    relation* rel() const override;
    void getRecord() override;
    void setRecord() override;
    void deleteRecord() override;
    void appendRecord() override;
    void firstRecord(const std::vector<const tie::predicate*>& extra) override;
    bool isValid() const override;
    void nextRecord() override;
    void lastRecord() override;
    // Always 0: memory rows have no numbers.
    std::uint32_t currentRecord() const override;
    // Rows in memory hold no lock: the cursor serves every execution of its query.
    bool reusable() const override;

protected:
    void makeLink();
    bool eval(const rowMem1& row);
    void skipInvalidRecords();

private:
    relationMem1* m_pRel;
    // The description outlives its cursors.
    const curInfoMem1& m_info;
    rowMem1 m_templateRow;
    std::list<rowMem1>::iterator m_current;
    std::vector<std::pair<tie::atom*, std::size_t>> m_outLinks;
    std::vector<std::pair<const tie::atom*, std::size_t>> m_inLinks;
    detail::PreparedCondition m_condition;
    std::vector<std::pair<tie::argNode*, std::size_t>> m_condLinks;
};

} // namespace tie_engine
