#pragma once

// dllChartpane exports its entry points and the classes that a host embedding map windows drives
// (the data core, the windows and their parts, the embedded control); the rest stays hidden.
#define CHARTPANE_EXPORT __attribute__((visibility("default")))
