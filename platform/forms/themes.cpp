/*
 * Finds a named style among the files under StyleFolder, parses it completely and only then
 * applies it; apart from that, it sets the application font and builds the program icon.
 * TrySetStyle looks up the file, ParseStyle turns its bytes into a TStyleData or into nothing, and
 * the base style, palette and style sheet are then installed in that order. The name a style gives
 * itself is kept in one static string, which ActiveStyleName reads back. Styles and font are
 * application-wide state, so the QApplication must exist first.
 */
#include "platform/forms/themes.h"

#include "platform/forms/dialogs.h"

#include "platform/rtl/sysutils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <optional>

namespace {

const QString StyleFolder = QStringLiteral(":/VCLSTYLE");

// Single store of the active style's name, written by TrySetStyle and read by ActiveStyleName. It
// is a function-local static, so it is built on first use, and it stays empty until a style has
// been applied.
QString &ActiveName()
{
    static QString Name;
    return Name;
}

// A style resource is text: the line "QXSTYLE 1", then sections. [Style] names the style and
// the Qt style it is drawn on; [Palette] gives colours for every group, [Palette:Active|Inactive|
// Disabled] for one; everything after [StyleSheet] is a Qt style sheet. Blank lines and lines
// starting with "#" are skipped outside the style sheet.
struct TStyleData {
    QString Name;
    QString Base;
    QPalette Palette;
    QString StyleSheet;
};

// Matches exactly, letter case included. An unknown name gives nullopt, which makes ParseStyle
// refuse the whole resource.
std::optional<QPalette::ColorRole> RoleByName(const QString &Name)
{
    static const QList<QPair<const char *, QPalette::ColorRole>> Roles = {
        {"Window", QPalette::Window},
        {"WindowText", QPalette::WindowText},
        {"Base", QPalette::Base},
        {"AlternateBase", QPalette::AlternateBase},
        {"ToolTipBase", QPalette::ToolTipBase},
        {"ToolTipText", QPalette::ToolTipText},
        {"PlaceholderText", QPalette::PlaceholderText},
        {"Text", QPalette::Text},
        {"Button", QPalette::Button},
        {"ButtonText", QPalette::ButtonText},
        {"BrightText", QPalette::BrightText},
        {"Light", QPalette::Light},
        {"Midlight", QPalette::Midlight},
        {"Mid", QPalette::Mid},
        {"Dark", QPalette::Dark},
        {"Shadow", QPalette::Shadow},
        {"Highlight", QPalette::Highlight},
        {"HighlightedText", QPalette::HighlightedText},
        {"Link", QPalette::Link},
        {"LinkVisited", QPalette::LinkVisited},
    };
    for (const auto &R : Roles)
        if (Name == QLatin1String(R.first))
            return R.second;
    return std::nullopt;
}

// Gives up with nullopt at the first thing it does not know: invalid UTF-8, a wrong first line, an
// unknown section or key, an invalid colour. A repeated key overrides the earlier one. The style
// sheet text is taken over as it stands.
std::optional<TStyleData> ParseStyle(const QByteArray &Raw)
{
    QStringDecoder Utf8(QStringDecoder::Utf8);
    const QString Text = Utf8.decode(Raw);
    if (Utf8.hasError())
        return std::nullopt;
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    if (Lines.isEmpty() || Lines.first().trimmed() != QLatin1String("QXSTYLE 1"))
        return std::nullopt;

    TStyleData D;
    // Colours are collected first and applied after the loop, because the palette they are laid
    // over depends on Base, which may come later in the file.
    QList<QPair<QPalette::ColorRole, QColor>> AllGroups;
    QList<std::tuple<QPalette::ColorGroup, QPalette::ColorRole, QColor>> OneGroup;
    enum { None, Style, Palette, GroupPalette } Section = None;
    QPalette::ColorGroup Group = QPalette::Active;

    for (qsizetype I = 1; I < Lines.size(); ++I) {
        const QString Line = Lines.at(I).trimmed();
        if (Line.isEmpty() || Line.startsWith(QLatin1Char('#')))
            continue;
        if (Line == QLatin1String("[StyleSheet]")) {
            // Takes the untrimmed lines up to the end of the file: a later "[Palette]" or "#" line
            // belongs to the style sheet and is not parsed.
            D.StyleSheet = Lines.mid(I + 1).join(QLatin1Char('\n'));
            break;
        }
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            const QString S = Line.mid(1, Line.size() - 2);
            if (S == QLatin1String("Style"))
                Section = Style;
            else if (S == QLatin1String("Palette"))
                Section = Palette;
            else if (S == QLatin1String("Palette:Active"))
                Section = GroupPalette, Group = QPalette::Active;
            else if (S == QLatin1String("Palette:Inactive"))
                Section = GroupPalette, Group = QPalette::Inactive;
            else if (S == QLatin1String("Palette:Disabled"))
                Section = GroupPalette, Group = QPalette::Disabled;
            else
                return std::nullopt;
            continue;
        }
        // The first "=" splits the line: "Window = #202020" has it at index 7, giving the key
        // "Window" and the value "#202020". Index 0 means an empty key and -1 no "=" at all; both
        // are refused, as is an entry before the first section.
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        if (Eq <= 0 || Section == None)
            return std::nullopt;
        const QString Key = Line.left(Eq).trimmed();
        const QString Value = Line.mid(Eq + 1).trimmed();
        if (Section == Style) {
            if (Key == QLatin1String("Name"))
                D.Name = Value;
            else if (Key == QLatin1String("Base"))
                D.Base = Value;
            else
                return std::nullopt;
            continue;
        }
        const auto Role = RoleByName(Key);
        const QColor Colour = QColor::fromString(Value);
        if (!Role || !Colour.isValid())
            return std::nullopt;
        if (Section == Palette)
            AllGroups.append({*Role, Colour});
        else
            OneGroup.append({Group, *Role, Colour});
    }
    // The base style must be one Qt offers, since the result of create() is used below without a
    // null test.
    if (D.Name.isEmpty() || D.Base.isEmpty() || !QStyleFactory::keys().contains(D.Base, Qt::CaseInsensitive))
        return std::nullopt;

    // This instance only supplies the standard palette and is destroyed on return; TrySetStyle
    // creates the one that gets installed.
    std::unique_ptr<QStyle> BaseStyle(QStyleFactory::create(D.Base));
    D.Palette = BaseStyle->standardPalette();
    // Colours for every group go in first, so a [Palette:Disabled] entry wins over the same role
    // in [Palette] even when it stands earlier in the file.
    for (const auto &[Role, Colour] : AllGroups)
        D.Palette.setColor(Role, Colour);
    for (const auto &[G, Role, Colour] : OneGroup)
        D.Palette.setColor(G, Role, Colour);
    return D;
}

void ShowStyleNotFound(const QString &Name)
{
    QMessageBox Box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Style '%1' not found").arg(Name), QMessageBox::NoButton,
                    QApplication::activeWindow());
    Box.setDefaultButton(Box.addButton(QStringLiteral("Close"), QMessageBox::RejectRole));
    AllowCopyText(&Box);
    Box.exec();
}

} // namespace

// A name that matches no file returns false, but a file that is found and cannot be opened or
// parsed throws, whatever ShowErrorDialog says.
bool TStyleManager::TrySetStyle(const QString &Name, bool ShowErrorDialog)
{
    QString Resource;
    for (const QString &Entry : QDir(StyleFolder).entryList(QDir::Files)) {
        if (Entry.compare(Name, Qt::CaseInsensitive) == 0) {
            Resource = Entry;
            break;
        }
    }
    if (Resource.isEmpty()) {
        if (ShowErrorDialog)
            ShowStyleNotFound(Name);
        return false;
    }

    QFile F(StyleFolder + QLatin1Char('/') + Resource);
    std::optional<TStyleData> D;
    if (F.open(QIODevice::ReadOnly))
        D = ParseStyle(F.readAll());
    if (!D)
        throw ECustomStyleException(QStringLiteral("Unable to load style '%1'").arg(Resource));

    // The whole resource is checked before anything changes, so a broken one leaves the look as it was.
    QApplication::setStyle(QStyleFactory::create(D->Base));
    // Must come after setStyle, which can put the application palette back to the new style's own
    // colours.
    QApplication::setPalette(D->Palette);
    qApp->setStyleSheet(D->StyleSheet);
    // This is the name from inside the resource, which may differ from the file name that was
    // matched.
    ActiveName() = D->Name;
    return true;
}

QString TStyleManager::ActiveStyleName()
{
    return ActiveName();
}

// An installed Tahoma is used as it is; otherwise the folders are tried in order, without their
// subfolders, until one yields the family.
void RegisterLayoutFonts()
{
    static const char *const Folders[] = {
        "/usr/share/wine/fonts",
        "/usr/share/fonts/truetype/wine",
        "/usr/share/fonts/wine",
        "/usr/share/fonts/truetype/msttcorefonts",
        "/usr/share/fonts/truetype/tahoma",
        "/usr/local/share/fonts",
    };
    // Both spellings are listed because file names on Linux are normally case-sensitive.
    static const char *const Files[] = {"tahoma.ttf", "tahomabd.ttf", "Tahoma.ttf", "Tahomabd.ttf"};
    QStringList Dirs;
    for (const char *Dir : Folders)
        Dirs << QString::fromLatin1(Dir);
    Dirs << QDir::homePath() + QStringLiteral("/.local/share/fonts") << QDir::homePath() + QStringLiteral("/.fonts");

    bool Found = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    for (const QString &Dir : Dirs) {
        if (Found)
            break;
        // This loop runs on after a hit, so that the bold face in the same folder is loaded along
        // with the regular one.
        for (const char *File : Files) {
            const QString Path = Dir + QLatin1Char('/') + QLatin1String(File);
            if (!QFileInfo(Path).isFile())
                continue;
            const int Id = QFontDatabase::addApplicationFont(Path);
            // addApplicationFont returns -1 on failure. A file that loads but carries another
            // family does not end the search.
            if (Id >= 0 && QFontDatabase::applicationFontFamilies(Id).contains(QStringLiteral("Tahoma")))
                Found = true;
        }
    }

    QFont Font = Found ? QFont(QStringLiteral("Tahoma")) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPointSize(8);
    QApplication::setFont(Font);
}

QIcon ApplicationIcon()
{
    QIcon Icon;
    // Each size has its own file, 32 giving ":/icons/qxclient-32.png"; sizes that are absent are
    // skipped.
    for (const int N : {16, 32, 48, 64, 128, 256}) {
        const QString Path = QStringLiteral(":/icons/qxclient-%1.png").arg(N);
        if (QFile::exists(Path))
            Icon.addFile(Path, QSize(N, N));
    }
    return Icon;
}
