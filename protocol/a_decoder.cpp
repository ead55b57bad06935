#include "protocol/a_decoder.h"

namespace protocol {

ADecoder::~ADecoder() = default;

} // namespace protocol
