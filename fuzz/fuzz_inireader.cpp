// libFuzzer target for the settings-file reader: any bytes as cli.ini. Besides memory errors it
// checks what every write relies on: a written key reads back as written, and writing it again
// changes nothing.
#include "platform/rtl/initext.h"
#include "platform/rtl/sysutils.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(const qx_ini::Document &doc, const QString &section, const QString &ident, const QString &value)
{
    const QByteArray out = doc.withValue(section, ident, value);
    const qx_ini::Document again(out);
    const std::optional<QString> back = again.value(section, ident);
    if (!back || *back != value)
        std::abort();
    if (again.withValue(section, ident, value) != out)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qx_ini::Document doc(bytes);
    for (const char *section : {"main", "win1", "MAIN", ""})
        for (const char *ident : {"Port_cli", "Addr_cli", "Full_screen", "Width", ""}) {
            const std::optional<QString> v = doc.value(QString::fromLatin1(section), QString::fromLatin1(ident));
            if (v)
                StrToIntDef(*v, 80);
        }
    check(doc, QStringLiteral("main"), QStringLiteral("Port_cli"), QStringLiteral("8080"));
    check(doc, QStringLiteral("win2"), QStringLiteral("Top"), QStringLiteral(" \"-5\" "));
    check(doc, QStringLiteral("main"), QStringLiteral("pagewin1"), QStringLiteral("схема.html"));
    return 0;
}
