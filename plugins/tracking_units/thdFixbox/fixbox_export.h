#pragma once

// Marks the classes that the tests and the fuzzer reach.
#define FIXBOX_EXPORT __attribute__((visibility("default")))
