/*
 * Stands in for an executor before a query is initialised: calls that would run it or move data
 * refuse with a message that says so.
 */
#include "tie_base/exec_null.h"

#include "tie_base/tie_error.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\exec_null";

} // namespace

execNull::execNull() = default;
execNull::~execNull() = default;

bool execNull::exec()
{
    TIE_REFUSE(kUnit, "execNull::exec cannot call exec before query initialisation");
}

bool execNull::next()
{
    TIE_REFUSE(kUnit, "execNull::next cannot call fetch before query initialisation");
}

void execNull::input(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execNull::input cannot call input before query initialisation");
}

void execNull::inputArray(const std::vector<tie::atom>&)
{
    TIE_REFUSE(kUnit, "execNull::inputArray cannot call inputArray before query initialisation");
}

const std::vector<tie::atom>& execNull::output()
{
    TIE_REFUSE(kUnit, "execNull::output cannot call output before query initialisation");
}

// Does not refuse, unlike the calls above: there is no cursor to finish, so freeing a query that
// was never initialised raises no error.
void execNull::free() {}

} // namespace tie_engine
