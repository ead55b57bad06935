#pragma once

// dllRovenna exports what the program and the plug-ins use; everything else stays hidden.
// The macro lives here, below every area of dllRovenna, so that an engine marking its exports
// does not appear to depend on the application framework.
// dllQuarry compiles some of the same sources into itself with ROVENNA_EMBEDDED, so its copies
// stay private.
#if defined(ROVENNA_EMBEDDED)
#define ROVENNA_EXPORT
#else
#define ROVENNA_EXPORT __attribute__((visibility("default")))
#endif
