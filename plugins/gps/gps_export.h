#pragma once

// Marks the classes that the tests reach.
#define GPS_EXPORT __attribute__((visibility("default")))
