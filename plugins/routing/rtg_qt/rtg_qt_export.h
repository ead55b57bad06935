#pragma once

// Marks the classes that the tests reach.
#define RTG_QT_EXPORT __attribute__((visibility("default")))
