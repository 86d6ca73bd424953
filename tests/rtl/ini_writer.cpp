// qx_ini_writer FILE SECTION PREFIX COUNT
// Writes PREFIX0, PREFIX1, ... (COUNT keys, or without end when COUNT is 0) into SECTION of FILE,
// the value of key i being writerValue(PREFIX, i); prints i on its own line once write i has
// returned.
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"
#include "tests/rtl/writervalue.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: qx_ini_writer FILE SECTION PREFIX COUNT\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]), section = QString::fromLocal8Bit(argv[2]),
                  prefix = QString::fromLocal8Bit(argv[3]);
    const long count = std::atol(argv[4]);
    try {
        for (long i = 0; count == 0 || i < count; ++i) {
            TIniFile ini(file);
            ini.WriteString(section, prefix + QString::number(i), writerValue(prefix, int(i)));
            std::printf("%ld\n", i);
            std::fflush(stdout);
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.ClassName()), e.what());
        return 1;
    }
    return 0;
}
