#include "plugins/tracker/tracker_circuit.h"

#include "bss/an_application.h"
#include "bss/circuit.h"

namespace tracker {

void registerInTrackerCircuit(bss::AnApplication& application, const QString& name, QObject* object)
{
    if (app::Circuit* circuit = application.wires().value(QStringLiteral("TRACKER-CIR")))
        circuit->connectExternalObject(name, object);
}

} // namespace tracker
