#pragma once

// What the routing subsystem's sources share: the routing-point set names and the bracket that
// blocks the map views during a batch.

#include "rtg_qt/routing_subsystem.h"

#include <QPoint>
#include <QString>

#include <string>

class QWidget;

namespace rtg_qt::internal {

// The routing points of the dialog's current set.
inline const std::wstring kCurrentSet = L" ";
// The set a GPS departure passes through on its way into a route request.
inline const std::wstring kGpsDepartureSet = L"_temp_gps_departure";

// Releases the map views on every way out of a batch.
class BlockBracket {
public:
    explicit BlockBracket(RoutingSubsystem& subsystem, void (RoutingSubsystem::*signal)(BlockState))
        : m_subsystem(subsystem), m_signal(signal)
    {
        emit(m_subsystem.*m_signal)(33);
    }
    ~BlockBracket() { emit(m_subsystem.*m_signal)(32); }
    BlockBracket(const BlockBracket&) = delete;
    BlockBracket& operator=(const BlockBracket&) = delete;

private:
    RoutingSubsystem& m_subsystem;
    void (RoutingSubsystem::*m_signal)(BlockState);
};


// The context menu of an action list at a point of a view's viewport, and the default action of
// an action list; a failure is logged and goes no further.
void execActionListMenu(bss::AnApplication& application, const QString& list, QWidget* viewport, const QPoint& at);
void activateActionListDefault(bss::AnApplication& application, const QString& list);

} // namespace rtg_qt::internal
