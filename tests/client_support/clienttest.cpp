/*
 * Gives the client suites their fixtures: the cli.ini beside the running executable, the shared
 * settings and windows of an in-process client, and a copied client run as a process. Questions
 * about windows go through Run to the X command-line tools, whose text is then parsed, so a failed
 * call looks like an answer with nothing in it. In-process cases call CreateForms first and
 * EndCase last. The functions that wait poll against a deadline and report a timeout by their
 * return value.
 */
#include "client_support/clienttest.h"

#include "client/arrs_vars_cli.h"
#include "client/quorclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QRegularExpression>

#include <unistd.h>

namespace qxt {

QString SuiteDir() { return ExtractFilePath(GetExeName()); }
QString IniPath() { return SuiteDir() + QStringLiteral("cli.ini"); }

static void WriteFile(const QString &Path, const QByteArray &Content)
{
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(Path));
    F.write(Content);
}

// A file that is missing or cannot be opened reads as empty; Descendants relies on this for
// processes that end while it looks at them.
static QByteArray ReadFile(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

void WriteIni(const QByteArray &Content) { WriteFile(IniPath(), Content); }
void RemoveIni() { QFile::remove(IniPath()); }
QByteArray ReadIni() { return ReadFile(IniPath()); }

QStringList SectionLines(const QByteArray &Ini, const QString &Section)
{
    QStringList Out;
    bool In = false;
    for (QString Line : QString::fromUtf8(Ini).split(QLatin1Char('\n'))) {
        Line.remove(QLatin1Char('\r'));
        // Each header line decides In anew, so a section that occurs twice gives the lines of both
        // parts. For Section "Main", "[MAIN]" opens it and "[Other]" closes it.
        if (Line.startsWith(QLatin1Char('[')))
            In = Line.trimmed().compare(QLatin1Char('[') + Section + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
        else if (In && !Line.trimmed().isEmpty())
            Out << Line;
    }
    return Out;
}

void ResetSharedSettings()
{
    Full_screen = Use_Window1 = Use_Window2 = false;
    Addr_cli.clear();
    pagewin1.clear();
    pagewin2.clear();
    Port_cli = 0;
}

void CreateForms()
{
    ResetSharedSettings();
    CreateClientForms();
}

void DestroyForms()
{
    DestroyClientForms();
    ResetSharedSettings();
}

void EndCase()
{
    // The flags come off first: while the file or its folder is immutable, RemoveIni cannot delete
    // cli.ini, and it would pass to the next case.
    SetImmutable(IniPath(), false);
    SetImmutable(SuiteDir(), false);
    if (quorvenix_client_frm)
        DestroyForms();
    RemoveIni();
}

void PaintForm(QWidget *Form)
{
    QPaintEvent Paint(Form->rect());
    QCoreApplication::sendEvent(Form, &Paint);
}

bool ShowMainForm(int TimeoutMs)
{
    quorvenix_client_frm->Show();
    QDeadlineTimer Deadline(TimeoutMs);
    // Waits in slices of 100 ms and looks at the deadline between them. The window is tested
    // first, so even a timeout of 0 gives it one try.
    while (!QTest::qWaitForWindowExposed(quorvenix_client_frm, 100))
        if (Deadline.hasExpired())
            return false;
    return true;
}

QString Run(const QString &Program, const QStringList &Args, int TimeoutMs)
{
    QProcess P;
    P.start(Program, Args);
    // A program that does not start, runs too long or exits with another code than 0 gives a null
    // string. On a timeout the destructor of P kills the program.
    if (!P.waitForFinished(TimeoutMs) || P.exitCode() != 0)
        return QString();
    return QString::fromUtf8(P.readAllStandardOutput()).trimmed();
}

static QString XProp(WId Id, const QString &Prop)
{
    return Run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Id), Prop});
}

QList<int> FrameExtents(WId Id)
{
    const QString Out = XProp(Id, QStringLiteral("_NET_FRAME_EXTENTS"));
    QList<int> V;
    // From "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 24, 1" the part behind "=" gives {1, 1, 24, 1}. A
    // property that is not set prints no "=", and the list stays empty.
    const int Eq = Out.indexOf(QLatin1Char('='));
    if (Eq < 0)
        return V;
    for (const QString &Part : Out.mid(Eq + 1).split(QLatin1Char(',')))
        V << Part.trimmed().toInt();
    return V;
}

QStringList NetWmState(WId Id)
{
    const QString Out = XProp(Id, QStringLiteral("_NET_WM_STATE"));
    const int Eq = Out.indexOf(QLatin1Char('='));
    if (Eq < 0)
        return {};
    // A property that is set but holds no atoms gives a list with one empty string, so ask this
    // list with contains(), not isEmpty().
    QStringList L;
    for (const QString &Part : Out.mid(Eq + 1).split(QLatin1Char(',')))
        L << Part.trimmed();
    return L;
}

WId FrameWindow(WId Id)
{
    const QString Out = Run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), QString::number(Id)});
    QRegularExpression Re(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
    const auto M = Re.match(Out);
    const QString Root = Run(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    QRegularExpression RootRe(QStringLiteral("Window id: (0x[0-9a-f]+)"));
    const auto RM = RootRe.match(Root);
    // A parent that is the root window means there is no frame. The ids can be compared as text
    // because xwininfo printed both in the same form.
    if (!M.hasMatch() || (RM.hasMatch() && RM.captured(1) == M.captured(1)))
        return Id;
    return WId(M.captured(1).toULongLong(nullptr, 16));
}

QList<WId> StackingOrder()
{
    const QString Out = Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<WId> L;
    QRegularExpression Re(QStringLiteral("0x[0-9a-f]+"));
    // Skips the property name in front of the ids. Without a "#" indexOf gives -1, the start
    // becomes 0, and the whole text is searched.
    auto It = Re.globalMatch(Out.mid(Out.indexOf(QLatin1Char('#')) + 1));
    while (It.hasNext())
        L << WId(It.next().captured(0).toULongLong(nullptr, 16));
    return L;
}

WId ActiveWindow()
{
    const QString Out = Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    QRegularExpression Re(QStringLiteral("0x[0-9a-f]+"));
    const auto M = Re.match(Out);
    return M.hasMatch() ? WId(M.captured(0).toULongLong(nullptr, 16)) : 0;
}

bool SetImmutable(const QString &Path, bool On)
{
    if (!QFileInfo::exists(Path))
        return false;
    // Setting the flag takes privilege and a file system that knows it. A case that needs writes
    // refused must therefore check the result.
    return QProcess::execute(QStringLiteral("chattr"), {On ? QStringLiteral("+i") : QStringLiteral("-i"), Path}) == 0;
}

static QString BinDir()
{
    const QByteArray Env = qgetenv("QX_BIN_DIR");
    return Env.isEmpty() ? SuiteDir() + QStringLiteral("../../bin") : QString::fromLocal8Bit(Env);
}

// A linked file shares content and flags with the original, so a case must not write to it or make
// it immutable.
static bool LinkOrCopy(const QString &From, const QString &To)
{
    // A hard link, not a symbolic one: /proc/PID/exe then names the copy.
    if (::link(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0)
        return true;
    // A link cannot cross file systems, which happens when the temporary folder is mounted on its
    // own; then a real copy is made, executable like its source.
    return QFile::copy(From, To) && QFile::setPermissions(To, QFileInfo(From).permissions());
}

ClientCopy::ClientCopy(const QString &Exe, const QString &Module)
{
    // FValid stays false and FProc gets no program, so a caller checks IsValid() before Start().
    if (!FDir.isValid())
        return;
    const QString Src = Exe.isEmpty() ? BinDir() + QStringLiteral("/qxclient") : Exe;
    FExe = Dir() + QStringLiteral("qxclient");
    FValid = LinkOrCopy(Src, FExe);
    const QString Mod = Module == QLatin1String("<default>") ? BinDir() + QStringLiteral("/libqxweb.so") : Module;
    if (FValid && !Mod.isEmpty())
        FValid = LinkOrCopy(Mod, Dir() + QStringLiteral("libqxweb.so"));
    FProc.setProgram(FExe);
    FProc.setWorkingDirectory(QDir::tempPath());
    FProc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ClientCopy::~ClientCopy()
{
    if (FProc.state() != QProcess::NotRunning) {
        FProc.kill();
        FProc.waitForFinished(10000);
    }
    // FDir removes the folder once this body has ended; a flag still set would leave the folder
    // and its file on the disk.
    SetImmutable(Dir() + QStringLiteral("cli.ini"), false);
    SetImmutable(FDir.path(), false);
}

void ClientCopy::WriteIni(const QByteArray &Content) { WriteFile(Dir() + QStringLiteral("cli.ini"), Content); }
QByteArray ClientCopy::ReadIni() const { return ReadFile(Dir() + QStringLiteral("cli.ini")); }
bool ClientCopy::HasIni() const { return QFileInfo::exists(Dir() + QStringLiteral("cli.ini")); }
void ClientCopy::Start() { FProc.start(); }

int ClientCopy::WaitExit(int TimeoutMs)
{
    QDeadlineTimer Deadline(TimeoutMs);
    while (FProc.state() != QProcess::NotRunning) {
        if (Deadline.hasExpired()) {
            FProc.kill();
            FProc.waitForFinished(10000);
            return -1;
        }
        // qWait keeps this process's event loop running, so objects living here go on working
        // while the client runs.
        QTest::qWait(50);
    }
    return FProc.exitStatus() == QProcess::NormalExit ? FProc.exitCode() : -1;
}

WId WaitWindowByTitle(const QString &Title, int TimeoutMs)
{
    QDeadlineTimer Deadline(TimeoutMs);
    // xdotool takes the name as a regular expression. Escaped and anchored, "Client" matches
    // neither "Client 2" nor "My Client".
    const QString Pattern = QLatin1Char('^') + QRegularExpression::escape(Title) + QLatin1Char('$');
    for (;;) {
        const QString Out = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--name"), Pattern});
        if (!Out.isEmpty())
            return WId(Out.split(QLatin1Char('\n')).first().toULongLong());
        if (Deadline.hasExpired())
            return 0;
        QTest::qWait(100);
    }
}

void RealClick(QWidget *W)
{
    QWidget *Top = W->window();
    // The pointer position is given relative to the top-level window. Asking W itself for winId()
    // would turn it into a native window and so change what is tested.
    const QPoint P = W->mapTo(Top, W->rect().center());
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                                                QString::number(Top->winId()), QString::number(P.x()), QString::number(P.y()),
                                                QStringLiteral("click"), QStringLiteral("1")});
}

void SendKey(WId Window, const QString &Key)
{
    const QString Id = QString::number(Window);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), Id});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), Key});
}

QString MessageBoxText(WId Box, int TimeoutMs)
{
    QDeadlineTimer Deadline(TimeoutMs);
    // The whole exchange is repeated, since a Ctrl+C sent before the box has the focus is lost.
    while (!Deadline.hasExpired()) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(Box)});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
        QTest::qWait(200);
        QProcess P;
        P.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (P.waitForFinished(5000) && P.exitCode() == 0) {
            const QString Text = QString::fromUtf8(P.readAllStandardOutput());
            if (!Text.isEmpty())
                return Text;
        }
    }
    return QString();
}

QList<qint64> Descendants(qint64 Pid)
{
    QMultiHash<qint64, qint64> Children;
    for (const QString &E : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool Ok = false;
        const qint64 P = E.toLongLong(&Ok);
        if (!Ok)
            continue;
        const QByteArray Stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(P));
        // The last ")" ends the process name, which may hold blanks and parentheses itself. "7 (a)
        // b) S 3 ..." leaves "S 3 ...", where field 1 is the parent, 3.
        const int Close = Stat.lastIndexOf(')');
        if (Close < 0)
            continue;
        const QList<QByteArray> F = Stat.mid(Close + 2).split(' ');
        if (F.size() > 1)
            Children.insert(F.at(1).toLongLong(), P);
    }
    // Walks the map level by level: with 11 and 12 below Pid and 13 below 11, Out gets 11 and 12
    // in either order, then 13. Pid itself is not in it.
    QList<qint64> Out, Todo{Pid};
    while (!Todo.isEmpty()) {
        const qint64 P = Todo.takeFirst();
        for (qint64 C : Children.values(P)) {
            Out << C;
            Todo << C;
        }
    }
    return Out;
}

} // namespace qxt
