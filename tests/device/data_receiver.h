#pragma once

// A receiver of NewDataEvents in the test's own thread, and a pump for that thread's events.

#include "communication/new_data_event.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

class DataReceiver : public QObject {
public:
    std::string bytes;
    std::vector<const char*> copies;
    int events = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != communication::NewDataEvent::kType)
            return QObject::event(event);
        const auto* data = static_cast<communication::NewDataEvent*>(event);
        bytes.append(data->data(), data->size());
        copies.push_back(data->data());
        ++events;
        return true;
    }
};

// Delivers this thread's events until the condition holds or timeout ms have passed.
inline bool pumpUntil(const std::function<bool()>& condition, unsigned timeout)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition())
            return true;
        if (clock.elapsed() >= timeout)
            return false;
        QThread::msleep(1);
    }
}
