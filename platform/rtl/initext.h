// The text of an INI file as bytes: parsing, lookup and the one-line edit that a write makes.
// No file access here, so the reader can be exercised on arbitrary bytes.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace qx_ini {

enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp1251 };

class Document {
public:
    explicit Document(const QByteArray &Bytes);

    Encoding encoding() const { return FEncoding; }
    // The first key of that name in the first section of that name; names match regardless of case.
    std::optional<QString> value(const QString &Section, const QString &Ident) const;
    // The file's bytes with the key set: only the key's line changes, or one line (and the
    // section's header) is added; encoding, BOM and line endings stay (a Windows-1251 file that
    // cannot hold the new text becomes UTF-8).
    QByteArray withValue(const QString &Section, const QString &Ident, const QString &Value) const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        qsizetype begin, end, next; // content [begin, end), terminator [end, next)
        Kind kind;
        QString name, value;
    };

    QString decode(qsizetype Begin, qsizetype End) const;
    QByteArray encode(const QString &Text) const;
    qsizetype findSection(const QString &Section) const;

    QByteArray FBytes;
    Encoding FEncoding = Encoding::Utf8;
    qsizetype FDataEnd = 0; // UTF-16: a stray odd byte at the end is not part of the text
    QString FEol = QStringLiteral("\n");
    std::vector<Line> FLines;
};

// The longest text a read hands back.
constexpr qsizetype MaxValueLength = 2047;

} // namespace qx_ini
