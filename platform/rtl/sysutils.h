// Run-time library: the exception family, number and text conversions, paths and the
// program's command line.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error the program and its platform layer raise. Carries a message and the
// code address where it was raised (for the start-up error box).
class Exception : public std::exception {
public:
    explicit Exception(const QString &Msg);
    ~Exception() override;
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const QString &Message() const { return FMessage; }
    void SetMessage(const QString &Msg);
    // Code address inside the function that raised it.
    const void *ExceptAddr() const { return FAddr; }
    const char *what() const noexcept override { return FWhat.constData(); }

protected:
    QString FMessage;
    QByteArray FWhat;
    const void *FAddr = nullptr;
};

#define QX_DECLARE_EXCEPTION(Name, Base)                                                                     \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        QString ClassName() const override { return QStringLiteral(#Name); }                                \
    };

QX_DECLARE_EXCEPTION(EAbort, Exception)
QX_DECLARE_EXCEPTION(EConvertError, Exception)
QX_DECLARE_EXCEPTION(EIniFileException, Exception)
QX_DECLARE_EXCEPTION(ECefException, Exception)
QX_DECLARE_EXCEPTION(ECustomStyleException, Exception)

// An error of the operating system: "System Error.  Code: %d.\r\n%s%s".
class EOSError : public Exception {
public:
    using Exception::Exception;
    EOSError(int Code, const QString &Msg) : Exception(Msg), ErrorCode(Code) {}
    QString ClassName() const override { return QStringLiteral("EOSError"); }
    int ErrorCode = 0;
};

// Signed decimal: no leading zeros or blanks, "-" before a negative value.
QString IntToStr(int Value);
// Leading blanks, at most one sign, then decimal digits (signed 32-bit range) or a hexadecimal
// mark ("$", "x", "X", "0x", "0X") with hexadecimal digits filling at most 32 bits (high bit set
// reads negative); nothing after the digits. "-" negates either kind.
bool TryStrToInt(const QString &S, int &Value);
int StrToIntDef(const QString &S, int Default);
int StrToInt(const QString &S); // raises EConvertError

// "." appended when Msg is not empty and its last character's code lies above that of ".".
QString AddFullStop(const QString &Msg);

// The program's command line, handed over by the entry point before anything else runs.
void InitCommandLine(int argc, char **argv);
int &CmdArgC();
char **CmdArgV();

// Full path of the running executable (the file the system started, links resolved).
QString GetExeName();
// Everything up to and including the last "/"; empty when there is none. ("\" and ":" are
// ordinary characters of a file name here.)
QString ExtractFilePath(const QString &FileName);
// Everything after the last separator.
QString ExtractFileName(const QString &FileName);
