#include "platform/rtl/inifiles.h"

#include "platform/rtl/initext.h"
#include "platform/rtl/sysutils.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : FFd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    void reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }
    // Closes and reports the outcome: a late write error shows up here.
    bool close()
    {
        const int fd = FFd;
        FFd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int FFd;
};

bool writeAll(int fd, const QByteArray &data, off_t offset = -1)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = offset < 0 ? ::write(fd, data.constData() + done, size_t(data.size() - done))
                                     : ::pwrite(fd, data.constData() + done, size_t(data.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Regular files only: a FIFO or device in place of the file must not block or be read.
bool readFile(const QByteArray &path, QByteArray &out)
{
    Fd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, n);
    }
}

// The file a write lands in: symbolic links are followed, also a dangling one.
QByteArray resolveLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return path;
        target.truncate(n);
        if (target.startsWith('/'))
            path = target;
        else
            path = path.left(path.lastIndexOf('/') + 1) + target;
    }
    return path;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Every access to a file takes an advisory lock on its folder, shared for reading and exclusive
// for a read-modify-write, so that two copies of the program never lose each other's keys. The
// folder is only opened for reading: this creates nothing and works in a read-only folder.
Fd lockFolder(const QByteArray &folder, int operation)
{
    Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        while (::flock(fd.get(), operation) != 0 && errno == EINTR) {
        }
    return fd;
}

enum class Replace { Done, FolderRefused, Failed };

// Fills a new file beside the target and renames it over the target, so that a crash or a full
// disk leaves either the old or the new file, never a part of one.
Replace replaceFile(int folderFd, const QByteArray &folder, const QByteArray &target, const QByteArray &data,
                    const struct stat *old)
{
    const QByteArray tmpName = folder + "/." + target.mid(target.lastIndexOf('/') + 1) + ".qxtmp";
    // New files get the usual permissions (the kernel applies the umask); an existing file's own
    // are set before the new contents get a name.
    const mode_t createMode = old ? 0600 : 0666;

    auto prepare = [&](int fd) {
        if (old) {
            if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
                // Not permitted to give the file away: it stays ours, as a plain write would leave it.
            }
            if (::fchmod(fd, old->st_mode & 07777) != 0)
                return false;
        }
        return writeAll(fd, data) && ::fsync(fd) == 0;
    };

    // The writer holds the folder lock, so a leftover of this name is from one that was killed.
    ::unlink(tmpName.constData());
    bool named = false;
    Fd fd(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (fd.valid()) {
        // Unnamed until complete: a writer killed meanwhile leaves nothing behind.
        if (!prepare(fd.get()))
            return Replace::Failed;
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd.get());
        named = ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, tmpName.constData(), AT_SYMLINK_FOLLOW) == 0;
        if (!named)
            fd.reset();
    }
    if (!named) {
        // No unnamed files here (or no /proc): a named one, which the next writer clears away
        // should this one be killed.
        fd.reset(::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
        if (!fd.valid())
            return errno == EACCES || errno == EPERM || errno == EROFS ? Replace::FolderRefused : Replace::Failed;
        if (!prepare(fd.get())) {
            ::unlink(tmpName.constData());
            return Replace::Failed;
        }
    }
    if (!fd.close() || ::rename(tmpName.constData(), target.constData()) != 0) {
        ::unlink(tmpName.constData());
        return Replace::Failed;
    }
    if (folderFd >= 0)
        ::fsync(folderFd);
    return Replace::Done;
}

// For a file whose folder does not let us create the new file beside it. Not atomic, but the
// old contents are only overwritten, never truncated first.
bool rewriteInPlace(const QByteArray &target, const QByteArray &data)
{
    Fd fd(::open(target.constData(), O_WRONLY | O_CLOEXEC));
    return fd.valid() && writeAll(fd.get(), data, 0) && ::ftruncate(fd.get(), off_t(data.size())) == 0
           && ::fsync(fd.get()) == 0 && fd.close();
}

} // namespace

int TCustomIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default)
{
    QString text = ReadString(Section, Ident, QString());
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.replace(0, 2, QLatin1Char('$'));
    return StrToIntDef(text, Default);
}

bool TCustomIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

void TCustomIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

TIniFile::~TIniFile()
{
    try {
        UpdateFile();
    } catch (...) {
    }
}

QString TIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    try {
        const QByteArray target = resolveLinks(QFile::encodeName(FFileName));
        const Fd lock = lockFolder(folderOf(target), LOCK_SH);
        QByteArray bytes;
        if (!readFile(target, bytes))
            return Default;
        const std::optional<QString> value = qx_ini::Document(bytes).value(Section, Ident);
        if (!value)
            return Default;
        qsizetype n = std::min(value->size(), qx_ini::MaxValueLength);
        if (n < value->size() && value->at(n - 1).isHighSurrogate())
            --n; // never hand back half a character
        return value->left(n);
    } catch (...) {
        return Default;
    }
}

void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    const QByteArray target = resolveLinks(QFile::encodeName(FFileName));
    const QByteArray folder = folderOf(target);
    auto refuse = [this] { throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName)); };

    const Fd lock = lockFolder(folder, LOCK_EX);
    if (!lock.valid() && (errno == ENOENT || errno == ENOTDIR))
        refuse();
    struct stat st;
    const bool exists = ::stat(target.constData(), &st) == 0;
    QByteArray bytes;
    // A file we may not write stays as it is, even where the folder would let us replace it.
    if (exists && (!readFile(target, bytes) || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0))
        refuse();

    const QByteArray data = qx_ini::Document(bytes).withValue(Section, Ident, Value);
    switch (replaceFile(lock.get(), folder, target, data, exists ? &st : nullptr)) {
    case Replace::Done:
        return;
    case Replace::FolderRefused:
        if (exists && rewriteInPlace(target, data))
            return;
        break;
    case Replace::Failed:
        break;
    }
    refuse();
}

void TIniFile::UpdateFile()
{
    // Every write is already on disk when it returns; this only repeats the flush, if there is a file.
    Fd fd(::open(resolveLinks(QFile::encodeName(FFileName)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        ::fsync(fd.get());
}
