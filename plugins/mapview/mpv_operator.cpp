/*
 * Translates between the three mouse operations that a toolbar can choose and the names of their
 * actions, in both directions.
 */
#include "plugins/mapview/mpv_operator.h"

using namespace mapview;

QString MpvOperator::cursorActionName(MouseOperationMode operation)
{
    switch (operation) {
    case OperationZoom:
        return QStringLiteral("toolsMouseZoomAction");
    case OperationPan:
        return QStringLiteral("toolsMouseGrabberAction");
    case OperationRotate:
        return QStringLiteral("toolsMouseRotateAction");
    default:
        return QString();
    }
}

MouseOperationMode MpvOperator::operationOfAction(const QString& name)
{
    // Searching through cursorActionName keeps the two directions in step; an operation added
    // there must be added here too.
    for (const MouseOperationMode operation : {OperationZoom, OperationPan, OperationRotate})
        if (name == cursorActionName(operation))
            return operation;
    return OperationKeep;
}
