/*
 * Tests the Delphi-style helpers from sysutils.h: number and text conversion, full stops, path
 * splitting, the executable name, the stored command line and the exception classes. Tests with
 * many cases come in pairs: a slot ending in _data fills a table, and QtTest then runs the slot of
 * the same name once per row, which reads its columns with QFETCH. The exceptions pair also shares
 * the raisers table, and commandLine() temporarily replaces process-wide values.
 */
#include "platform/rtl/sysutils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

#include <climits>

namespace {

// noinline keeps the throw in a separate body for each E, because exceptions() compares
// ExceptAddr() with the address of that body.
template <class E> __attribute__((noinline)) void raise(const QString &msg)
{
    throw E(msg);
}

struct Raiser {
    const char *className;
    void (*fn)(const QString &);
};

// className serves as the row name and as the expected ClassName(), so it must match exactly. A
// class added here is tested with no other change, provided it can be built from a single QString.
const Raiser raisers[] = {
    {"Exception", raise<Exception>},
    {"EAbort", raise<EAbort>},
    {"EConvertError", raise<EConvertError>},
    {"EIniFileException", raise<EIniFileException>},
    {"ECefException", raise<ECefException>},
    {"ECustomStyleException", raise<ECustomStyleException>},
    {"EOSError", raise<EOSError>},
};

} // namespace

class TestRtl : public QObject {
    Q_OBJECT
private slots:
    void intToStr_data();
    void intToStr();
    void strToInt_data();
    void strToInt();
    void addFullStop_data();
    void addFullStop();
    void paths_data();
    void paths();
    void exeName();
    void commandLine();
    void exceptions_data();
    void exceptions();
    void osError();
};

void TestRtl::intToStr_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("positive") << 8080 << "8080";
    QTest::newRow("negative") << -1 << "-1";
    QTest::newRow("max") << INT_MAX << "2147483647";
    // INT_MIN has no positive counterpart in int, so a conversion that negates first and then
    // prints digits would overflow here.
    QTest::newRow("min") << INT_MIN << "-2147483648";
}

void TestRtl::intToStr()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(IntToStr(value), text);
}

void TestRtl::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    auto good = [](const char *name, const QString &t, int v) { QTest::newRow(name) << t << true << v; };
    // The 0 only fills the column; strToInt() does not compare it when ok is false.
    auto bad = [](const char *name, const QString &t) { QTest::newRow(name) << t << false << 0; };

    good("decimal", "123", 123);
    good("leading zeros", "0012", 12);
    good("leading spaces", "   42", 42);
    good("plus", "+7", 7);
    good("minus", "-7", -7);
    good("minus zero", "-0", 0);
    good("decimal max", "2147483647", INT_MAX);
    good("decimal min", "-2147483648", INT_MIN);
    good("dollar", "$50", 80);
    good("x", "x50", 80);
    good("X", "X50", 80);
    good("0x", "0x50", 80);
    good("0X", "0X50", 80);
    good("hex letters either case", "$aBcD", 0xABCD);
    // Hex digits are taken as a 32-bit pattern, so $FFFFFFFF reads as -1, while decimal 2147483648
    // is rejected as out of range.
    good("hex all bits", "$FFFFFFFF", -1);
    good("hex high bit", "$80000000", INT_MIN);
    good("hex max", "$7FFFFFFF", INT_MAX);
    // Twelve digits pass because leading zeros don't count towards the 32-bit limit; $100000000
    // fails because it needs 33 bits.
    good("hex leading zeros", "$000000000001", 1);
    good("minus hex", "-$10", -16);
    // The sign applies after the pattern is read: $FFFFFFFF is -1, and negating it gives 1. In the
    // next row, negating INT_MIN wraps back to INT_MIN.
    good("minus hex all bits", "-$FFFFFFFF", 1);
    good("minus hex high bit", "-0x80000000", INT_MIN);
    good("plus hex", "+x10", 16);
    good("spaces sign hex", "  -0x1", -1);

    bad("empty", "");
    bad("only spaces", "   ");
    bad("only sign", "-");
    bad("only mark", "$");
    bad("0x without digits", "0x");
    bad("x without digits", "x");
    bad("decimal overflow", "2147483648");
    bad("decimal underflow", "-2147483649");
    // This exceeds even 64 bits, so an accumulator checked only after the last digit could wrap
    // and miss it.
    bad("far overflow", "99999999999999999999");
    bad("hex overflow", "$100000000");
    bad("letter after digits", "12a");
    bad("trailing space", "12 ");
    bad("space inside", "1 2");
    bad("two signs", "--1");
    bad("plus minus", "+-1");
    bad("space after sign", "- 1");
    bad("tab is no space", "\t1");
    bad("not a hex digit", "$g");
    bad("sign after mark", "$-1");
    bad("two marks", "0x0x1");
    bad("0 then mark x twice", "0xx1");
    bad("words", "true");
    // These are full-width 1 and 2, which Unicode classes as digits; only ASCII digits may be
    // accepted.
    bad("wide digits", QStringLiteral("\uFF11\uFF12"));
    bad("decimal point", "1.5");
}

void TestRtl::strToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);

    // No good row yields 12345 or 77, so finding 12345 afterwards proves a failed parse left the
    // output alone, and 77 proves the default was used.
    int got = 12345;
    QCOMPARE(TryStrToInt(text, got), ok);
    QCOMPARE(StrToIntDef(text, 77), ok ? value : 77);
    if (ok) {
        QCOMPARE(got, value);
        QCOMPARE(StrToInt(text), value);
    } else {
        QCOMPARE(got, 12345);
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToInt(text));
    }
}

void TestRtl::addFullStop_data()
{
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letter") << "Unable to write to /a/cli.ini" << "Unable to write to /a/cli.ini.";
    QTest::newRow("full stop") << "Done." << "Done.";
    // The rows fit a comparison of the last character's code with '.' (0x2E): '!' (0x21), '-'
    // (0x2D) and space (0x20) get no stop, while '/' (0x2F) and letters do.
    QTest::newRow("below full stop") << "Wait!" << "Wait!";
    QTest::newRow("hyphen") << "a-" << "a-";
    QTest::newRow("slash") << "/opt/" << "/opt/.";
    QTest::newRow("space") << "a " << "a ";
    QTest::newRow("cyrillic") << QStringLiteral("Ошибка") << QStringLiteral("Ошибка.");
}

void TestRtl::addFullStop()
{
    QFETCH(QString, msg);
    QFETCH(QString, expected);
    QCOMPARE(AddFullStop(msg), expected);
}

void TestRtl::paths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("usual") << "/opt/quorvenix/qxclient" << "/opt/quorvenix/" << "qxclient";
    // Only '/' separates; colons and backslashes are ordinary characters. The path keeps its final
    // slash, so path plus name gives back the input in every row.
    QTest::newRow("colon in a folder") << "/opt/a:b/qxclient" << "/opt/a:b/" << "qxclient";
    QTest::newRow("backslash in a name") << "/opt/a\\b" << "/opt/" << "a\\b";
    QTest::newRow("root") << "/qxclient" << "/" << "qxclient";
    QTest::newRow("no folder") << "qxclient" << "" << "qxclient";
    QTest::newRow("folder only") << "/opt/q/" << "/opt/q/" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestRtl::paths()
{
    QFETCH(QString, file);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ExtractFilePath(file), path);
    QCOMPARE(ExtractFileName(file), name);
}

void TestRtl::exeName()
{
    const QString exe = GetExeName();
    // The canonical form is absolute with symbolic links resolved, so the result must not depend
    // on how the test was launched.
    QCOMPARE(exe, QFileInfo(QCoreApplication::arguments().at(0)).canonicalFilePath());
    QCOMPARE(ExtractFileName(exe), QStringLiteral("test_rtl"));
    QCOMPARE(ExtractFilePath(exe), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

void TestRtl::commandLine()
{
    char a0[] = "qxclient", a1[] = "--x";
    char *argv[] = {a0, a1, nullptr};
    const int savedC = CmdArgC();
    char **savedV = CmdArgV();
    InitCommandLine(2, argv);
    QCOMPARE(CmdArgC(), 2);
    // This compares pointers, not text: the stored value must be the very array passed in.
    QCOMPARE(CmdArgV(), argv);
    InitCommandLine(savedC, savedV);
}

void TestRtl::exceptions_data()
{
    // An int index needs no metatype declaration, which a Raiser column would.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(raisers)); ++i)
        QTest::newRow(raisers[i].className) << i;
}

void TestRtl::exceptions()
{
    QFETCH(int, index);
    const Raiser &r = raisers[index];
    const QString msg = QStringLiteral("Не удалось: %1").arg(r.className);
    try {
        r.fn(msg);
        QFAIL("nothing raised");
    } catch (Exception &e) {
        QCOMPARE(e.ClassName(), QString::fromLatin1(r.className));
        QCOMPARE(e.Message(), msg);
        QCOMPARE(QByteArray(e.what()), msg.toUtf8());
        // The address lies in the code of the function that raised.
        const auto *at = static_cast<const char *>(e.ExceptAddr());
        const auto *fn = reinterpret_cast<const char *>(r.fn);
        // The offset from the function's entry must be 1 to 1023 bytes, which assumes each raise
        // body stays under 1024 bytes.
        QVERIFY2(at > fn && at < fn + 1024, qPrintable(QStringLiteral("%1 not in raiser at %2")
                                                            .arg(quintptr(at), 0, 16)
                                                            .arg(quintptr(fn), 0, 16)));
        e.SetMessage(QStringLiteral("другое"));
        // what() must follow the new message rather than return bytes kept from the first call,
        // while the address stays unchanged.
        QCOMPARE(QByteArray(e.what()), QStringLiteral("другое").toUtf8());
        QCOMPARE(e.ExceptAddr(), static_cast<const void *>(at));
    }
}

void TestRtl::osError()
{
    try {
        throw EOSError(13, QStringLiteral("System Error.  Code: 13.\r\nPermission denied"));
    } catch (const Exception &e) {
        QCOMPARE(e.ClassName(), QStringLiteral("EOSError"));
        QCOMPARE(dynamic_cast<const EOSError &>(e).ErrorCode, 13);
        QVERIFY(e.Message().endsWith(QLatin1String("Permission denied")));
    }
}

// The guiless main creates the QCoreApplication that exeName() relies on, without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestRtl)
#include "test_rtl.moc"
