/*
 * Supplies the exception base, integer and text conversion, path splitting and the stored command
 * line. TryStrToInt holds the whole number grammar; StrToIntDef and StrToInt differ only in what
 * they do when it fails. InitCommandLine keeps the argv pointer without copying, so the array must
 * outlive its users, and before that call the accessors give zero and null.
 */
#include "platform/rtl/sysutils.h"

#include <QFile>

#include <climits>
#include <unistd.h>

// Kept out of line so that the return address is the raiser's code, not ours.
__attribute__((noinline)) Exception::Exception(const QString &Msg)
    : FMessage(Msg), FWhat(Msg.toUtf8()), FAddr(__builtin_extract_return_addr(__builtin_return_address(0)))
{
}

Exception::~Exception() = default;

// Both copies change together because what() points into FWhat; a pointer obtained from it earlier
// must not be used afterwards. The raise address stays.
void Exception::SetMessage(const QString &Msg)
{
    FMessage = Msg;
    FWhat = Msg.toUtf8();
}

QString IntToStr(int Value)
{
    return QString::number(Value);
}

static int decDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9' ? u - '0' : -1;
}

static int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool TryStrToInt(const QString &S, int &Value)
{
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n && S.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (S.at(i) == QLatin1Char('+') || S.at(i) == QLatin1Char('-'))) {
        negative = S.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (S.at(i) == QLatin1Char('$') || S.at(i) == QLatin1Char('x') || S.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && S.at(i) == QLatin1Char('0')
               && (S.at(i + 1) == QLatin1Char('x') || S.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Rejects text with no digits, such as "", "-" or "0x".
    if (i == n)
        return false;

    // Magnitudes are gathered unsigned: hexadecimal may fill all 32 bits, decimal one more than
    // INT_MAX when negative.
    const quint64 limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int d = hex ? hexDigit(S.at(i)) : decDigit(S.at(i));
        if (d < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + quint64(d);
        // Testing after each digit also keeps the 64-bit magnitude from overflowing on long input.
        if (magnitude > limit)
            return false;
    }
    quint32 bits = quint32(magnitude);
    // Unsigned negation wraps without undefined behaviour: "-2147483648" gives 0x80000000, the
    // lowest int, and "-$1" gives -1.
    if (negative)
        bits = 0u - bits;
    Value = int(bits);
    return true;
}

int StrToIntDef(const QString &S, int Default)
{
    int v;
    return TryStrToInt(S, v) ? v : Default;
}

int StrToInt(const QString &S)
{
    int v;
    if (!TryStrToInt(S, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return v;
}

QString AddFullStop(const QString &Msg)
{
    if (!Msg.isEmpty() && Msg.back().unicode() > u'.')
        return Msg + QLatin1Char('.');
    return Msg;
}

static int g_argc = 0;
static char **g_argv = nullptr;

void InitCommandLine(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
}

// Returned by reference because QCoreApplication holds on to the argc variable it is given.
int &CmdArgC()
{
    return g_argc;
}

char **CmdArgV()
{
    return g_argv;
}

QString GetExeName()
{
    QByteArray buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t len = ::readlink("/proc/self/exe", buf.data(), size_t(buf.size()));
        if (len < 0)
            return QString();
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // may be truncated and is doubled for another try.
        if (len < buf.size())
            return QFile::decodeName(buf.left(len));
        buf.resize(buf.size() * 2);
    }
}

QString ExtractFilePath(const QString &FileName)
{
    // Without a slash, -1 + 1 gives 0: the path is empty and ExtractFileName returns everything.
    return FileName.left(FileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileName(const QString &FileName)
{
    return FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
}
