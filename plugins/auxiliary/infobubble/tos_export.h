#pragma once

// Marks the classes that the tests and the other plug-ins reach.
#define TOS_EXPORT __attribute__((visibility("default")))
