// The settings-file object: an INI file read and written key by key, each access a separate
// visit to the file; nothing is cached or held open between calls.
#pragma once

#include <QString>

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString &FileName) : FFileName(FileName) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile &) = delete;
    TCustomIniFile &operator=(const TCustomIniFile &) = delete;

    const QString &FileName() const { return FFileName; }

    virtual QString ReadString(const QString &Section, const QString &Ident, const QString &Default) = 0;
    virtual void WriteString(const QString &Section, const QString &Ident, const QString &Value) = 0;
    virtual void UpdateFile() = 0;

    int ReadInteger(const QString &Section, const QString &Ident, int Default);
    bool ReadBool(const QString &Section, const QString &Ident, bool Default);
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    void WriteBool(const QString &Section, const QString &Ident, bool Value);

protected:
    QString FFileName;
};

class TIniFile : public TCustomIniFile {
public:
    // Stores the path only: no file is touched.
    explicit TIniFile(const QString &FileName) : TCustomIniFile(FileName) {}
    // Release: UpdateFile, outcome ignored.
    ~TIniFile() override;

    // The value when the section holds the key (also when empty), else Default; at most 2047
    // characters. Never raises, never creates the file.
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) override;
    // Sets the key, creating section and file when missing; reaches the file before returning.
    // A refused write raises EIniFileException "Unable to write to <FileName>".
    void WriteString(const QString &Section, const QString &Ident, const QString &Value) override;
    void UpdateFile() override;
};
