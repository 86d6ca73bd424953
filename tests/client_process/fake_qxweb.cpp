// A runtime module with every entry point but one, for the start-up error path.
#include "runtime/qxweb.h"

#define QX_FAKE_ENTRY(name, result, params) \
    extern "C" __attribute__((visibility("default"))) result name params { return (result)0; }
QXWEB_ENTRY_POINTS(QX_FAKE_ENTRY)
