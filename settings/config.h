#pragma once
// The process-wide settings, named after their stored value names. Filled by Load
// at start-up, changed in place by commands and dialogs, written by SaveAll on exit.
// The custom buttons are the exception: they are read and written in the store
// directly. Storage: QSettings "QOR Software GmbH" / "QOR Sumvelle", group
// "Settings". A stored value that does not read as its type counts as missing and
// the default stands; a flag is true only for a stored 1.

#include <QLocale>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

class QSettings;

namespace sv {

class CConfig {
public:
    // Texts are read up to this many characters.
    static constexpr int kMaxStringLength = 8192;
    // The locale gives the defaults that depend on it and the separators of the
    // custom button texts.
    explicit CConfig(const QLocale& locale = QLocale::system());
    ~CConfig();
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    // Print margins in inches (stored as ten-thousandths of an inch). A margin is
    // a number from 0 to a hundred inches, wider than any paper; anything else
    // ("nan", "inf", a sign slip) would print blank pages, so it is refused.
    static constexpr double kMaxMarginInches = 100;
    static bool IsValidMargin(double inches) {
        return inches >= 0 && inches <= kMaxMarginInches;  // false for NaN too
    }
    double PrintMarginLeft = 0;
    double PrintMarginRight = 0;
    double PrintMarginTop = 0;
    double PrintMarginBottom = 0;
    QString Header;  // page header template (text 1007)
    QString Footer;  // page footer template (text 1008)
    bool PrintHeader = true;
    bool PrintFooter = true;
    bool RoundLines = false;
    bool RoundResults = true;
    std::uint32_t PaperBackgroundResId = 356;  // 355..358
    bool Scratchpad = true;
    bool ShowTrayIcon = false;
    bool RunAtStartup = false;
    bool AlwaysOnTop = false;
    bool QORCalculatorSettingsImported = false;
    bool CheckForUpdatesQueryShown = false;
    bool CheckForUpdates = true;
    std::uint64_t NextUpdateCheckTime = 0;  // seconds since 1970-01-01 UTC
    std::uint32_t Decimals = 2;             // 0..8
    std::uint32_t Feed = 10;                // 0..19
    std::uint32_t FontSize = 120;           // tenths of a point
    QString FontName = QStringLiteral("Consolas");
    std::uint32_t ApplicationLook = 215;  // 215, 216, 217 or 219
    // Colours as 0x00BBGGRR.
    std::uint32_t TextColorText = 0;
    std::uint32_t TextColorPositiveNumber = 0;
    std::uint32_t TextColorNegativeNumber = 255;
    std::uint32_t TextColorComment = 28672;
    std::uint32_t TextColorVariable = 8388608;
    std::uint32_t TextColorFunction = 0;
    std::uint32_t TextColorSymbols = 0;
    std::uint32_t Language = 2048;  // 2048: the system's; 9 English, 7 German

    static constexpr int kStoreFailureExitCode = 1;
    static QString StoreFailureText() { return QStringLiteral("Could not open config reg key!"); }

    // Opens the store and reads every setting. False when the store cannot be opened
    // for reading and writing, or its file is no regular file: the fields then hold
    // their defaults and the caller shows StoreFailureText and ends with
    // kStoreFailureExitCode (ReportStoreFailure).
    bool Load();
    // Writes every setting; false when the store cannot be written.
    bool SaveAll();
    // Shows StoreFailureText as an error, with the reason below it when there is
    // one, and returns kStoreFailureExitCode.
    static int ReportStoreFailure(const QString& reason = {});
    // Why the store's file was refused; empty when it was not.
    QString StoreProblem() const { return storeProblem_; }
    // Whether Qt may write the settings file: where nothing is yet, or a regular file
    // (links followed). Anything else (a device, a named pipe, a link to nothing)
    // would be replaced; false with the reason.
    static bool StoreFileIsSafe(const QString& fileName, QString* reason = nullptr);

    // Resets every field to its default for the locale.
    void SetDefaults();
    const QLocale& Locale() const { return locale_; }

    // Custom buttons, index i from 0. ReadButtonCount with createDefaults writes the
    // two default buttons when the stored count is missing or 0 and returns 2.
    int ReadButtonCount(bool createDefaults = true);
    // Sets the count to n and deletes the four values of index n.
    void WriteButtonCount(int n);
    QString ReadButtonCaption(int i);  // "Button" when missing
    QString ReadButtonHint(int i);     // "Hint" when missing
    QString ReadButtonText(int i);     // "Text" when missing; shown with the locale's separators
    bool ReadButtonEnter(int i);       // true when missing
    QString ReadButtonStoredText(int i);  // as stored ("." and ","); "Text" when missing
    // Removes button i: the values of every later index move one down and the
    // count drops by one (which deletes the values of the old last index).
    void RemoveButton(int i);
    void WriteButtonCaption(int i, const QString& caption);
    void WriteButtonHint(int i, const QString& hint);
    void WriteButtonText(int i, const QString& text);  // stored with "." and ","
    void WriteButtonEnter(int i, bool enter);

    // The custom button text conversion between the shown form (locale separators)
    // and the stored form ("." decimal, "," thousands).
    QString ButtonTextToStored(const QString& shown) const;
    QString ButtonTextFromStored(const QString& stored) const;

    // Takes Decimals, Feed and up to two custom buttons from the older calculator's
    // INI file, once: nothing is read when QORCalculatorSettingsImported is already
    // set. Ends with SaveAll (also when there was no file); returns its result.
    bool ImportOlderSettings();
    // "<local app data>/QOR/QORCalculator/Config.ini"; empty when there is no folder.
    static QString OlderSettingsPath();

    // The primary language the interface uses: Language, or for 2048 the system's.
    // Windows primary language ids: 9 English, 7 German, 0 for an unknown language.
    std::uint32_t EffectiveLanguage() const;
    static std::uint32_t PrimaryLanguageOf(const QLocale& locale);

    // The locale's decimal and thousands separator, "." and "," when not one character.
    QChar DecimalSeparator() const;
    QChar ThousandsSeparator() const;

private:
    // The store, made on first use; nullptr when its files are not safe to use
    // (storeProblem_ says why).
    QSettings* Store();
    QVariant Value(const QString& name);
    // StoreFileIsSafe for this store; every write asks it first.
    bool MayWrite();
    QString ReadString(const QString& name, const QString& fallback);
    std::uint32_t ReadDword(const QString& name, std::uint32_t fallback);
    bool ReadFlag(const QString& name, bool fallback);
    void WriteButtonValue(const QString& name, int i, const QVariant& value);
    void WriteDefaultButton(int i, int captionId, int hintId, int textId);

    QLocale locale_;
    std::unique_ptr<QSettings> store_;
    QString storeProblem_;
};

// The process-wide settings object, created with the system locale on first use.
CConfig& Config();

}  // namespace sv
