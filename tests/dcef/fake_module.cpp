// A runtime module whose entry points all do nothing; the build hides one of them.
#include "runtime/qxweb.h"

namespace {
template <class T> T Nothing()
{
    return T();
}
} // namespace

extern "C" {
#define QX_STUB(name, result, params)                                                                        \
    result name params                                                                                       \
    {                                                                                                        \
        return Nothing<result>();                                                                            \
    }
QXWEB_ENTRY_POINTS(QX_STUB)
#undef QX_STUB
}
