/*
 * Holds the program's settings in one shared CConfig object, backed by a QSettings store. Load
 * starts from the defaults and takes over stored values that have the right type and range;
 * SaveAll writes the whole set back. Store opens the store when it is first needed, after checking
 * its files, and MayWrite checks the target again. The custom buttons are not kept in memory:
 * their methods go straight to the store under numbered names. ImportOlderSettings takes values
 * once from an older calculator's INI file and ends in SaveAll.
 */
#include "settings/config.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cmath>
#include <limits>

#include "document/text_codec.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"

namespace sv {
namespace {

const QString kOrganisation = QStringLiteral("QOR Software GmbH");
const QString kApplication = QStringLiteral("QOR Sumvelle");
const QString kGroup = QStringLiteral("Settings");
// More buttons than anyone adds by hand; a broken count must not build millions.
constexpr std::uint32_t kMaxButtonCount = 256;
// Larger INI files are not the older calculator's; only their start is read.
constexpr qint64 kMaxIniBytes = 1 << 20;

QString Tr(int id) {
    return QString::fromStdU16String(strings::Get(id));
}

// The button at index 3 has its hint under CustomButtonHint3.
QString Indexed(const char* name, int i) {
    return QLatin1String(name) + QString::number(i);
}

// Strict unsigned decimal text: digits only, no sign, no blanks.
bool ParseUnsigned(const QString& text, std::uint64_t max, std::uint64_t& value) {
    // The largest 64-bit number has 20 digits, so longer text cannot fit.
    if (text.isEmpty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        const unsigned digit = c.unicode() - '0';
        // Tested before multiplying, so v can neither pass max nor wrap around. With a max of 255
        // and v at 25, digit 5 passes as 250 / 10 is 25, and digit 6 fails as 249 / 10 is 24. max
        // must be at least 9, or the subtraction itself would wrap.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// A stored integer of at most max, or false when the value is missing or of another
// type. The registry hands DWORDs back as int, so a negative int is its bit pattern.
bool ReadUnsigned(const QVariant& v, std::uint64_t max, std::uint64_t& value) {
    if (!v.isValid()) return false;
    switch (v.typeId()) {
        case QMetaType::Int:
            // An int of -1 is read as 4294967295 and then held against max.
            value = static_cast<std::uint32_t>(v.toInt());
            return value <= max;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            value = v.toULongLong();
            return value <= max;
        case QMetaType::LongLong:
            if (v.toLongLong() < 0) return false;
            value = static_cast<std::uint64_t>(v.toLongLong());
            return value <= max;
        // A store kept in an INI file hands numbers back as text, so this is the usual way in
        // there.
        case QMetaType::QString:
            return ParseUnsigned(v.toString(), max, value);
        default:
            return false;
    }
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
QString FromWindows1252(const QByteArray& bytes) {
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        // The table is indexed by the byte minus 0x80, so 0x80 takes its first entry and 0x9F its
        // last. Other bytes stand for the code point of the same number.
        out.append(u >= 0x80 && u < 0xA0 ? QChar(kHigh[u - 0x80]) : QChar(u));
    }
    return out;
}

// The byte order marks are tried first because they settle the encoding. Without a UTF-16 mark the
// bytes are tried as UTF-8, and Windows-1252 is the last resort since it accepts any byte.
QString DecodeIni(QByteArray bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                                  : QStringConverter::Utf16BE);
        return decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.mid(3);
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    // hasError is meaningful only after the decoding above. A single 0xE4 before a plain letter is
    // not valid UTF-8, so such a file is decoded again and gives "ä".
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

// The INI file as the platform's profile functions see it: sections and keys without
// regard to case, the first occurrence of a key wins, one pair of quotes stripped.
using IniSection = QHash<QString, QString>;

// Section and key names come out in lower case, so lookups must use lower case too. Keys ahead of
// the first header land in the section with the empty name, and a section that appears twice is
// merged.
QHash<QString, IniSection> ParseIni(const QString& text) {
    QHash<QString, IniSection> sections;
    QString section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // Without a closing bracket the rest of the line is the name, so "[Main" and "[ Main
            // ]" both give main.
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toString();
            section = section.toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines without an equals sign and lines with nothing before it.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toString().toLower();
        QStringView value = line.mid(eq + 1).trimmed();
        // The length test keeps a value that is a single quote character from being taken for a
        // pair.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        IniSection& s = sections[section];
        if (!s.contains(key)) s.insert(key, value.toString());
    }
    return sections;
}

// The leading integer of an INI value, as the profile functions read it.
bool IniInteger(const IniSection& section, const QString& key, long long& value) {
    // Reads "12abc" as 12 and "-3" as -3. Without a digit it returns false and leaves value as the
    // caller set it.
    auto it = section.find(key.toLower());
    if (it == section.end()) return false;
    const QString text = it->trimmed();
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long v = 0;
    int digits = 0;
    // Twelve digits are far below the limit of long long, so the sum cannot overflow; further
    // digits are ignored.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 12; ++i, ++digits) {
        v = v * 10 + (text[i].unicode() - '0');
    }
    if (digits == 0) return false;
    value = negative ? -v : v;
    return true;
}

// The files QSettings reads for the store: the application's and the organisation's
// (a fallback it reads too). Found without opening them, as a QSettings reads its
// files as it is made and a named pipe there would block it; empty where the store
// is no file (the registry).
QStringList StoreFiles() {
    // The store's folder is derived from the file name QSettings would use for a made-up program.
    // Cutting the known "/name/name.conf" from its end leaves the folder in which the real files
    // lie.
    const QString probe = QStringLiteral("sumvelle-settings-probe");
    const QString probeFile = QSettings(probe, probe).fileName();
    const QString tail = QStringLiteral("/%1/%1.conf").arg(probe);
    // Another form of name means the store is not laid out as files here, and the caller then
    // skips its checks.
    if (!probeFile.endsWith(tail)) return {};
    const QString folder = probeFile.chopped(tail.size());
    // Store relies on this order: the file that is written first, the fallback second.
    return {QStringLiteral("%1/%2/%3.conf").arg(folder, kOrganisation, kApplication),
            QStringLiteral("%1/%2.conf").arg(folder, kOrganisation)};
}

}  // namespace

CConfig::CConfig(const QLocale& locale) : locale_(locale) {
    SetDefaults();
}

CConfig::~CConfig() = default;

// Runs in the constructor and again at the start of each Load, so a value missing from the store
// falls back to these and not to what the object held before.
void CConfig::SetDefaults() {
    // U.S. measure: 0.75 in and 1 in; metric: 2 cm and 2.5 cm.
    const bool us = locale_.measurementSystem() == QLocale::ImperialUSSystem;
    // Margins are kept in inches, so 2 cm becomes about 0.787.
    PrintMarginLeft = PrintMarginRight = us ? 0.75 : 2.0 / 2.54;
    PrintMarginTop = PrintMarginBottom = us ? 1.0 : 2.5 / 2.54;
    // These texts come from the string table as it is now. A language overlay loaded later reaches
    // them only when SetDefaults runs again.
    Header = Tr(1007);
    Footer = Tr(1008);
    PrintHeader = true;
    PrintFooter = true;
    RoundLines = false;
    RoundResults = true;
    // An English interface language gives 356, any other 355. Load lets a stored value replace it
    // within 355 to 358.
    PaperBackgroundResId =
        PrimaryLanguageOf(QLocale(locale_.uiLanguages().value(0))) == 9 ? 356 : 355;
    Scratchpad = true;
    ShowTrayIcon = false;
    RunAtStartup = false;
    AlwaysOnTop = false;
    QORCalculatorSettingsImported = false;
    CheckForUpdatesQueryShown = false;
    CheckForUpdates = true;
    NextUpdateCheckTime = 0;
    // Qt offers no figure for the fractional digits of numbers, so the fallback applies.
    Decimals = 2;
    Feed = 10;
    FontSize = 120;
    FontName = QStringLiteral("Consolas");
    ApplicationLook = 215;
    TextColorText = 0;
    TextColorPositiveNumber = 0;
    TextColorNegativeNumber = 255;
    TextColorComment = 28672;
    TextColorVariable = 8388608;
    TextColorFunction = 0;
    TextColorSymbols = 0;
    // Means that no language was chosen; EffectiveLanguage then goes by the interface language.
    Language = 2048;
}

// Gives null when a file check fails, with the reason in storeProblem_. The failure is not
// remembered, so the next call checks again. The pointer belongs to store_ and ends when Load
// resets it.
QSettings* CConfig::Store() {
    if (!store_) {
        // Checked before QSettings is made: it reads its files as it is made.
        const QStringList files = StoreFiles();
        if (!files.isEmpty()) {
            if (!StoreFileIsSafe(files[0], &storeProblem_)) return nullptr;
            // Only read, never written: what matters is that reading it ends.
            struct stat st {};
            // A file that does not exist fails stat and is fine. Opening a pipe can wait for a
            // writer for good, and a device may have no end.
            if (::stat(QFile::encodeName(files[1]).constData(), &st) == 0 &&
                (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
                storeProblem_ = QDir::toNativeSeparators(files[1]) + QLatin1Char(' ') +
                                QString::fromStdString(NotRegularFileReason(st.st_mode));
                return nullptr;
            }
        }
        store_ = std::make_unique<QSettings>(kOrganisation, kApplication);
        // The group stays open for as long as the store lives, so all names used elsewhere are
        // relative to it.
        store_->beginGroup(kGroup);
    }
    return store_.get();
}

QVariant CConfig::Value(const QString& name) {
    QSettings* store = Store();
    // Without a store the value is invalid, which makes the Read methods return their fallback.
    return store ? store->value(name) : QVariant();
}

// Asks ResolveSaveTarget whether the name can be saved to. The resolved target is dropped; only
// the verdict and the reason are used.
bool CConfig::StoreFileIsSafe(const QString& fileName, QString* reason) {
    std::string target, why;
    if (ResolveSaveTarget(QFile::encodeName(fileName).toStdString(), target, &why)) return true;
    if (reason) *reason = QDir::toNativeSeparators(fileName) + QLatin1Char(' ') + QString::fromStdString(why);
    return false;
}

// Repeats the file check because the file may have changed since the store was opened. A refusal
// by that check leaves its reason in storeProblem_.
bool CConfig::MayWrite() {
    QSettings* store = Store();
    return store && store->isWritable() && StoreFileIsSafe(store->fileName(), &storeProblem_);
}

QString CConfig::ReadString(const QString& name, const QString& fallback) {
    const QVariant v = Value(name);
    // A value of another type, such as a list, counts as missing. Longer text is cut to
    // kMaxStringLength, not refused.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return fallback;
    return v.toString().left(CConfig::kMaxStringLength);
}

std::uint32_t CConfig::ReadDword(const QString& name, std::uint32_t fallback) {
    std::uint64_t value = 0;
    // Negative text, text with other characters and numbers above 32 bits all end in the fallback.
    if (!ReadUnsigned(Value(name), std::numeric_limits<std::uint32_t>::max(), value)) {
        return fallback;
    }
    return static_cast<std::uint32_t>(value);
}

bool CConfig::ReadFlag(const QString& name, bool fallback) {
    // Only a stored 1 is true. A stored 2 gives false even when the fallback is true; a missing or
    // unreadable value gives the fallback.
    return ReadDword(name, fallback ? 1 : 0) == 1;
}

// False leaves the defaults in place, with nothing taken from the store.
bool CConfig::Load() {
    SetDefaults();
    // Dropping the old store makes Store check and read the files anew. The old reason is cleared
    // next, so storeProblem_ speaks of this load.
    store_.reset();
    storeProblem_.clear();
    QSettings* store = Store();
    // A format error does not stop the load; what could be read is still used.
    if (!store || store->status() == QSettings::AccessError || !MayWrite()) return false;

    // Margins are stored in ten-thousandths of an inch: 7500 is read as 0.75. A missing or invalid
    // one leaves the default.
    auto margin = [&](const char* name, double& inches) {
        std::uint64_t v = 0;
        if (ReadUnsigned(store->value(QLatin1String(name)), 0xFFFFFFFFu, v) && IsValidMargin(v / 10000.0))
            inches = v / 10000.0;
    };
    margin("PrintMarginLeft", PrintMarginLeft);
    margin("PrintMarginRight", PrintMarginRight);
    margin("PrintMarginTop", PrintMarginTop);
    margin("PrintMarginBottom", PrintMarginBottom);
    Header = ReadString(QStringLiteral("Header"), Header);
    Footer = ReadString(QStringLiteral("Footer"), Footer);
    PrintHeader = ReadFlag(QStringLiteral("PrintHeader"), PrintHeader);
    PrintFooter = ReadFlag(QStringLiteral("PrintFooter"), PrintFooter);
    RoundLines = ReadFlag(QStringLiteral("RoundLines"), RoundLines);
    RoundResults = ReadFlag(QStringLiteral("RoundResults"), RoundResults);
    const std::uint32_t paper =
        ReadDword(QStringLiteral("PaperBackgroundResId"), PaperBackgroundResId);
    // Any other number leaves the default set by SetDefaults.
    if (paper >= 355 && paper <= 358) PaperBackgroundResId = paper;
    Scratchpad = ReadFlag(QStringLiteral("Scratchpad"), Scratchpad);
    ShowTrayIcon = ReadFlag(QStringLiteral("ShowTrayIcon"), ShowTrayIcon);
    RunAtStartup = ReadFlag(QStringLiteral("RunAtStartup"), RunAtStartup);
    AlwaysOnTop = ReadFlag(QStringLiteral("AlwaysOnTop"), AlwaysOnTop);
    QORCalculatorSettingsImported =
        ReadFlag(QStringLiteral("QORCalculatorSettingsImported"), QORCalculatorSettingsImported);
    CheckForUpdatesQueryShown =
        ReadFlag(QStringLiteral("CheckForUpdatesQueryShown"), CheckForUpdatesQueryShown);
    CheckForUpdates = ReadFlag(QStringLiteral("CheckForUpdates"), CheckForUpdates);
    // Read without ReadDword, which would refuse a time above 32 bits.
    std::uint64_t time = 0;
    if (ReadUnsigned(store->value(QStringLiteral("NextUpdateCheckTime")),
                     std::numeric_limits<std::uint64_t>::max(), time)) {
        NextUpdateCheckTime = time;
    }
    // A value out of range is a broken one, not a choice: the default stands.
    if (const std::uint32_t d = ReadDword(QStringLiteral("Decimals"), Decimals); d <= 8) Decimals = d;
    if (const std::uint32_t f = ReadDword(QStringLiteral("Feed"), Feed); f <= 19) Feed = f;
    // A font of no size or of hundreds of points is a broken value, not a choice.
    const std::uint32_t fontSize = ReadDword(QStringLiteral("FontSize"), FontSize);
    if (fontSize >= 10 && fontSize <= 1000) FontSize = fontSize;
    FontName = ReadString(QStringLiteral("FontName"), FontName);
    // A name of blanks alone would leave the program without a usable font name.
    if (FontName.trimmed().isEmpty()) FontName = QStringLiteral("Consolas");
    ApplicationLook = ReadDword(QStringLiteral("ApplicationLook"), ApplicationLook);
    // 218 lies inside the range but is not accepted, so 215, 216, 217 and 219 remain.
    if (ApplicationLook < 215 || ApplicationLook > 219 || ApplicationLook == 218)
        ApplicationLook = 215;
    TextColorText = ReadDword(QStringLiteral("TextColorText"), TextColorText);
    TextColorPositiveNumber =
        ReadDword(QStringLiteral("TextColorPositiveNumber"), TextColorPositiveNumber);
    TextColorNegativeNumber =
        ReadDword(QStringLiteral("TextColorNegativeNumber"), TextColorNegativeNumber);
    TextColorComment = ReadDword(QStringLiteral("TextColorComment"), TextColorComment);
    TextColorVariable = ReadDword(QStringLiteral("TextColorVariable"), TextColorVariable);
    TextColorFunction = ReadDword(QStringLiteral("TextColorFunction"), TextColorFunction);
    TextColorSymbols = ReadDword(QStringLiteral("TextColorSymbols"), TextColorSymbols);
    Language = ReadDword(QStringLiteral("Language"), Language);
    return true;
}

// False means that the store may not be written or that the sync failed to reach it. The members
// keep their values either way.
bool CConfig::SaveAll() {
    if (!MayWrite()) return false;
    QSettings* store = Store();
    // Margins go back cut to whole ten-thousandths; the small lift keeps a value that
    // was read as n from coming back as n - 1 through rounding of the division.
    auto margin = [](double inches) {
        // An invalid margin is stored as 0 instead of a number without meaning.
        if (!IsValidMargin(inches)) inches = 0;
        const double v = std::floor(inches * 10000.0 + 1e-6);
        // The clamp comes before the cast because converting a double outside the range of the
        // integer type is undefined. 2 cm is 7874.01 ten-thousandths and is stored as 7874.
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
    };
    auto dword = [&](const char* name, std::uint32_t v) {
        // The value goes in as an unsigned integer, one of the types ReadUnsigned accepts when it
        // is read back.
        store->setValue(QLatin1String(name), QVariant::fromValue(v));
    };
    auto flag = [&](const char* name, bool v) { dword(name, v ? 1u : 0u); };
    dword("PrintMarginLeft", margin(PrintMarginLeft));
    dword("PrintMarginRight", margin(PrintMarginRight));
    dword("PrintMarginTop", margin(PrintMarginTop));
    dword("PrintMarginBottom", margin(PrintMarginBottom));
    store->setValue(QStringLiteral("Header"), Header);
    store->setValue(QStringLiteral("Footer"), Footer);
    flag("PrintHeader", PrintHeader);
    flag("PrintFooter", PrintFooter);
    flag("RoundLines", RoundLines);
    flag("RoundResults", RoundResults);
    dword("PaperBackgroundResId", PaperBackgroundResId);
    flag("Scratchpad", Scratchpad);
    flag("ShowTrayIcon", ShowTrayIcon);
    flag("RunAtStartup", RunAtStartup);
    flag("AlwaysOnTop", AlwaysOnTop);
    flag("QORCalculatorSettingsImported", QORCalculatorSettingsImported);
    flag("CheckForUpdatesQueryShown", CheckForUpdatesQueryShown);
    flag("CheckForUpdates", CheckForUpdates);
    store->setValue(QStringLiteral("NextUpdateCheckTime"),
                    QVariant::fromValue<qulonglong>(NextUpdateCheckTime));
    dword("Decimals", Decimals);
    dword("Feed", Feed);
    dword("FontSize", FontSize);
    store->setValue(QStringLiteral("FontName"), FontName);
    dword("ApplicationLook", ApplicationLook);
    dword("TextColorText", TextColorText);
    dword("TextColorPositiveNumber", TextColorPositiveNumber);
    dword("TextColorNegativeNumber", TextColorNegativeNumber);
    dword("TextColorComment", TextColorComment);
    dword("TextColorVariable", TextColorVariable);
    dword("TextColorFunction", TextColorFunction);
    dword("TextColorSymbols", TextColorSymbols);
    dword("Language", Language);
    // Writes now instead of at some later time, so that the status below tells how the write went.
    store->sync();
    // A format error is about what was read; the file is written all the same.
    return store->status() != QSettings::AccessError;
}

// Shows the failure and returns the exit code, so a caller can report and leave in one step. A
// reason goes in place of the %s in its text, as a paragraph of its own.
int CConfig::ReportStoreFailure(const QString& reason) {
    QString text = StoreFailureText();
    if (!reason.isEmpty()) text += QStringLiteral("\n\n") + Tr(61702).replace(QLatin1String("%s"), reason);
    CMsgBox::ShowText(MB_OK | MB_ICONERROR, text);
    return kStoreFailureExitCode;
}

// A count of 0 and a missing count are the same here, so with createDefaults the two default
// buttons come back after the last one was removed.
int CConfig::ReadButtonCount(bool createDefaults) {
    const std::uint32_t count = ReadDword(QStringLiteral("CustomButtonCount"), 0);
    if (count > 0) return static_cast<int>(std::min(count, kMaxButtonCount));
    if (!createDefaults) return 0;
    WriteDefaultButton(0, 1023, 1024, 1025);
    WriteDefaultButton(1, 1026, 1027, 1028);
    WriteButtonCount(2);
    // Read back instead of returning 2: when the store could not be written, the count is still 0
    // and callers must not expect buttons.
    return static_cast<int>(
        std::min(ReadDword(QStringLiteral("CustomButtonCount"), 0), kMaxButtonCount));
}

// Also clears the values at index n, the first one past the end. Going from 3 to 2 clears index 2;
// higher indexes are not touched, so the count should go down by one at a time. Values written at
// index n before this call are lost.
void CConfig::WriteButtonCount(int n) {
    n = std::clamp(n, 0, static_cast<int>(kMaxButtonCount));
    if (!MayWrite()) return;
    QSettings* store = Store();
    store->setValue(QStringLiteral("CustomButtonCount"),
                    QVariant::fromValue(static_cast<std::uint32_t>(n)));
    for (const char* name :
         {"CustomButtonCaption", "CustomButtonHint", "CustomButtonText", "CustomButtonEnter"}) {
        store->remove(Indexed(name, n));
    }
    store->sync();
}

QString CConfig::ReadButtonCaption(int i) {
    return ReadString(Indexed("CustomButtonCaption", i), QStringLiteral("Button"));
}

QString CConfig::ReadButtonHint(int i) {
    return ReadString(Indexed("CustomButtonHint", i), QStringLiteral("Hint"));
}

QString CConfig::ReadButtonText(int i) {
    // The null fallback marks a missing value; the placeholder is then returned without separator
    // conversion.
    const QString stored = ReadString(Indexed("CustomButtonText", i), QString());
    return stored.isNull() ? QStringLiteral("Text") : ButtonTextFromStored(stored);
}

// The text as the store has it, with dot and comma not changed to the locale's separators.
QString CConfig::ReadButtonStoredText(int i) {
    return ReadString(Indexed("CustomButtonText", i), QStringLiteral("Text"));
}

// Closes the gap by moving the later buttons down. Removing index 1 of 4 copies 2 to 1 and 3 to 2,
// and WriteButtonCount(3) then clears index 3.
void CConfig::RemoveButton(int i) {
    const int count = ReadButtonCount(false);
    if (i < 0 || i >= count) return;
    // Cannot be null here: a count above 0 was just read from it.
    QSettings* store = Store();
    // Must run upwards, so that each button is copied before its place is overwritten.
    for (int j = i + 1; j < count; ++j) {
        for (const char* name :
             {"CustomButtonCaption", "CustomButtonHint", "CustomButtonText", "CustomButtonEnter"}) {
            const QVariant value = store->value(Indexed(name, j));
            // A value missing at j must be missing at j - 1 too, or the overwritten button's old
            // value would appear with the one that moved down.
            if (value.isValid())
                store->setValue(Indexed(name, j - 1), value);
            else
                store->remove(Indexed(name, j - 1));
        }
    }
    WriteButtonCount(count - 1);
}

bool CConfig::ReadButtonEnter(int i) {
    // A button without a stored flag counts as set.
    return ReadFlag(Indexed("CustomButtonEnter", i), true);
}

// Returns without a word when the store may not be written; callers that need to know must read
// back. Each value is synced on its own, so it does not wait for SaveAll.
void CConfig::WriteButtonValue(const QString& name, int i, const QVariant& value) {
    if (i < 0 || !MayWrite()) return;
    Store()->setValue(name + QString::number(i), value);
    Store()->sync();
}

void CConfig::WriteButtonCaption(int i, const QString& caption) {
    WriteButtonValue(QStringLiteral("CustomButtonCaption"), i, caption);
}

void CConfig::WriteButtonHint(int i, const QString& hint) {
    WriteButtonValue(QStringLiteral("CustomButtonHint"), i, hint);
}

void CConfig::WriteButtonText(int i, const QString& text) {
    WriteButtonValue(QStringLiteral("CustomButtonText"), i, ButtonTextToStored(text));
}

void CConfig::WriteButtonEnter(int i, bool enter) {
    // Stored as the number 1 or 0, since ReadUnsigned does not accept a bool.
    WriteButtonValue(QStringLiteral("CustomButtonEnter"), i, QVariant::fromValue(enter ? 1u : 0u));
}

void CConfig::WriteDefaultButton(int i, int captionId, int hintId, int textId) {
    // The string table holds the texts in their stored form already.
    WriteButtonCaption(i, Tr(captionId));
    WriteButtonHint(i, Tr(hintId));
    // WriteButtonText would convert a second time: with a decimal comma and dots between groups,
    // "1.5" would be stored as "1,5".
    WriteButtonValue(QStringLiteral("CustomButtonText"), i, Tr(textId));
    WriteButtonEnter(i, true);
}

QChar CConfig::DecimalSeparator() const {
    const QString s = locale_.decimalPoint();
    // The conversions below swap single characters, so a separator that is empty or longer than
    // one character gives way to the dot, as it does to the comma for thousands.
    return s.size() == 1 ? s[0] : QChar(u'.');
}

QChar CConfig::ThousandsSeparator() const {
    const QString s = locale_.groupSeparator();
    return s.size() == 1 ? s[0] : QChar(u',');
}

// Stored texts use dot and comma whatever the locale. The marks in between are needed because the
// two may trade places: "1.234,5" becomes "1,234.5", while direct replacement would turn both into
// the same character.
QString CConfig::ButtonTextToStored(const QString& shown) const {
    QString text = shown;
    text.replace(DecimalSeparator(), QStringLiteral("<QORDS>"));
    text.replace(ThousandsSeparator(), QStringLiteral("<QORTS>"));
    text.replace(QStringLiteral("<QORDS>"), QStringLiteral("."));
    text.replace(QStringLiteral("<QORTS>"), QStringLiteral(","));
    return text;
}

// The way back: with a decimal comma and dots between groups, "1,234.5" is shown as "1.234,5".
QString CConfig::ButtonTextFromStored(const QString& stored) const {
    QString text = stored;
    text.replace(QLatin1Char('.'), QStringLiteral("<QORDS>"));
    text.replace(QLatin1Char(','), QStringLiteral("<QORTS>"));
    text.replace(QStringLiteral("<QORDS>"), QString(DecimalSeparator()));
    text.replace(QStringLiteral("<QORTS>"), QString(ThousandsSeparator()));
    return text;
}

QString CConfig::OlderSettingsPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty result tells ImportOlderSettings that there is nowhere to look; otherwise the file
    // need not exist.
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/QOR/QORCalculator/Config.ini");
}

bool CConfig::ImportOlderSettings() {
    if (QORCalculatorSettingsImported) return true;
    // Set before the file is looked at, so a missing or unreadable file also counts as done.
    // SaveAll below makes it last beyond this run.
    QORCalculatorSettingsImported = true;

    const QString path = OlderSettingsPath();
    QFile file(path);
    // isFile comes before open, so a pipe or folder of that name is not opened.
    if (!path.isEmpty() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        const auto ini = ParseIni(DecodeIni(file.read(kMaxIniBytes)));
        const IniSection main = ini.value(QStringLiteral("main"));
        long long v = 0;
        // Too large a number is cut to the limit here, 12 to 8, whereas Load drops it. A negative
        // one leaves the present value.
        if (IniInteger(main, QStringLiteral("Decimals"), v) && v >= 0) {
            Decimals = static_cast<std::uint32_t>(std::min(v, 8LL));
        }
        if (IniInteger(main, QStringLiteral("Feed"), v) && v >= 0) {
            Feed = static_cast<std::uint32_t>(std::min(v, 19LL));
        }
        const IniSection buttons = ini.value(QStringLiteral("custombutton"));
        // The count must reach the highest index written: the second button
        // alone would otherwise be deleted again by the count of one.
        int imported = 0;
        for (int k = 1; k <= 2; ++k) {
            const QString enterKey = Indexed("custombuttonenter", k);
            // The enter key decides whether the file has this button; its other texts are ignored
            // without it. The file counts from 1, the store from 0.
            if (!buttons.contains(enterKey)) continue;
            imported = k;
            long long enter = 0;
            // The result is not needed: without a number enter stays 0, and the flag is stored as
            // off.
            IniInteger(buttons, enterKey, enter);
            WriteButtonEnter(k - 1, enter != 0);
            // Texts go in as the file has them, without separator conversion.
            for (const char* name :
                 {"CustomButtonCaption", "CustomButtonHint", "CustomButtonText"}) {
                // ParseIni keeps its keys in lower case, so the name has to be lowered to match.
                auto it = buttons.find(Indexed(name, k).toLower());
                if (it != buttons.end()) WriteButtonValue(QLatin1String(name), k - 1, *it);
            }
        }
        // The count is only raised, so buttons already there stay. If the file has just the second
        // button, the count becomes 2, and with nothing stored at index 0 that one shows the
        // placeholder texts.
        if (imported > 0 && ReadButtonCount(false) < imported) WriteButtonCount(imported);
    }
    // Saves the members taken over and the flag; the button values were written as they were
    // found.
    return SaveAll();
}

std::uint32_t CConfig::PrimaryLanguageOf(const QLocale& locale) {
    static const QHash<int, std::uint32_t> kIds = {
        {QLocale::Arabic, 1},     {QLocale::Bulgarian, 2},
        {QLocale::Catalan, 3},    {QLocale::Chinese, 4},
        {QLocale::Czech, 5},      {QLocale::Danish, 6},
        {QLocale::German, 7},     {QLocale::Greek, 8},
        {QLocale::English, 9},    {QLocale::Spanish, 10},
        {QLocale::Finnish, 11},   {QLocale::French, 12},
        {QLocale::Hebrew, 13},    {QLocale::Hungarian, 14},
        {QLocale::Icelandic, 15}, {QLocale::Italian, 16},
        {QLocale::Japanese, 17},  {QLocale::Korean, 18},
        {QLocale::Dutch, 19},     {QLocale::NorwegianBokmal, 20},
        {QLocale::Polish, 21},    {QLocale::Portuguese, 22},
        {QLocale::Romanian, 24},  {QLocale::Russian, 25},
        {QLocale::Croatian, 26},  {QLocale::Slovak, 27},
        {QLocale::Albanian, 28},  {QLocale::Swedish, 29},
        {QLocale::Thai, 30},      {QLocale::Turkish, 31},
        {QLocale::Urdu, 32},      {QLocale::Indonesian, 33},
        {QLocale::Ukrainian, 34}, {QLocale::Belarusian, 35},
        {QLocale::Slovenian, 36}, {QLocale::Estonian, 37},
        {QLocale::Latvian, 38},   {QLocale::Lithuanian, 39},
        {QLocale::Persian, 41},   {QLocale::Vietnamese, 42},
    };
    // Only the language counts, not the country, so German of any country gives 7. A language
    // outside the table gives 0.
    return kIds.value(locale.language(), 0);
}

std::uint32_t CConfig::EffectiveLanguage() const {
    // A chosen language is returned as stored, without a check that it is in the table.
    if (Language != 2048) return Language;
    return PrimaryLanguageOf(QLocale(locale_.uiLanguages().value(0)));
}

CConfig& Config() {
    // Made at the first call and shared by all callers. It holds the defaults until Load is
    // called.
    static CConfig config;
    return config;
}

}  // namespace sv
