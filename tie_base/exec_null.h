#pragma once

// The executor of a query that has no plan: every operation but free refuses, naming the call.

#include "common/rovenna_export.h"
#include "tie_base/executor.h"

namespace tie_engine {

class ROVENNA_EXPORT execNull : public executor {
public:
    execNull();
    ~execNull() override;

    bool exec() override;
    bool next() override;
    void input(const std::vector<tie::atom>& row) override;
    void inputArray(const std::vector<tie::atom>& rows) override;
    const std::vector<tie::atom>& output() override;
    // Nothing to end.
    void free() override;
};

} // namespace tie_engine
