#include "communication/new_data_event.h"

#include <cstring>

namespace communication {

NewDataEvent::NewDataEvent(const char* data, unsigned size)
    : QEvent(kType), m_data(new char[size == 0 ? 1 : size]), m_size(size)
{
    if (size > 0)
        std::memcpy(m_data.get(), data, size);
}

NewDataEvent::~NewDataEvent() = default;

} // namespace communication
