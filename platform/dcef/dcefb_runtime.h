// The entry points of the runtime module, bound by name.
#pragma once

#include "runtime/qxweb.h"

struct TDcefRuntimeApi {
#define QX_API_FIELD(name, result, params) result(*name) params = nullptr;
    QXWEB_ENTRY_POINTS(QX_API_FIELD)
#undef QX_API_FIELD
};
