/*
 * Parses the bytes of an INI file into a table of lines, answers lookups from it and builds the
 * new bytes for setting one key. The constructor settles the encoding first, because decode and
 * encode both follow it, then records each line's byte offsets with its decoded name and value.
 * Lookups read those records; withValue uses the offsets to splice encoded text into a copy of the
 * original bytes, so other lines are not re-encoded unless the encoding itself must change. Both
 * leave the object as it was: to see a new value, parse the returned bytes again.
 */
#include "platform/rtl/initext.h"

namespace qx_ini {
namespace {

// Entry i is the character for byte 0x80 + i. unicodeToCp1251 searches the same table backwards,
// so a changed entry alters reading and writing together.
const char16_t Cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char16_t cp1251ToUnicode(uchar b)
{
    if (b < 0x80)
        return b;
    // The top 64 bytes map to one unbroken run, so an offset replaces the table: 0xE0 gives 0x0410
    // + 0x20 = U+0430.
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    return Cp1251High[b - 0x80];
}

char unicodeToCp1251(char16_t c)
{
    if (c < 0x80)
        return char(c);
    if (c >= 0x0410 && c <= 0x044F)
        return char(0xC0 + (c - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (Cp1251High[i] == c)
            return char(0x80 + i);
    // "?" doubles as the failure mark; cp1251Represents relies on it and therefore exempts a real
    // "?" in the text.
    return '?';
}

bool cp1251Represents(const QString &s)
{
    for (QChar c : s)
        if (c != u'?' && unicodeToCp1251(c.unicode()) == '?')
            return false;
    return true;
}

// Decodes UTF-8; each byte that does not start a well-formed sequence becomes U+FFFD.
// Overlong forms, surrogates and code points above U+10FFFF are not well-formed.
QString decodeUtf8(const char *p, qsizetype n, bool *valid = nullptr)
{
    QString out;
    out.reserve(n);
    bool ok = true;
    qsizetype i = 0;
    while (i < n) {
        const uchar b = uchar(p[i]);
        if (b < 0x80) {
            out += QChar(b);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0, min = 0;
        if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // data is rejected without reading past it.
        bool good = len > 0 && i + len <= n;
        for (int k = 1; good && k < len; ++k) {
            const uchar c = uchar(p[i + k]);
            good = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The minimum for each length rejects overlong forms: C0 AF yields 0x2F, below 0x80.
        good = good && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!good) {
            ok = false;
            out += QChar(QChar::ReplacementCharacter);
            // Only one byte is skipped, so text after a broken sequence is not swallowed: E2 82 41
            // becomes two U+FFFD and then "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    if (valid)
        *valid = ok;
    return out;
}

char16_t unit16(const uchar *p, bool littleEndian)
{
    return littleEndian ? char16_t(p[0] | (p[1] << 8)) : char16_t((p[0] << 8) | p[1]);
}

// "\n" is absent because lines are already split at it.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\v' || u == '\f';
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

bool isQuoted(const QString &s)
{
    return s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front();
}

// A line break inside a name or value would split the line and make text into keys or sections.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Blanks around a value and one pair of outer quotes are dropped on reading; quoting such a value
// makes it read back as it was written.
QString valueText(const QString &v)
{
    // Quotes are added even to a value that has its own: "a" is stored as ""a"", and the
    // constructor strips just the outer pair.
    if (trimBlanks(v) != v || isQuoted(v))
        return QLatin1Char('"') + v + QLatin1Char('"');
    return v;
}

} // namespace

Document::Document(const QByteArray &Bytes) : FBytes(Bytes)
{
    const auto *u = reinterpret_cast<const uchar *>(FBytes.constData());
    const qsizetype n = FBytes.size();
    qsizetype start = 0;
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        FEncoding = Encoding::Utf8Bom;
        start = 3;
    } else if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        FEncoding = Encoding::Utf16LE;
        start = 2;
    } else if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF) {
        FEncoding = Encoding::Utf16BE;
        start = 2;
    } else {
        // Any byte string decodes as Windows-1251, so that encoding can only be the fallback once
        // UTF-8 fails. Empty and pure ASCII files count as UTF-8.
        bool valid = true;
        decodeUtf8(FBytes.constData(), n, &valid);
        FEncoding = valid ? Encoding::Utf8 : Encoding::Cp1251;
    }

    const bool wide = FEncoding == Encoding::Utf16LE || FEncoding == Encoding::Utf16BE;
    const int unit = wide ? 2 : 1;
    // With a two-byte BOM and n = 7 this gives 2 + 5 / 2 * 2 = 6, leaving the seventh byte out.
    FDataEnd = wide ? start + (n - start) / 2 * 2 : n;
    auto at = [&](qsizetype p) -> char16_t {
        if (!wide)
            return u[p];
        return unit16(u + p, FEncoding == Encoding::Utf16LE);
    };

    bool eolKnown = false;
    qsizetype p = start;
    while (p < FDataEnd) {
        // Stepping by whole units keeps a 0x0A byte that is half of some other UTF-16 character
        // from ending the line.
        qsizetype lf = p;
        while (lf < FDataEnd && at(lf) != '\n')
            lf += unit;
        // A line starts out unterminated, with end equal to next; withValue recognises a last line
        // without a break by that equality.
        Line line{p, lf, lf, Kind::Other, {}, {}};
        if (lf < FDataEnd) {
            line.next = lf + unit;
            if (lf > p && at(lf - unit) == '\r')
                line.end = lf - unit;
            // The first line break found sets the style for added lines; a file without any keeps
            // the "\n" default.
            if (!eolKnown) {
                FEol = line.end < lf ? QStringLiteral("\r\n") : QStringLiteral("\n");
                eolKnown = true;
            }
        }
        const QString s = trimBlanks(decode(line.begin, line.end));
        if (s.startsWith(QLatin1Char('['))) {
            const qsizetype close = s.indexOf(QLatin1Char(']'));
            line.kind = Kind::Section;
            // A missing "]" is tolerated: length -1 takes the rest, so "[Main" and "[Main]" both
            // name Main. Text after the bracket is ignored.
            line.name = trimBlanks(s.mid(1, close < 0 ? -1 : close - 1));
        } else if (!s.isEmpty() && s.front() != u';' && s.front() != u'#') {
            const qsizetype eq = s.indexOf(QLatin1Char('='));
            // A line with no "=" or with nothing before it stays Other: lookups pass over it and
            // edits preserve it.
            if (eq > 0) {
                line.name = trimBlanks(s.left(eq));
                line.value = trimBlanks(s.mid(eq + 1));
                if (isQuoted(line.value))
                    line.value = line.value.mid(1, line.value.size() - 2);
                line.kind = line.name.isEmpty() ? Kind::Other : Kind::Key;
            }
        }
        FLines.push_back(std::move(line));
        p = FLines.back().next;
    }
}

QString Document::decode(qsizetype Begin, qsizetype End) const
{
    const char *p = FBytes.constData() + Begin;
    const qsizetype n = End - Begin;
    switch (FEncoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return decodeUtf8(p, n);
    case Encoding::Cp1251: {
        QString out(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = QChar(cp1251ToUnicode(uchar(p[i])));
        return out;
    }
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const auto *u = reinterpret_cast<const uchar *>(p);
        const bool le = FEncoding == Encoding::Utf16LE;
        // Units are copied one by one, without checking surrogate pairs.
        QString out(n / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < n / 2; ++i)
            out[i] = QChar(unit16(u + 2 * i, le));
        return out;
    }
    }
    return QString();
}

QByteArray Document::encode(const QString &Text) const
{
    QByteArray out;
    switch (FEncoding) {
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return Text.toUtf8();
    case Encoding::Cp1251:
        out.reserve(Text.size());
        for (QChar c : Text)
            out += unicodeToCp1251(c.unicode());
        return out;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        out.reserve(Text.size() * 2);
        for (QChar c : Text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            if (FEncoding == Encoding::Utf16LE)
                out.append(lo).append(hi);
            else
                out.append(hi).append(lo);
        }
        return out;
    }
    return out;
}

// Returns an index into FLines, or -1. Expects a name already trimmed, since the stored names are.
qsizetype Document::findSection(const QString &Section) const
{
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].kind == Kind::Section && FLines[i].name.compare(Section, Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    return -1;
}

std::optional<QString> Document::value(const QString &Section, const QString &Ident) const
{
    const QString section = trimBlanks(Section), ident = trimBlanks(Ident);
    const qsizetype s = findSection(section);
    if (s < 0 || ident.isEmpty())
        return std::nullopt;
    // The search stops at the next header, so a later section of the same name is never consulted,
    // nor are keys above the first header.
    for (size_t i = size_t(s) + 1; i < FLines.size() && FLines[i].kind != Kind::Section; ++i)
        if (FLines[i].kind == Kind::Key && FLines[i].name.compare(ident, Qt::CaseInsensitive) == 0)
            return FLines[i].value;
    return std::nullopt;
}

// Splices one line into a copy of the bytes. The switch to UTF-8 recurses only once, because the
// converted bytes pass the UTF-8 test and the new document is no longer Cp1251.
QByteArray Document::withValue(const QString &Section, const QString &Ident, const QString &Value) const
{
    const QString section = trimBlanks(oneLine(Section)), ident = trimBlanks(oneLine(Ident));
    // Rather than lose characters that Windows-1251 lacks, the file becomes UTF-8; every line
    // still reads as before.
    if (FEncoding == Encoding::Cp1251 && !cp1251Represents(Section + Ident + Value))
        return Document(decode(0, FDataEnd).toUtf8()).withValue(Section, Ident, Value);
    const QByteArray text = encode(ident + QLatin1Char('=') + valueText(oneLine(Value)));
    const QByteArray eol = encode(FEol);
    const QByteArray data = FBytes.left(FDataEnd);

    const qsizetype s = findSection(section);
    if (s < 0) {
        QByteArray out = data;
        // An unterminated last line must be closed first, or the header would be glued to it. An
        // empty file has no lines and needs no break.
        if (!FLines.empty() && FLines.back().next == FLines.back().end)
            out += eol;
        return out + encode(QLatin1Char('[') + section + QLatin1Char(']')) + eol + text + eol;
    }

    // Starting at the header puts the first key of an empty section directly below it. Otherwise
    // the anchor ends on the section's last key, so a new key lands before trailing blanks and
    // comments: adding y=2 to "[A] / x=1 / (blank) / [B]" puts it right after x=1.
    qsizetype anchor = s;
    for (size_t i = size_t(s) + 1; i < FLines.size() && FLines[i].kind != Kind::Section; ++i) {
        const Line &l = FLines[i];
        if (l.kind != Kind::Key)
            continue;
        // The terminator lies outside [begin, end) and survives, while indentation and the name's
        // spelling are replaced: "  Key = 1" set through "key" becomes "key=2".
        if (l.name.compare(ident, Qt::CaseInsensitive) == 0)
            return data.left(l.begin) + text + data.mid(l.end);
        anchor = qsizetype(i);
    }
    const Line &a = FLines[size_t(anchor)];
    if (a.next == a.end) // the file's last line has no line break yet
        return data.left(a.end) + eol + text + eol;
    return data.left(a.next) + text + eol + data.mid(a.next);
}

} // namespace qx_ini
