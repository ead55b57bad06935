#pragma once

// The index of a unique column of a packed table: such a column is the implicit row number, so
// an integer equality on it names the one record to read. It has no file; the table makes one
// for each unique column, named "_implicit_" and the column's name.

#include "tie_driver/ttr/index/index_ttr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tie_engine {

class IndexUniq : public indexTtr {
public:
    IndexUniq();
    IndexUniq(const std::string& column, const std::string& name);
    ~IndexUniq() override;

    std::string name() const override;
    // The record the equality names (passed on even beyond the table's end, where the cursor
    // then stands on no record), or null without such an equality.
    std::unique_ptr<positionTtr> createIndexPos(const std::vector<const tie::node*>& nodes,
                                                const std::vector<tie::attrInfo>& columns) override;
    using indexTtr::match;
    // True when the column has an integer equality with a constant. The term stays in nodes, so
    // an index tried later may serve it too.
    bool match(std::vector<const tie::node*>& nodes, const std::vector<tie::attrInfo>& columns) override;
    // 1
    std::uint32_t strength() const override;
    // Nothing to keep open.
    void frequentUse(bool heavy) override;
    std::string specInfo() const override;

private:
    std::string m_name;
    std::string m_column;
};

// The one record of a unique-column equality.
class PositionUniq : public positionTtr {
public:
    explicit PositionUniq(std::uint32_t record);
    ~PositionUniq() override;

    void next() override;
    std::uint32_t current() const override;

private:
    std::uint32_t m_record;
};

} // namespace tie_engine
