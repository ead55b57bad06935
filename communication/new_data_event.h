#pragma once

// The event a communication thread posts to each of its receivers with the bytes it read. Each
// event carries its own copy; the receiver's thread owns and deletes it.

#include "common/rovenna_export.h"

#include <QEvent>

#include <memory>

namespace communication {

class ROVENNA_EXPORT NewDataEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(6871);

    NewDataEvent(const char* data, unsigned size);
    ~NewDataEvent() override;

    const char* data() const { return m_data.get(); }
    unsigned size() const { return m_size; }

private:
    std::unique_ptr<char[]> m_data;
    unsigned m_size;
};

} // namespace communication
