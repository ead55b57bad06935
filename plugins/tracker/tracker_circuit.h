#pragma once

// Every tracker object registers itself by name in the circuit "TRACKER-CIR", so that the wires
// of the circuit document that name it connect it; without that circuit (tests, a program
// without tracking wires) objects stay unwired.

#include <QString>

class QObject;

namespace bss {
class AnApplication;
}

namespace tracker {

void registerInTrackerCircuit(bss::AnApplication& application, const QString& name, QObject* object);

} // namespace tracker
