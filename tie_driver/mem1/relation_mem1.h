#pragma once

// A memory table: its columns and its rows, one typed value per column, in insertion order. It
// makes exactly one kind of cursor description, able to do everything.

#include "tie_base/relation.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class curInfoMem1;
class cursorMem1;
class driverMem1;

// One row of a memory table, one value per column in column order.
using rowMem1 = std::vector<tie::atom>;

class relationMem1 : public relation {
public:
    relationMem1(driverMem1* owner, const std::vector<tie::attrInfo>& columns, const std::string& name);
    // Deletes the descriptions still held; its cursors must be gone already.
    ~relationMem1() override;

    driver* drv() const override;
    std::string name() const override;
    const std::vector<tie::attrInfo>& attributes() const override;

    // Binds the pointers of the description's own relation; fails for a column the table lacks.
    cursor* createCursor(const curInfo* info, const std::vector<tie::atom*>& outputs,
                         const std::vector<const tie::atom*>& inputs) override;
    void destroyCursor(cursor* cur) override;
    // One description, able to select, update, insert and delete whatever is asked, expecting the
    // current number of rows.
    std::vector<curInfo*> createCursorInfo(const std::string& relName, const tie::_cursorAble& able,
                                           const std::vector<const tie::predicate*>& predicates,
                                           const std::vector<tie::reference>& outputs,
                                           const std::vector<tie::reference>& inputs) override;
    void releaseCursorInfo(curInfo* info) override;

    // A memory table has no indexes: these do nothing, indexExists answers false.
    void createIndex(const std::string& indexName, const std::vector<std::string>& columns,
                     const std::string& options) override;
    void dropIndex(const std::string& indexName) override;
    bool indexExists(const std::string& indexName) const override;
    void frequentUse(bool heavy) override;
    std::string specInfo() const override;

protected:
    friend class cursorMem1;

    // The number of the first column of that name; fails when there is none.
    std::size_t attrIdx(const std::string& column) const;

private:
    driverMem1* m_pDriver;
    std::vector<tie::attrInfo> m_columns;
    std::list<rowMem1> m_rows;
    std::string m_name;
    std::vector<std::unique_ptr<curInfoMem1>> m_descriptions;
};

} // namespace tie_engine
