#include "tie_driver/ACompress.h"

namespace tie_engine {

ACompress::~ACompress() = default;

} // namespace tie_engine
