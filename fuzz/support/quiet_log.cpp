// Linked into every fuzz target. Most inputs are refused, and each refusal is logged and written
// to the debugger output: both go nowhere, so the fuzzer's own report stays readable and the
// runs spend their time on the inputs.

#include "common/log_file.h"
#include "common/platform/debug_output.h"

namespace {

const bool g_quiet = [] {
    g_log.initFile(L"/dev/null");
    velm::platform::setDebugOutputQuiet(true);
    return true;
}();

} // namespace
