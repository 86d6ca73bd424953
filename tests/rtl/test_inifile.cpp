/*
 * Tests TIniFile by comparing the file's exact bytes as well as the values read back. Each test
 * row works in a new temporary folder made by init(), so rows share no files. The _data functions
 * supply rows for the test of the same name. Helpers prepare file contents, take away write access
 * and turn a refused write into its message. The last two tests run qx_ini_writer as separate
 * processes, to kill it in the middle of its work or to let several write at once, and recompute
 * the expected values with writerValue().
 */
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"
#include "tests/rtl/writervalue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a test that must
// tell them apart also checks for existence.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Puts the byte order mark first, then two bytes per UTF-16 unit. The letter U+041F becomes 1F 04
// in little endian and 04 1F in big endian.
QByteArray utf16(const QString &s, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        if (littleEndian)
            out.append(lo).append(hi);
        else
            out.append(hi).append(lo);
    }
    return out;
}

// Hidden entries are listed as well, so that a temporary file left behind by a write makes the
// comparison fail even if its name starts with a dot.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// AT_EACCESS asks for the effective user, the one that counts when a file is opened; plain
// access() would ask for the real user.
bool writable(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

// Takes away the right to write a file or folder for as long as it lives. A plain user loses it
// through the mode; root ignores modes, so there the immutable attribute serves (ext4 and most
// other file systems have it).
class ReadOnly {
public:
    // Changes the mode first, tries the immutable attribute only if writing is still possible, and
    // then asks again. The caller has to look at done(), since neither way is sure to work on
    // every system.
    explicit ReadOnly(const QString &path) : FPath(path)
    {
        // A folder keeps its execute bits (0555), without which the files inside could not be
        // reached at all.
        const bool dir = QFileInfo(path).isDir();
        ::chmod(QFile::encodeName(path).constData(), dir ? 0555 : 0444);
        if (writable(path))
            FImmutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        // Judged by the access check and not by the exit code of chattr, so that it holds for both
        // ways.
        FDone = !writable(path);
    }
    // The attribute has to go first, because the mode of an immutable file cannot be changed. The
    // mode is set to a fixed 0755 or 0644, not to the one found by the constructor. Without this
    // the temporary folder could not be removed.
    ~ReadOnly()
    {
        if (FImmutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), FPath});
        ::chmod(QFile::encodeName(FPath).constData(), QFileInfo(FPath).isDir() ? 0755 : 0644);
    }
    bool done() const { return FDone; }

private:
    QString FPath;
    bool FImmutable = false;
    bool FDone = false;
};

// A macro because QSKIP returns from the function it stands in; inside a helper function it would
// leave only the helper and the test would go on.
#define REQUIRE_READ_ONLY(guard)                                                                             \
    if (!(guard).done())                                                                                     \
        QSKIP("cannot take away the right to write here (no chattr +i as root)");

// The message of the refusal that fn runs into; a null text when the writes go through.
template <class F> QString refusal(F fn)
{
    // The first exception ends fn, so later writes in the same lambda do not run. Exceptions of
    // other types pass through to the caller. The class name is compared too, so an object that
    // reports another name gives "wrong class" and fails the comparison with the expected message.
    try {
        fn();
    } catch (const EIniFileException &e) {
        return e.ClassName() == u"EIniFileException" ? e.Message() : QStringLiteral("wrong class");
    }
    return QString();
}

// The writer program has to stand in the same folder as the test program.
QString writerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qx_ini_writer");
}

// The writers only ever produce these two forms of line; anything else is a torn file.
void verifyWriterFile(const QByteArray &bytes)
{
    // After a final line break split() yields one more, empty item, which the loop below leaves
    // out with i + 1: "[s0]\n" gives two items and one is checked.
    const QList<QByteArray> lines = bytes.split('\n');
    QVERIFY2(bytes.isEmpty() || bytes.endsWith('\n'), "file does not end in a line break");
    // A value has to end in a hyphen, its number, a hyphen and exactly 200 small letters, so a
    // line cut short anywhere in the value does not match.
    static const QRegularExpression form(QStringLiteral("^(\\[[a-z0-9]+\\]|[a-z0-9_]+=[a-z0-9_]+-[0-9]+-[a-z]{200})$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(form.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].left(80).constData());
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared here, and takes the rows from the
// slot with _data added to the name. init() is special: it runs before each row.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readValues_data();
    void readValues();
    void missingOrUnreadableFile_data();
    void missingOrUnreadableFile();
    void longValue_data();
    void longValue();
    void writeKeepsTheRest_data();
    void writeKeepsTheRest();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void mainSectionBesideWindowSections();
    void permissionsAndLinks();
    void refusedWrite_data();
    void refusedWrite();
    void readOnlyFile();
    void readOnlyFolderWritableFile();
    void failedWriteKeepsEarlierKeys();
    void killedWriter();
    void concurrentWriters();

private:
    // Deleting the QTemporaryDir also deletes the folder with its contents.
    QScopedPointer<QTemporaryDir> FDir;
    QString path(const QString &name = QStringLiteral("cli.ini")) const { return FDir->filePath(name); }
};

void TestIniFile::init()
{
    // Replaces the folder of the previous row, which is removed at this point. Guards of the
    // ReadOnly kind are gone by then, as they live inside the test functions.
    FDir.reset(new QTemporaryDir);
    QVERIFY(FDir->isValid());
}

void TestIniFile::readValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QChar>("kind"); // s text, i integer, b flag
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");
    const QString addr = QStringLiteral("http://127.0.0.1");
    // Fixes the section to "main" and carries default and expected value as text for all three
    // kinds; readValues() converts them according to kind.
    auto row = [](const char *name, const QByteArray &content, const char *key, char kind, const QString &def,
                  const QString &expected) {
        QTest::newRow(name) << content << QStringLiteral("main") << QString::fromLatin1(key) << QChar(kind) << def
                            << expected;
    };

    // The values as the program reads them.
    row("address empty", "[main]\nAddr_cli=\n", "Addr_cli", 's', addr, "");
    row("address absent", "[main]\nPort_cli=81\n", "Addr_cli", 's', addr, addr);
    row("address", "[main]\nAddr_cli=http://10.0.0.5/\n", "Addr_cli", 's', addr, "http://10.0.0.5/");
    // A flag is read as an integer and is true for any value but 0, so 2 and -1 count as true.
    // Text that is no number, "true" and "yes" included, leaves the default, which is why both
    // defaults are tried.
    row("flag empty", "[main]\nFull_screen=\n", "Full_screen", 'b', "0", "0");
    row("flag true text", "[main]\nFull_screen=true\n", "Full_screen", 'b', "0", "0");
    row("flag yes keeps default true", "[main]\nFull_screen=yes\n", "Full_screen", 'b', "1", "1");
    row("flag empty keeps default true", "[main]\nFull_screen=\n", "Full_screen", 'b', "1", "1");
    row("flag 0", "[main]\nFull_screen=0\n", "Full_screen", 'b', "1", "0");
    row("flag 1", "[main]\nFull_screen=1\n", "Full_screen", 'b', "0", "1");
    row("flag 2", "[main]\nFull_screen=2\n", "Full_screen", 'b', "0", "1");
    row("flag -1", "[main]\nFull_screen=-1\n", "Full_screen", 'b', "0", "1");
    row("flag 0x1", "[main]\nFull_screen=0x1\n", "Full_screen", 'b', "0", "1");
    row("port 0x50", "[main]\nPort_cli=0x50\n", "Port_cli", 'i', "80", "80");
    // Hexadecimal may start with 0x, 0X or $: 0X51 is 5 * 16 + 1 = 81 and $52 is 82, both
    // different from the default of 80.
    row("port 0X51", "[main]\nPort_cli=0X51\n", "Port_cli", 'i', "80", "81");
    row("port $52", "[main]\nPort_cli=$52\n", "Port_cli", 'i', "80", "82");
    row("port -1", "[main]\nPort_cli=-1\n", "Port_cli", 'i', "80", "-1");
    row("port empty", "[main]\nPort_cli=\n", "Port_cli", 'i', "80", "80");
    row("port abc", "[main]\nPort_cli=abc\n", "Port_cli", 'i', "80", "80");
    row("port 0x", "[main]\nPort_cli=0x\n", "Port_cli", 'i', "80", "80");
    row("port digits and letter", "[main]\nPort_cli=8080a\n", "Port_cli", 'i', "80", "80");
    // One more than INT_MAX. A decimal number out of range gives the default and is not wrapped or
    // clamped.
    row("port overflow", "[main]\nPort_cli=2147483648\n", "Port_cli", 'i', "80", "80");
    // Hexadecimal is taken as a 32-bit pattern instead, so the same number written this way is
    // accepted and comes out as INT_MIN.
    row("port hex high bit", "[main]\nPort_cli=0x80000000\n", "Port_cli", 'i', "80", QString::number(INT_MIN));
    // The sign belongs before the prefix: -0x10 is -16, while 0x-1 is no number.
    row("port minus 0x", "[main]\nPort_cli=-0x10\n", "Port_cli", 'i', "80", "-16");
    row("port 0x then sign", "[main]\nPort_cli=0x-1\n", "Port_cli", 'i', "80", "80");
    row("port absent", "[main]\nAddr_cli=x\n", "Port_cli", 'i', "80", "80");

    // The file's form.
    row("names in any case", "[MAIN]\nPORT_CLI=81\n", "Port_cli", 'i', "80", "81");
    row("blanks around", " [ main ] \n \t Port_cli  =  82  \n", "Port_cli", 'i', "80", "82");
    row("double quotes", "[main]\nAddr_cli=\" a b \"\n", "Addr_cli", 's', addr, " a b ");
    row("single quotes", "[main]\nAddr_cli='x'\n", "Addr_cli", 's', addr, "x");
    // Quotes are removed only when the value starts and ends with the same kind.
    row("unmatched quotes", "[main]\nAddr_cli=\"x'\n", "Addr_cli", 's', addr, "\"x'");
    // Only the outer pair goes, so ""x"" keeps one pair and reads as "x" with its quotes.
    row("one pair of quotes", "[main]\nAddr_cli=\"\"x\"\"\n", "Addr_cli", 's', addr, "\"x\"");
    // A single character is both the first and the last one, yet it is no pair and stays.
    row("lone quote", "[main]\nAddr_cli=\"\n", "Addr_cli", 's', addr, "\"");
    row("equals in value", "[main]\nAddr_cli=a=b\n", "Addr_cli", 's', addr, "a=b");
    row("first key wins", "[main]\nPort_cli=1\nPort_cli=2\n", "Port_cli", 'i', "80", "1");
    // The second [main] is not searched, although only it has the key; the result is the default
    // 80 and not 2.
    row("first section wins", "[main]\nA=1\n[main]\nPort_cli=2\n", "Port_cli", 'i', "80", "80");
    row("semicolon comment", "[main]\n;Port_cli=1\n", "Port_cli", 'i', "80", "80");
    row("hash comment", "[main]\n#Port_cli=1\n", "Port_cli", 'i', "80", "80");
    row("key before any section", "Port_cli=1\n[main]\n", "Port_cli", 'i', "80", "80");
    row("key of another section", "[win1]\nPort_cli=1\n[main]\n", "Port_cli", 'i', "80", "80");
    row("line without equals", "[main]\nPort_cli\n", "Port_cli", 'i', "80", "80");
    row("crlf", "[other]\r\nx=1\r\n[main]\r\nAddr_cli=a b\r\n", "Addr_cli", 's', addr, "a b");
    row("no final line break", "[main]\nAddr_cli=end", "Addr_cli", 's', addr, "end");

    // Encodings.
    const QString hello = QStringLiteral("Привет");
    // The next rows cover how the encoding is found: by byte order mark where there is one,
    // otherwise UTF-8 if the bytes are valid as such, and Windows-1251 if not. In the last row CF
    // is followed by F0, which UTF-8 does not allow.
    row("utf-8", "[main]\nAddr_cli=" + hello.toUtf8() + "\n", "Addr_cli", 's', addr, hello);
    row("utf-8 bom", "\xEF\xBB\xBF[main]\nAddr_cli=" + hello.toUtf8() + "\n", "Addr_cli", 's', addr, hello);
    row("utf-16 le", utf16("[main]\r\nAddr_cli=" + hello + "\r\n", true), "Addr_cli", 's', addr, hello);
    row("utf-16 be", utf16("[main]\nAddr_cli=" + hello + "\n", false), "Addr_cli", 's', addr, hello);
    row("windows-1251", "[main]\nAddr_cli=\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8\xB9\n", "Addr_cli", 's', addr,
        hello + QStringLiteral(" Ёё№"));
}

void TestIniFile::readValues()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QChar, kind);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    putFile(path(), content);
    TIniFile ini(path());
    // Only text is compared as it stands. For integers both default and expected value go through
    // toInt(), and for flags "1" stands for true.
    if (kind == u's')
        QCOMPARE(ini.ReadString(section, key, def), expected);
    else if (kind == u'i')
        QCOMPARE(ini.ReadInteger(section, key, def.toInt()), expected.toInt());
    else
        QCOMPARE(ini.ReadBool(section, key, def == u"1"), expected == u"1");
}

void TestIniFile::missingOrUnreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("make"); // what stands at the path
    QTest::newRow("no file") << "cli.ini" << "";
    QTest::newRow("no folder") << "nofolder/cli.ini" << "";
    QTest::newRow("a folder") << "cli.ini" << "dir";
    // Opening a fifo for reading normally blocks until somebody opens it for writing, so a plain
    // open would hang the test here.
    QTest::newRow("a fifo") << "cli.ini" << "fifo";
}

void TestIniFile::missingOrUnreadableFile()
{
    QFETCH(QString, name);
    QFETCH(QString, make);
    const QString file = path(name);
    if (make == u"dir")
        QVERIFY(QDir().mkdir(file));
    else if (make == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    // Listed after the folder or fifo has been made, so that the comparison at the end sees only
    // what TIniFile adds.
    const QStringList before = entries(FDir->path());
    {
        TIniFile ini(file);
        QCOMPARE(ini.ReadBool("main", "Full_screen", false), false);
        QCOMPARE(ini.ReadBool("main", "Use_Window1", false), false);
        QCOMPARE(ini.ReadString("main", "Addr_cli", "http://127.0.0.1"), QStringLiteral("http://127.0.0.1"));
        QCOMPARE(ini.ReadInteger("main", "Port_cli", 80), 80);
        QCOMPARE(ini.ReadString("main", "pagewin1", ""), QString());
        QCOMPARE(ini.ReadInteger("win1", "Width", 333), 333);
        QCOMPARE(ini.ReadInteger("win2", "Top", -20), -20);
        // With nothing written, neither this call nor the destructor at the end of the block may
        // create a file.
        ini.UpdateFile();
    }
    // Reading defaults leaves no trace: no new file, no missing folder created, no temporary file.
    QCOMPARE(entries(FDir->path()), before);
}

void TestIniFile::longValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");
    const QString page = QString(3000, QLatin1Char('p'));
    QTest::newRow("3000 characters") << page << page.left(2047);
    QTest::newRow("2047 characters") << page.left(2047) << page.left(2047);
    // A character outside the BMP is never cut in half.
    const QString wide = page.left(2046) + QStringLiteral("\U0001F600") + page.left(10);
    QTest::newRow("pair at the limit") << wide << page.left(2046);
}

// The limit of 2047 characters holds for reading only; the file has to contain the whole value.
// Each TIniFile here is a temporary that ends with its statement, so the value is read by a
// different object than the one that wrote it.
void TestIniFile::longValue()
{
    QFETCH(QString, value);
    QFETCH(QString, read);
    TIniFile(path()).WriteString("main", "pagewin1", value);
    QCOMPARE(fileBytes(path()), "[main]\npagewin1=" + value.toUtf8() + "\n");
    QCOMPARE(TIniFile(path()).ReadString("main", "pagewin1", "x"), read);
}

void TestIniFile::writeKeepsTheRest_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Mixes what a rewrite could easily lose: comments, a blank line, blanks around the equals
    // sign, quotes, CRLF breaks and sections and keys unknown to the program.
    const QByteArray real = "; quorvenix client\r\n"
                            "[main]\r\n"
                            "Full_screen=1\r\n"
                            "Addr_cli = \"http://10.1.1.1\"\r\n"
                            "Port_cli=80\r\n"
                            "\r\n"
                            "# extra pages\r\n"
                            "[win1]\r\n"
                            "Width=400\r\n"
                            "Custom=keep me\r\n"
                            "[vendor]\r\n"
                            "x=1\r\n";
    // The expected file is the original with one replacement, so every other byte has to come
    // through unchanged.
    QByteArray changed = real;
    changed.replace("Port_cli=80", "Port_cli=8080");
    QTest::newRow("crlf, change a key") << real << "main" << "Port_cli" << "8080" << changed;
    changed = real;
    // The new key goes right below Port_cli, the last key of the section, and not below the blank
    // line and comment that come before [win1].
    changed.replace("Port_cli=80\r\n", "Port_cli=80\r\npagewin1=scheme.html\r\n");
    QTest::newRow("crlf, new key after the last") << real << "main" << "pagewin1" << "scheme.html" << changed;
    QTest::newRow("crlf, new section at the end") << real << "win2" << "Top" << "-5" << real + "[win2]\r\nTop=-5\r\n";
    changed = real;
    // The line is found without regard to case and then written anew as a whole: the blanks and
    // quotes go, and the name takes the case given by the caller. The section header keeps its own
    // case.
    changed.replace("Addr_cli = \"http://10.1.1.1\"", "addr_cli=http://10.2.2.2/");
    QTest::newRow("key in other case") << real << "MAIN" << "addr_cli" << "http://10.2.2.2/" << changed;
    changed = real;
    changed.replace("Full_screen=1", "Full_screen=");
    QTest::newRow("empty value stays a key") << real << "main" << "Full_screen" << "" << changed;

    // The missing break has to be added before anything is appended, or the result would be
    // "A=1B=2".
    QTest::newRow("no final line break, new key")
        << QByteArray("[main]\nA=1") << "main" << "B" << "2" << QByteArray("[main]\nA=1\nB=2\n");
    QTest::newRow("no final line break, new section")
        << QByteArray("[main]\nA=1") << "win1" << "B" << "2" << QByteArray("[main]\nA=1\n[win1]\nB=2\n");
    // Changing the last line adds no break that was not there.
    QTest::newRow("no final line break, change the key")
        << QByteArray("[main]\nA=1") << "main" << "A" << "2" << QByteArray("[main]\nA=2");
    // Without a key to follow, the new one goes directly below the header, ahead of the comment.
    QTest::newRow("section without keys")
        << QByteArray("[main]\n; nothing yet\n[win1]\n") << "main" << "A" << "1"
        << QByteArray("[main]\nA=1\n; nothing yet\n[win1]\n");
    // Writing follows the same rule as reading: only the first [main] counts. B is added there,
    // and the B=2 of the second one stays untouched.
    QTest::newRow("repeated section: the first")
        << QByteArray("[main]\nA=1\n[main]\nB=2\n") << "main" << "B" << "3"
        << QByteArray("[main]\nA=1\nB=3\n[main]\nB=2\n");
    QTest::newRow("new file") << QByteArray() << "main" << "Full_screen" << "1" << QByteArray("[main]\nFull_screen=1\n");
    // Each CR and each LF becomes one blank, hence two blanks after the "a" and one before "b=1".
    // Otherwise the value would start a section of its own in the file.
    QTest::newRow("line break in a value stays on its line")
        << QByteArray("[main]\n") << "main" << "Addr_cli" << "a\r\n[x]\nb=1"
        << QByteArray("[main]\nAddr_cli=a  [x] b=1\n");

    const QString hello = QStringLiteral("Привет");
    QTest::newRow("utf-8 bom") << "\xEF\xBB\xBF[main]\nA=1\n" + hello.toUtf8() + "\n"
                               << "main" << "A" << hello
                               << "\xEF\xBB\xBF[main]\nA=" + hello.toUtf8() + "\n" + hello.toUtf8() + "\n";
    // The mark, the byte order and the CRLF breaks are all kept, and the added line uses them too.
    QTest::newRow("utf-16 le") << utf16("[main]\r\nA=1\r\n;" + hello + "\r\n", true) << "main" << "B" << hello
                               << utf16("[main]\r\nA=1\r\nB=" + hello + "\r\n;" + hello + "\r\n", true);
    QTest::newRow("utf-16 be") << utf16("[main]\nA=1\n", false) << "win1" << "Top" << "7"
                               << utf16("[main]\nA=1\n[win1]\nTop=7\n", false);
    // 0x98 is no character of Windows-1251; the byte must still come through.
    const QByteArray cp = "[main]\r\nAddr_cli=\xCF\xF0\xE8\xE2\xE5\xF2\r\n;\x98\xC0\xFF\r\n";
    // The added text is stored in the file's own encoding, A8 E6 for the two letters, and the file
    // is not turned into UTF-8.
    QTest::newRow("windows-1251") << cp << "main" << "pagewin1" << QStringLiteral("Ёж")
                                  << QByteArray("[main]\r\nAddr_cli=\xCF\xF0\xE8\xE2\xE5\xF2\r\npagewin1=\xA8\xE6\r\n;\x98\xC0\xFF\r\n");
    // The new value has no place in Windows-1251, so the whole file changes to UTF-8. The old
    // bytes are converted with it: 98 becomes U+0098, C0 becomes U+0410 and FF becomes U+044F.
    QTest::newRow("windows-1251 lacks the text")
        << cp << "main" << "pagewin1" << QStringLiteral("\U0001F600")
        << QString("[main]\r\nAddr_cli=" + hello + "\r\npagewin1=\U0001F600\r\n;\u0098\u0410\u044F\r\n").toUtf8();
}

void TestIniFile::writeKeepsTheRest()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // A null array, as in the "new file" row, means that no file exists before the write.
    if (!before.isNull())
        putFile(path(), before);
    TIniFile ini(path());
    ini.WriteString(section, key, value);
    QCOMPARE(fileBytes(path()), after);
    // A value with line breaks is stored with blanks in their place and so cannot read back the
    // same.
    if (!value.contains(u'\n'))
        QCOMPARE(ini.ReadString(section, key, "default"), value);
    // Nothing but the file itself may be left in the folder after a write.
    QCOMPARE(entries(FDir->path()),
             QStringList{"cli.ini"});
}

void TestIniFile::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    // Values that would be changed by the reading rules if they were stored as they are: outer
    // blanks would be trimmed and a pair of quotes removed. Others look like a comment, a section
    // or a second equals sign.
    for (const char *v : {"", " leading", "trailing ", "\ttab", "\"quoted\"", "'single'", "\"", "a=b", ";not a comment",
                          "[not a section]", "Путь к странице", "\xF0\x9F\x98\x80"})
        QTest::newRow(v) << QString::fromUtf8(v);
}

void TestIniFile::valuesReadBackAsWritten()
{
    QFETCH(QString, value);
    // The three starts are an empty file, one line of Windows-1251 and UTF-16 with its mark, so
    // each value is stored under each of these encodings.
    for (const QByteArray &start : {QByteArray(), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\n"), utf16("\n", true)}) {
        putFile(path(), start);
        TIniFile ini(path());
        ini.WriteString("main", "pagewin2", value);
        ini.WriteString("main", "pagewin1", value);
        // Both keys are read only after both writes, which shows that the second write, done on a
        // file that already holds the value, does not damage the first.
        QCOMPARE(ini.ReadString("main", "pagewin1", "default"), value);
        QCOMPARE(ini.ReadString("main", "pagewin2", "default"), value);
    }
}

// The sequence of the program's save of section "main".
void TestIniFile::mainSectionBesideWindowSections()
{
    const QByteArray windows = "[win1]\nWidth=300\nHeight=200\nLeft=10\nTop=20\n"
                               "[win2]\nWidth=301\nHeight=201\nLeft=-11\nTop=21\n";
    // The file starts with window sections only, so the first write has to create [main] behind
    // them.
    putFile(path(), windows);
    {
        TIniFile ini(path());
        ini.WriteBool("main", "Full_screen", true);
        ini.WriteBool("main", "Use_Window1", false);
        ini.WriteBool("main", "Use_Window2", true);
        ini.WriteString("main", "Addr_cli", "http://127.0.0.1/");
        ini.WriteInteger("main", "Port_cli", -8080);
        ini.WriteString("main", "pagewin1", "");
        ini.WriteString("main", "pagewin2", "p2.html");
    }
    // The keys stand in the order of the calls, flags are stored as 1 and 0, and an empty value
    // still has its line.
    QCOMPARE(fileBytes(path()), windows + "[main]\nFull_screen=1\nUse_Window1=0\nUse_Window2=1\n"
                                          "Addr_cli=http://127.0.0.1/\nPort_cli=-8080\npagewin1=\npagewin2=p2.html\n");
}

void TestIniFile::permissionsAndLinks()
{
    const QByteArray file = QFile::encodeName(path());
    putFile(path(), "[main]\nA=1\n");
    QCOMPARE(::chmod(file.constData(), 0640), 0);
    // 0640 differs from the usual mode of new files, so a file replaced without copying its mode
    // would be noticed.
    TIniFile(path()).WriteString("main", "A", "2");
    struct stat st;
    QCOMPARE(::stat(file.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));

    // A new file gets the usual mode of new files.
    const mode_t mask = ::umask(022);
    TIniFile(path("new.ini")).WriteString("main", "A", "1");
    ::umask(mask);
    QCOMPARE(::stat(QFile::encodeName(path("new.ini")).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));

    // Through a link, the target changes and the link stays; also a link to a file yet to come.
    QVERIFY(QDir().mkdir(path("real")));
    // The target is relative to the folder of the link, not to the working directory, and does not
    // exist yet.
    QVERIFY(QFile::link(QStringLiteral("real/target.ini"), path("link.ini")));
    TIniFile(path("link.ini")).WriteString("main", "A", "3");
    QVERIFY(QFileInfo(path("link.ini")).isSymLink());
    QCOMPARE(fileBytes(path("real/target.ini")), QByteArray("[main]\nA=3\n"));
    // The second write meets an existing target, the other case that could replace the link by a
    // plain file.
    TIniFile(path("link.ini")).WriteString("main", "B", "4");
    QVERIFY(QFileInfo(path("link.ini")).isSymLink());
    QCOMPARE(fileBytes(path("real/target.ini")), QByteArray("[main]\nA=3\nB=4\n"));
    QCOMPARE(TIniFile(path("link.ini")).ReadString("main", "B", ""), QStringLiteral("4"));
    QCOMPARE(entries(path("real")),
             QStringList{"target.ini"});
}

void TestIniFile::refusedWrite_data()
{
    // Places that nobody, root included, can create a file in.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exists");
    QTest::newRow("folder missing") << "missing/cli.ini" << false;
    QTest::newRow("folder is a file") << "plain/cli.ini" << false;
    QTest::newRow("system folder") << "/proc/self/cli.ini" << false;
    QTest::newRow("system file") << "/proc/self/cmdline" << true;
}

void TestIniFile::refusedWrite()
{
    QFETCH(QString, file);
    QFETCH(bool, exists);
    // The /proc paths are used as they are; only the others are placed in the temporary folder.
    // "plain" is made for all rows, though just one needs it as a file standing where a folder
    // should be.
    if (!file.startsWith(u'/'))
        file = path(file);
    putFile(path("plain"), "not a folder\n");
    const QByteArray before = fileBytes(file);
    TIniFile ini(file);
    QCOMPARE(refusal([&] { ini.WriteBool("main", "Full_screen", true); }), QStringLiteral("Unable to write to ") + file);
    // Since fileBytes() gives the same for a missing and an empty file, the check for existence
    // shows that the refused write has not created one.
    QCOMPARE(QFileInfo::exists(file), exists);
    QCOMPARE(fileBytes(file), before);
}

void TestIniFile::readOnlyFile()
{
    putFile(path(), "[main]\nFull_screen=0\n");
    // Lives until the function returns, by any way, so the file is writable again before the
    // folder is removed.
    ReadOnly guard(path());
    REQUIRE_READ_ONLY(guard);
    TIniFile ini(path());
    const QString message = QStringLiteral("Unable to write to ") + path();
    QCOMPARE(refusal([&] { ini.WriteBool("main", "Full_screen", true); }), message);
    // Tries a new key as well, since the first attempt changed an existing one.
    QCOMPARE(refusal([&] { ini.WriteString("main", "Addr_cli", "x"); }), message);
    QCOMPARE(fileBytes(path()), QByteArray("[main]\nFull_screen=0\n"));
    // The default is true while the file says 0, so false proves both that the file is read and
    // that the refused value is not kept in memory.
    QCOMPARE(ini.ReadBool("main", "Full_screen", true), false);
}

// No second file can be created beside this one, nor renamed over it, so the write has to go into
// the existing file.
void TestIniFile::readOnlyFolderWritableFile()
{
    QVERIFY(QDir().mkdir(path("ro")));
    const QString file = path("ro/cli.ini");
    putFile(file, "[main]\nA=1\n");
    struct stat before, after;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    {
        ReadOnly guard(path("ro"));
        REQUIRE_READ_ONLY(guard);
        TIniFile ini(file);
        ini.WriteString("main", "A", "22");
        ini.WriteString("main", "B", "3");
        QCOMPARE(fileBytes(file), QByteArray("[main]\nA=22\nB=3\n"));
        // The file gets shorter here. A write in place that did not cut the end off would leave
        // old bytes behind the new text.
        ini.WriteString("main", "A", "");
        QCOMPARE(fileBytes(file), QByteArray("[main]\nA=\nB=3\n"));
        // A file yet to come cannot be made there.
        QCOMPARE(refusal([&] { TIniFile(path("ro/new.ini")).WriteString("main", "A", "1"); }),
                 QStringLiteral("Unable to write to ") + path("ro/new.ini"));
    }
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
    // The same inode shows that the file was written in place and not replaced by another one.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(entries(path("ro")), QStringList{"cli.ini"});
}

// A full disk, as the file-size limit makes it: the write that does not fit is refused and leaves
// the file as the writes before it left it.
void TestIniFile::failedWriteKeepsEarlierKeys()
{
    putFile(path(), "[win1]\nWidth=1\n");
    TIniFile ini(path());
    ini.WriteBool("main", "Full_screen", true);
    ini.WriteString("main", "Addr_cli", "http://127.0.0.1");
    const QByteArray before = fileBytes(path());

    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. When it is ignored, a write beyond the limit fails
    // with an error instead, as on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The file has 62 bytes here, so the limit is 78. The line for pagewin1 needs 110 more and
    // cannot fit. Only the soft limit is lowered, as a plain user could not raise the hard one
    // again.
    small.rlim_cur = rlim_t(before.size() + 16);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Like a handler: the refused key ends the sequence.
    const QString message = refusal([&] {
        ini.WriteString("main", "pagewin1", QString(100, QLatin1Char('x')));
        // This line would take 15 bytes and fit below the limit, so its absence later shows that
        // the exception ended the sequence, not that it was refused as well.
        ini.WriteString("main", "pagewin2", "never");
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are restored before anything is compared, because a failing comparison
    // returns from the function.
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(message, QStringLiteral("Unable to write to ") + path());
    QCOMPARE(fileBytes(path()), before);
    QCOMPARE(ini.ReadString("main", "pagewin2", "absent"), QStringLiteral("absent"));
    QCOMPARE(entries(FDir->path()), QStringList{"cli.ini"});
}

void TestIniFile::killedWriter()
{
    // Collected over all rounds, so a value lost in a later round from an earlier one is noticed
    // too.
    QMap<QString, QString> written;
    for (int round = 0; round < 30; ++round) {
        const QString prefix = QStringLiteral("r%1_").arg(round);
        QProcess writer;
        // Rounds take turns among the sections s0, s1 and s2, and the prefix keeps their keys
        // apart. A count of 0 lets the writer run until it is killed.
        writer.start(writerPath(), {path(), QStringLiteral("s%1").arg(round % 3), prefix, QStringLiteral("0")});
        QVERIFY2(writer.waitForStarted(30000), qPrintable(writer.errorString()));
        // Kill it after a varying number of completed writes, in the middle of the next one.
        const int want = 1 + round % 4;
        QByteArray out;
        // The condition is evaluated again on each try, and each time it first adds the new output
        // to out and then counts the lines.
        QTRY_VERIFY_WITH_TIMEOUT((out += writer.readAllStandardOutput(), out.count('\n') >= want), 60000);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(30000));
        // More writes may have finished between the last look and the kill; their numbers are
        // still in the pipe.
        out += writer.readAllStandardOutput();
        // A printed number means that WriteString() had returned, so that key has to survive the
        // kill. The write that was interrupted is in neither list and may be in the file or not.
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty())
                written.insert(QStringLiteral("s%1/").arg(round % 3) + prefix + QString::fromLatin1(line),
                               writerValue(prefix, line.toInt()));

        const QByteArray bytes = fileBytes(path());
        verifyWriterFile(bytes);
        // A failed check inside verifyWriterFile() returns only from that function, so the test
        // has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        TIniFile ini(path());
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            // Cuts at the first slash: "s1/r4_0" gives section s1 and key r4_0.
            const QString section = it.key().section(u'/', 0, 0), key = it.key().section(u'/', 1);
            QCOMPARE(ini.ReadString(section, key, "lost"), it.value());
        }
    }
}

void TestIniFile::concurrentWriters()
{
    const int writers = 6, keys = 25;
    putFile(path(), "; shared by several writers\n[main]\nFull_screen=1\n");
    std::vector<std::unique_ptr<QProcess>> procs;
    // All processes are started before the first is waited for, so that their writes overlap. Each
    // write changes the whole file's contents for the others, and one based on an outdated reading
    // would drop their keys.
    for (int w = 0; w < writers; ++w) {
        procs.push_back(std::make_unique<QProcess>());
        // Half of them share one section, the others have one of their own.
        const QString section = w % 2 ? QStringLiteral("shared") : QStringLiteral("own%1").arg(w);
        procs.back()->start(writerPath(), {path(), section, QStringLiteral("w%1_").arg(w), QString::number(keys)});
    }
    for (auto &p : procs) {
        QVERIFY(p->waitForFinished(240000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    TIniFile ini(path());
    QCOMPARE(ini.ReadBool("main", "Full_screen", false), true);
    for (int w = 0; w < writers; ++w) {
        // Has to name the sections as the start loop does: writers 1, 3 and 5 put 75 keys into
        // "shared", while 0, 2 and 4 have 25 each in own0, own2 and own4. The prefix with the
        // writer's number keeps the shared keys distinct.
        const QString section = w % 2 ? QStringLiteral("shared") : QStringLiteral("own%1").arg(w);
        const QString prefix = QStringLiteral("w%1_").arg(w);
        for (int i = 0; i < keys; ++i)
            QCOMPARE(ini.ReadString(section, prefix + QString::number(i), "lost"), writerValue(prefix, i));
    }
    // The lines that were there before the writers stay in front, byte for byte, with the comment
    // that no reading call would show.
    QVERIFY(fileBytes(path()).startsWith("; shared by several writers\n[main]\nFull_screen=1\n"));
}

// Creates a QCoreApplication without a display, which writerPath() needs for the program's folder.
// The moc file is included below because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
