#pragma once

// libBasis exports what other deliverables use; everything else stays hidden.
// dllQuarry compiles these sources into itself with BASIS_EMBEDDED, so its copies stay private.
#if defined(BASIS_EMBEDDED)
#define BASIS_EXPORT
#else
#define BASIS_EXPORT __attribute__((visibility("default")))
#endif
