/*
 * Words the input axis in translation; the cursor, not the level asked for, picks the state's
 * label.
 */
#include "velm/graphs/binary_axis.h"

#include <QObject>

namespace reporter_velm {

QString BinaryAxis::label(int) const
{
    return m_cursor == 0 ? QObject::tr("off") : QObject::tr("on");
}

QString BinaryAxis::title() const
{
    return QObject::tr("Input state");
}

} // namespace reporter_velm
