/*
 * Checks how CConfig reads, writes, repairs and imports settings, by comparing its fields with
 * what lies in the store. Tests put raw values in through Store, let a CConfig load them, and look
 * at the result either in the fields or, past CConfig, through Raw. The table kSettings drives the
 * round-trip and wrong-type tests, with Expected modelling how a stored value should show in its
 * field. Further tests put a broken file, a pipe, a link or a device where the settings file
 * belongs, or write an older ini file for import. All of them rely on the store being cleared
 * before each row.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/msgbox.h"
#include "settings/config.h"
#include "support/fixture.h"

using namespace sv;

namespace {

// Flag and Margin are stored as unsigned numbers like Dword, but read differently: a flag is on
// only for 1, and a margin is held in ten-thousandths.
enum class Kind { Dword, Flag, Qword, String, Margin };

// One setting: its stored name, how it is stored, a non-default value to round-trip
// and the field it lands in (as text, so one table covers every type).
struct Setting {
    const char* name;
    Kind kind;
    // It has to differ from the default, or a Load that ignored the store would still pass the
    // round trip.
    QVariant other;
    std::function<QString(const CConfig&)> get;
};

// Goes through QVariant so that each field type ends up as comparable text: a bool gives "true" or
// "false", a double of 1.2345 gives "1.2345".
#define FIELD(f) [](const CConfig& c) { return QVariant::fromValue(c.f).toString(); }

// The round-trip and wrong-type tests make their rows from this table, so a new setting is covered
// by them once it has an entry here.
const Setting kSettings[] = {
    {"PrintMarginLeft", Kind::Margin, 12345u, FIELD(PrintMarginLeft)},
    {"PrintMarginRight", Kind::Margin, 1u, FIELD(PrintMarginRight)},
    {"PrintMarginTop", Kind::Margin, 9842u, FIELD(PrintMarginTop)},
    {"PrintMarginBottom", Kind::Margin, 20000u, FIELD(PrintMarginBottom)},
    {"Header", Kind::String, "&lMy header, with a comma", FIELD(Header)},
    {"Footer", Kind::String, "", FIELD(Footer)},
    {"PrintHeader", Kind::Flag, 0u, FIELD(PrintHeader)},
    {"PrintFooter", Kind::Flag, 0u, FIELD(PrintFooter)},
    {"RoundLines", Kind::Flag, 1u, FIELD(RoundLines)},
    {"RoundResults", Kind::Flag, 0u, FIELD(RoundResults)},
    {"PaperBackgroundResId", Kind::Dword, 357u, FIELD(PaperBackgroundResId)},
    {"Scratchpad", Kind::Flag, 0u, FIELD(Scratchpad)},
    {"ShowTrayIcon", Kind::Flag, 1u, FIELD(ShowTrayIcon)},
    {"RunAtStartup", Kind::Flag, 1u, FIELD(RunAtStartup)},
    {"AlwaysOnTop", Kind::Flag, 1u, FIELD(AlwaysOnTop)},
    {"QORCalculatorSettingsImported", Kind::Flag, 1u, FIELD(QORCalculatorSettingsImported)},
    {"CheckForUpdatesQueryShown", Kind::Flag, 1u, FIELD(CheckForUpdatesQueryShown)},
    {"CheckForUpdates", Kind::Flag, 0u, FIELD(CheckForUpdates)},
    {"NextUpdateCheckTime", Kind::Qword, qulonglong(1) << 40, FIELD(NextUpdateCheckTime)},
    {"Decimals", Kind::Dword, 0u, FIELD(Decimals)},
    {"Feed", Kind::Dword, 19u, FIELD(Feed)},
    {"FontSize", Kind::Dword, 240u, FIELD(FontSize)},
    {"FontName", Kind::String, "DejaVu Sans Mono", FIELD(FontName)},
    {"ApplicationLook", Kind::Dword, 219u, FIELD(ApplicationLook)},
    {"TextColorText", Kind::Dword, 0x123456u, FIELD(TextColorText)},
    {"TextColorPositiveNumber", Kind::Dword, 1u, FIELD(TextColorPositiveNumber)},
    {"TextColorNegativeNumber", Kind::Dword, 0u, FIELD(TextColorNegativeNumber)},
    {"TextColorComment", Kind::Dword, 0xFFFFFFu, FIELD(TextColorComment)},
    {"TextColorVariable", Kind::Dword, 0u, FIELD(TextColorVariable)},
    {"TextColorFunction", Kind::Dword, 255u, FIELD(TextColorFunction)},
    {"TextColorSymbols", Kind::Dword, 65280u, FIELD(TextColorSymbols)},
    {"Language", Kind::Dword, 7u, FIELD(Language)},
};

// An unknown name ends the whole run through qFatal, so a misspelt name in a data row cannot pass
// unnoticed. As qFatal does not return, no value is needed after it.
const Setting& Find(const QString& name) {
    for (const Setting& s : kSettings) {
        if (name == QLatin1String(s.name)) return s;
    }
    qFatal("no setting %s", qPrintable(name));
}

// What the field shows after the stored value `stored` was read.
QString Expected(const Setting& s, const QVariant& stored) {
    switch (s.kind) {
        case Kind::Flag:
            // Only 1 counts as on; 0 and 2 both show "false".
            return stored.toUInt() == 1 ? "true" : "false";
        case Kind::Margin:
            // The divisor is a floating-point number on purpose: 12345 becomes 1.2345, where
            // whole-number division would leave 1.
            return QVariant(stored.toUInt() / 10000.0).toString();
        default:
            return stored.toString();
    }
}

// Opens the same store as CConfig but without its checks and conversions. It is handed out by
// pointer because a QSettings object cannot be copied.
std::unique_ptr<QSettings> Raw() {
    auto raw = std::make_unique<QSettings>(QStringLiteral("QOR Software GmbH"),
                                           QStringLiteral("QOR Sumvelle"));
    // Names are looked up inside this group, which is the [Settings] section in the file.
    raw->beginGroup(QStringLiteral("Settings"));
    return raw;
}

// Puts in values that SaveAll would not write itself, such as a flag of 2 or a list. The QSettings
// object lasts only for this statement.
void Store(const char* name, const QVariant& value) {
    Raw()->setValue(QLatin1String(name), value);
}

// Fixed locales keep the results independent of the machine. The two differ in margins and paper
// as well as in number separators: German writes 1.234,5 for 1,234.5.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
    test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    // QTest calls this before each data row, so no row sees what an earlier one stored.
    void init() { fixture.ClearSettings(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    // Margins and paper follow separate rules, which the British row shows: it shares its margins
    // with Germany and its paper with the United States. Two centimetres are 2.0 / 2.54, about
    // 0.7874 inches.
    void defaultsFollowTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("topBottom");
        QTest::addColumn<uint>("paper");
        QTest::newRow("en_US") << kUs << 0.75 << 1.0 << 356u;
        QTest::newRow("de_DE") << kGerman << 2.0 / 2.54 << 2.5 / 2.54 << 355u;
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << 2.0 / 2.54
                               << 2.5 / 2.54 << 356u;
    }
    void defaultsFollowTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(double, side);
        QFETCH(double, topBottom);
        QFETCH(uint, paper);
        // Their defaults show only when nothing is stored under these names, so any value present
        // is taken out before Load.
        for (const char* name : {"CheckForUpdates", "CheckForUpdatesQueryShown"})
            Raw()->remove(name);
        CConfig c(locale);
        // An empty store is no failure: Load still returns true and the fields keep their
        // defaults.
        QVERIFY(c.Load());
        // QCOMPARE allows doubles a tiny relative difference, so the margins need not match to the
        // last bit.
        QCOMPARE(c.PrintMarginLeft, side);
        QCOMPARE(c.PrintMarginRight, side);
        QCOMPARE(c.PrintMarginTop, topBottom);
        QCOMPARE(c.PrintMarginBottom, topBottom);
        QCOMPARE(c.PaperBackgroundResId, paper);
        QCOMPARE(c.Decimals, 2u);
        QCOMPARE(c.Header, QString("&cPrinted by &u (Computer: &h) on &d &t&rPage &p/&n"));
        QCOMPARE(c.Footer, QString("&g"));
        const QString expected[][2] = {{"PrintHeader", "true"},
                                       {"PrintFooter", "true"},
                                       {"RoundLines", "false"},
                                       {"RoundResults", "true"},
                                       {"Scratchpad", "true"},
                                       {"ShowTrayIcon", "false"},
                                       {"RunAtStartup", "false"},
                                       {"AlwaysOnTop", "false"},
                                       {"QORCalculatorSettingsImported", "false"},
                                       {"CheckForUpdatesQueryShown", "false"},
                                       {"CheckForUpdates", "true"},
                                       {"NextUpdateCheckTime", "0"},
                                       {"Feed", "10"},
                                       {"FontSize", "120"},
                                       {"FontName", "Consolas"},
                                       {"ApplicationLook", "215"},
                                       {"TextColorText", "0"},
                                       {"TextColorPositiveNumber", "0"},
                                       {"TextColorNegativeNumber", "255"},
                                       {"TextColorComment", "28672"},
                                       {"TextColorVariable", "8388608"},
                                       {"TextColorFunction", "0"},
                                       {"TextColorSymbols", "0"},
                                       {"Language", "2048"}};
        // Every field is compared as text through its table entry, so numbers and flags fit into
        // one list.
        for (const auto& e : expected) QCOMPARE(Find(e[0]).get(c), e[1]);
    }

    // Every setting written by SaveAll comes back from a fresh Load, stored as its type.
    void everySettingRoundTrips_data() {
        QTest::addColumn<QString>("name");
        for (const Setting& s : kSettings) QTest::newRow(s.name) << QString(s.name);
    }
    // Goes from the store to fields, from fields to an emptied store, and from there into a second
    // object, so reading and writing are each checked by themselves.
    void everySettingRoundTrips() {
        QFETCH(QString, name);
        const Setting& s = Find(name);
        Store(s.name, s.other);
        CConfig first(kGerman);
        QVERIFY(first.Load());
        QCOMPARE(s.get(first), Expected(s, s.other));
        // Without this the value put in above would still be there, and a SaveAll that wrote
        // nothing would pass.
        fixture.ClearSettings();
        QVERIFY(first.SaveAll());
        // Compared in stored form, so a flag must be written as 0 or 1 and a margin of 1.2345 as
        // 12345.
        QCOMPARE(Raw()->value(name).toString(), s.other.toString());
        CConfig second(kGerman);
        QVERIFY(second.Load());
        QCOMPARE(s.get(second), s.get(first));
    }

    // A value of another type, or a number out of its type's range, counts as missing.
    void mistypedValueReadsAsMissing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        // Each setting gets its own rows for the values its kind must refuse, with the setting's
        // name in front so that a failure names it.
        for (const Setting& s : kSettings) {
            const QByteArray id(s.name);
            // Any text is a valid string, so only a list or raw bytes can be of the wrong type
            // here.
            if (s.kind == Kind::String) {
                QTest::newRow(id + " list") << QString(s.name) << QVariant(QStringList{"a", "b"});
                QTest::newRow(id + " bytes") << QString(s.name) << QVariant(QByteArray("\x01x"));
                continue;
            }
            QTest::newRow(id + " text") << QString(s.name) << QVariant("abc");
            // Minus one as text is refused, whereas rangeRules expects the integer -1 to be taken
            // by its bits.
            QTest::newRow(id + " negative") << QString(s.name) << QVariant("-1");
            QTest::newRow(id + " fraction") << QString(s.name) << QVariant("1.5");
            // A bool is refused even for flags, which are stored as the numbers 0 and 1.
            QTest::newRow(id + " bool") << QString(s.name) << QVariant(true);
            // 4294967296 is one more than 32 bits hold. A Qword can take it, so it gets no such
            // row.
            if (s.kind != Kind::Qword) {
                QTest::newRow(id + " 2^32") << QString(s.name) << QVariant("4294967296");
            }
        }
    }
    void mistypedValueReadsAsMissing() {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        const Setting& s = Find(name);
        // Load is not called on this one, so it shows what the constructor set, and that is what a
        // missing value must leave in place.
        CConfig defaults(kGerman);
        Store(s.name, stored);
        CConfig c(kGerman);
        QVERIFY(c.Load());
        QCOMPARE(s.get(c), s.get(defaults));
    }

    // These values have the right type but may be outside what the setting accepts. Most of those
    // fall back to the default rather than to the nearest limit, so feed 20 gives 10, not 19.
    void rangeRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        // PrintHeader is on by default, so "false" proves that 2 was read as off and not passed
        // over as missing.
        QTest::newRow("flag 2 is false") << "PrintHeader" << QVariant(2u) << "false";
        QTest::newRow("flag 1 is true") << "RoundLines" << QVariant(1u) << "true";
        QTest::newRow("default-on flag 0") << "Scratchpad" << QVariant(0u) << "false";
        // 218 is refused although it lies between accepted values: 215, 216, 217 and, in the table
        // above, 219 are kept.
        QTest::newRow("look 218") << "ApplicationLook" << QVariant(218u) << "215";
        QTest::newRow("look 214") << "ApplicationLook" << QVariant(214u) << "215";
        QTest::newRow("look 220") << "ApplicationLook" << QVariant(220u) << "215";
        QTest::newRow("look 216") << "ApplicationLook" << QVariant(216u) << "216";
        QTest::newRow("look 217") << "ApplicationLook" << QVariant(217u) << "217";
        // Eight is the largest count accepted; nine gives the default of 2.
        QTest::newRow("decimals 9") << "Decimals" << QVariant(9u) << "2";
        QTest::newRow("decimals 8") << "Decimals" << QVariant(8u) << "8";
        QTest::newRow("feed 20") << "Feed" << QVariant(20u) << "10";
        QTest::newRow("feed 0") << "Feed" << QVariant(0u) << "0";
        QTest::newRow("paper 354") << "PaperBackgroundResId" << QVariant(354u) << "355";
        QTest::newRow("paper 358") << "PaperBackgroundResId" << QVariant(358u) << "358";
        QTest::newRow("font size 0") << "FontSize" << QVariant(0u) << "120";
        // The number fits into 32 bits, so it is turned down for its size and not for its type.
        QTest::newRow("font size huge") << "FontSize" << QVariant(4000000000u) << "120";
        // An empty font name counts as unset, unlike an empty footer, which the round-trip table
        // expects to be kept.
        QTest::newRow("empty font name") << "FontName" << QVariant("") << "Consolas";
        QTest::newRow("dword max") << "TextColorText" << QVariant("4294967295") << "4294967295";
        // A 32-bit -1 has the same bits as 4294967295, and that is how the field must show it.
        QTest::newRow("registry int bits") << "TextColorText" << QVariant(-1) << "4294967295";
        QTest::newRow("qword max")
            << "NextUpdateCheckTime" << QVariant("18446744073709551615") << "18446744073709551615";
        // The default is 2.0 / 2.54, or 0.787401..., so a plain 0.7874 shows that the stored
        // figure was used.
        QTest::newRow("margin 7874") << "PrintMarginLeft" << QVariant(7874u) << "0.7874";
        // Read as ten-thousandths this would be over 429,000 inches, so the metric default of 2.5
        // / 2.54 is expected instead.
        QTest::newRow("margin beyond any paper") << "PrintMarginTop" << QVariant(4294967295u) << "0.984251968503937";
    }
    void rangeRules() {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        Store(qPrintable(name), stored);
        CConfig c(kGerman);
        QVERIFY(c.Load());
        QCOMPARE(Find(name).get(c), expected);
    }

    void marginsAreWrittenCutToTenThousandthsWithoutDrift_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<uint>("side");
        QTest::addColumn<uint>("topBottom");
        // Written figures are cut, not rounded: 2.5 / 2.54 is 0.98425..., or 9842.5
        // ten-thousandths, and is stored as 9842. The American margins come out even.
        QTest::newRow("metric") << kGerman << 7874u << 9842u;
        QTest::newRow("U.S.") << kUs << 7500u << 10000u;
    }
    void marginsAreWrittenCutToTenThousandthsWithoutDrift() {
        QFETCH(QLocale, locale);
        QFETCH(uint, side);
        QFETCH(uint, topBottom);
        CConfig c(locale);
        QVERIFY(c.Load());
        QVERIFY(c.SaveAll());
        QCOMPARE(Raw()->value("PrintMarginLeft").toUInt(), side);
        QCOMPARE(Raw()->value("PrintMarginBottom").toUInt(), topBottom);
        // A figure read as n must go back as n, not n - 1 through the division.
        for (uint v : {0u, 1u, 3u, 7u, 29u, 7873u, 7874u, 9842u, 9999u, 12345u, 29999u}) {
            c.PrintMarginTop = v / 10000.0;
            QVERIFY(c.SaveAll());
            QCOMPARE(Raw()->value("PrintMarginTop").toUInt(), v);
        }
    }

    void unwritableStoreFailsWithTheMessageAndCode1() {
        // A regular file stands where a folder would be needed, so nothing can be created below
        // it. This holds for the superuser too, whom plain file permissions would not stop.
        const QString blocker = test::TempRoot() + "/not-a-folder";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A changed path applies only to QSettings objects made later, so it is set before the
        // CConfig is built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker + "/settings");
        CConfig c(kUs);
        const bool loaded = c.Load();
        const bool saved = c.SaveAll();
        // The path is put back before any check, because a failed QVERIFY returns at once and
        // would leave the following tests with the blocked folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, test::SettingsFolder());
        QVERIFY(!loaded);
        QVERIFY(!saved);
        // After a failed Load the object still holds usable defaults.
        QCOMPARE(c.FontSize, 120u);
        // Drops messages gathered so far, so that the count of one below belongs to
        // ReportStoreFailure alone.
        fixture.TakeMessages();
        QCOMPARE(CConfig::ReportStoreFailure(), 1);
        const auto seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].text, QString("Could not open config reg key!"));
        QCOMPARE(seen[0].type & MB_ICONMASK, MB_ICONERROR);
    }

    // Qt would replace whatever the settings file is, a device node included.
    void settingsFileThatIsNoRegularFileIsLeftAlone_data() {
        // The kind selects how the test body makes the node; the reason is the text with which
        // StoreProblem must end.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "pipe" << "is a named pipe, not a regular file";
        // A link is judged by what it leads to, so the reason is the same as for the pipe itself.
        QTest::newRow("link to a named pipe") << "link to pipe" << "is a named pipe, not a regular file";
        QTest::newRow("link to nothing") << "dangling" << "is a link to a file that does not exist";
        QTest::newRow("link to itself") << "loop" << "is a link that leads back to itself";
        QTest::newRow("device") << "device" << "is a device, not a regular file";
    }
    // Puts an odd node where the settings file belongs, runs Load, SaveAll and a button write
    // against it, and checks that the node is still the same one.
    void settingsFileThatIsNoRegularFileIsLeftAlone() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = test::SettingsFolder() + "/QOR Software GmbH/QOR Sumvelle.conf";
        // The folder may not exist yet, and neither mkfifo nor symlink would create it.
        QDir().mkpath(QFileInfo(path).path());
        const QByteArray node = QFile::encodeName(path);
        const QByteArray aside = QFile::encodeName(test::TempRoot() + "/aside");
        ::unlink(node.constData());
        ::unlink(aside.constData());
        // Stays false when a call fails and also when no branch knows the kind, so the check below
        // catches both.
        bool made = false;
        if (kind == "pipe") made = ::mkfifo(node.constData(), 0600) == 0;
        if (kind == "link to pipe")
            made = ::mkfifo(aside.constData(), 0600) == 0 && ::symlink(aside.constData(), node.constData()) == 0;
        if (kind == "dangling") made = ::symlink(aside.constData(), node.constData()) == 0;
        // A link may be made before its target exists, so it can name its own path and lead back
        // to itself.
        if (kind == "loop") made = ::symlink(node.constData(), node.constData()) == 0;
        if (kind == "device") {
            if (::geteuid() != 0) QSKIP("making a device node needs the superuser");
            made = ::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        }
        QVERIFY(made);
        // Takes the type and mode, the inode number and the link target. lstat does not follow
        // links, so it describes the node itself, and the inode shows up a replacement of the same
        // type.
        auto snapshot = [&] {
            struct stat st {};
            // readlink adds no closing null, so the buffer starts zeroed and its last byte is held
            // back. For a node that is no link the call fails and the text stays empty.
            char target[512] = {};
            ::lstat(node.constData(), &st);
            (void)!::readlink(node.constData(), target, sizeof target - 1);
            return QStringLiteral("%1:%2:%3").arg(st.st_mode).arg(st.st_ino).arg(QString::fromLocal8Bit(target));
        };
        const QString before = snapshot();

        CConfig c(kUs);
        // Opening a pipe for reading normally waits for a writer, so Load has to find out what the
        // node is before opening it, or the test would hang.
        QVERIFY(!c.Load());
        QVERIFY2(c.StoreProblem().endsWith(reason), qPrintable(c.StoreProblem()));
        // Gives SaveAll a changed value to write, so leaving the node alone is not just a matter
        // of having nothing to save.
        c.Feed = 3;
        QVERIFY(!c.SaveAll());
        // Button values are written by calls of their own, outside SaveAll, so this way to the
        // store is tried as well.
        c.WriteButtonCount(3);
        QCOMPARE(snapshot(), before);
        fixture.TakeMessages();
        // With a reason passed in, the message gains a "Reason:" part that the call without one
        // does not have.
        QCOMPARE(CConfig::ReportStoreFailure(c.StoreProblem()), 1);
        const auto seen = fixture.TakeMessages();
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.startsWith(QStringLiteral("Could not open config reg key!\n\nReason: ")));
        QVERIFY(seen[0].text.contains(reason));
        ::unlink(node.constData());
        ::unlink(aside.constData());
    }

    void brokenSettingsFileKeepsWhatReadsAndIsRewritten() {
        const QString path = test::SettingsFolder() + "/QOR Software GmbH/QOR Sumvelle.conf";
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The good Feed line comes first, followed by a section header without its bracket, bytes
        // that are not valid UTF-8 and a quote left open. Feed must survive, and FontSize must
        // show its default.
        file.write("[Settings]\nFeed=12\n[broken\n\xff\xfe=1\nFontSize=\"\n");
        file.close();
        CConfig c(kUs);
        // Damaged content is not a store failure: Load succeeds with what it could read, and the
        // file can be written again.
        QVERIFY(c.Load());
        QCOMPARE(c.Feed, 12u);
        QCOMPARE(c.FontSize, 120u);
        c.Feed = 14;
        QVERIFY(c.SaveAll());
        CConfig again(kUs);
        QVERIFY(again.Load());
        QCOMPARE(again.Feed, 14u);
    }

    void missingButtonCountCreatesTheTwoDefaults_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shownText1");
        // Only the shown text depends on the locale; the stored form is "/1.10" for both rows.
        QTest::newRow("en_US") << kUs << "/1.10";
        QTest::newRow("de_DE") << kGerman << "/1,10";
    }
    void missingButtonCountCreatesTheTwoDefaults() {
        QFETCH(QLocale, locale);
        QFETCH(QString, shownText1);
        CConfig c(locale);
        // With false the missing count is reported as 0 and nothing is created. The next call,
        // without the argument, creates the two default buttons, so the order of these lines
        // matters.
        QCOMPARE(c.ReadButtonCount(false), 0);
        QCOMPARE(c.ReadButtonCount(), 2);
        QCOMPARE(c.ReadButtonCaption(0), QString("+TAX"));
        QCOMPARE(c.ReadButtonHint(0), QString("Add Sales Tax"));
        QCOMPARE(c.ReadButtonText(0), QString("+10%"));
        QCOMPARE(c.ReadButtonCaption(1), QString("-TAX"));
        QCOMPARE(c.ReadButtonHint(1), QString("Subtract Sales Tax"));
        QCOMPARE(c.ReadButtonText(1), shownText1);
        QVERIFY(c.ReadButtonEnter(0) && c.ReadButtonEnter(1));
        QCOMPARE(Raw()->value("CustomButtonText1").toString(), QString("/1.10"));
    }

    void buttonValuesReadAndWrite() {
        CConfig c(kGerman);
        // Creates the two defaults, so index 2 below is a third button.
        QCOMPARE(c.ReadButtonCount(), 2);
        c.WriteButtonCaption(2, "Net");
        c.WriteButtonHint(2, "Without tax");
        c.WriteButtonText(2, "*1.000,5");
        c.WriteButtonEnter(2, false);
        c.WriteButtonCount(3);
        // The text went in with German separators and is stored with a point for decimals and a
        // comma for groups, which makes it readable under another locale.
        QCOMPARE(Raw()->value("CustomButtonText2").toString(), QString("*1,000.5"));
        CConfig other(kGerman);
        QCOMPARE(other.ReadButtonCount(), 3);
        QCOMPARE(other.ReadButtonText(2), QString("*1.000,5"));
        QVERIFY(!other.ReadButtonEnter(2));
        // Lowering the count removes the values of the index it leaves.
        other.WriteButtonCount(2);
        QVERIFY(!Raw()->contains("CustomButtonCaption2"));
        QVERIFY(!Raw()->contains("CustomButtonEnter2"));
        // With the stored values gone, each read gives its fallback: "Button", "Hint", "Text" and
        // true.
        QCOMPARE(other.ReadButtonCaption(2), QString("Button"));
        QCOMPARE(other.ReadButtonHint(2), QString("Hint"));
        QCOMPARE(other.ReadButtonText(2), QString("Text"));
        QVERIFY(other.ReadButtonEnter(2));
        // A stored count of one is the count; the user's single button stays alone.
        other.WriteButtonCount(1);
        QCOMPARE(other.ReadButtonCount(), 1);
        // This is no number, so it counts as missing and the fallback of true applies.
        Store("CustomButtonEnter0", "yes");
        QVERIFY(other.ReadButtonEnter(0));
        // The count is capped at 256, which also keeps a number too large for an int from reaching
        // the caller.
        Store("CustomButtonCount", 4000000000u);
        QCOMPARE(other.ReadButtonCount(), 256);
    }

    void buttonTextConversion_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("en plain") << kUs << "+10%"
                                  << "+10%";
        QTest::newRow("en both") << kUs << "1,234.5"
                                 << "1,234.5";
        QTest::newRow("de percent") << kGerman << "+10%"
                                    << "+10%";
        QTest::newRow("de decimal") << kGerman << "/1,10"
                                    << "/1.10";
        // Both separators must be exchanged in one pass. Replacing points first gives "1,234,5",
        // and replacing commas after that gives "1.234.5", with the difference lost.
        QTest::newRow("de both") << kGerman << "1.234,5"
                                 << "1,234.5";
        // The group separator is asked from QLocale because the character depends on the locale
        // data that Qt uses.
        QTest::newRow("fr narrow space")
            << QLocale(QLocale::French, QLocale::France)
            << QString("1") + QLocale(QLocale::French, QLocale::France).groupSeparator() + "234,5"
            << "1,234.5";
    }
    // Checks both directions, so a shown text must come back unchanged after being stored.
    void buttonTextConversion() {
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        CConfig c(locale);
        QCOMPARE(c.ButtonTextToStored(shown), stored);
        QCOMPARE(c.ButtonTextFromStored(stored), shown);
    }

    void importTakesTheOlderIniOnce_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<uint>("decimals");
        QTest::addColumn<uint>("feed");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("button0");  // caption, hint, text, enter
        QTest::newRow("main only")
            << QByteArray("[Main]\r\nDecimals=4\r\nFeed=12\r\n") << 4u << 12u << 0 << QStringList();
        // Section and key names match in any case and with spaces around the equals sign. A feed
        // of 30 is lowered to 19 here, while Load would replace a stored 20 by the default. The
        // ini counts buttons from 1 and the store from 0, so CustomButtonEnter1 belongs to index
        // 0.
        QTest::newRow("buttons as they stand")
            << QByteArray(
                   "[main]\nfeed = 30\n[CustomButton]\nCustomButtonEnter1=0\n"
                   "CustomButtonCaption1=\"Net, gross\"\nCustomButtonText1=/1,19\n"
                   "CustomButtonEnter2=5\n")
            << 2u << 19u << 2 << QStringList{"Net, gross", "Hint", "/1,19", "false"};
        // In Windows-1252 the byte 0x80 is the euro sign; taken as UTF-8 it would be invalid.
        QTest::newRow("windows-1252")
            << QByteArray("[CustomButton]\nCustomButtonEnter1=1\nCustomButtonCaption1=\x80 x\n")
            << 2u << 10u << 1 << QStringList{QString::fromUtf8("€ x"), "Hint", "Text", "true"};
        // The second button alone keeps its place (index 1) and its values.
        QTest::newRow("second button alone")
            << QByteArray("[CustomButton]\nCustomButtonEnter2=1\nCustomButtonCaption2=Half\nCustomButtonText2=/2\n")
            << 2u << 10u << 2 << QStringList();
        QTest::newRow("junk") << QByteArray("\0\xff[[\n=\nDecimals\n[Main\nDecimals=abc\n", 40)
                              << 2u << 10u << 0 << QStringList();
    }
    // Writes the row's ini file, imports it, and reads the outcome through a fresh CConfig. Then
    // it changes the file and imports again to show that the second call takes nothing from it.
    void importTakesTheOlderIniOnce() {
        QFETCH(QByteArray, ini);
        QFETCH(uint, decimals);
        QFETCH(uint, feed);
        QFETCH(int, count);
        QFETCH(QStringList, button0);
        const QString path = CConfig::OlderSettingsPath();
        // Makes sure the path lies in the test's temporary folder before anything is written, so a
        // user's own older settings are not overwritten.
        QVERIFY(path.startsWith(test::TempRoot()));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini);
        file.close();

        CConfig c(kGerman);
        QVERIFY(c.Load());
        QVERIFY(c.ImportOlderSettings());
        // A new object sees only what is in the store, so this proves that the import saved its
        // values and did not merely set fields.
        CConfig after(kGerman);
        QVERIFY(after.Load());
        QVERIFY(after.QORCalculatorSettingsImported);
        QCOMPARE(after.Decimals, decimals);
        QCOMPARE(after.Feed, feed);
        // Passing false keeps the two default buttons from being created, so a count of 0 stays
        // visible.
        QCOMPARE(after.ReadButtonCount(false), count);
        // An empty list means that the row makes no statement about the first button.
        if (!button0.isEmpty()) {
            // The text is read raw because ReadButtonText would put it into German form, while the
            // import has to leave it as the ini had it.
            QCOMPARE(QStringList({after.ReadButtonCaption(0), after.ReadButtonHint(0),
                                  Raw()->value("CustomButtonText0", "Text").toString(),
                                  after.ReadButtonEnter(0) ? "true" : "false"}),
                     button0);
        }
        if (QTest::currentDataTag() == QByteArray("second button alone"))
            QCOMPARE(QStringList({after.ReadButtonCaption(1), Raw()->value("CustomButtonText1").toString()}),
                     QStringList({"Half", "/2"}));

        // A later run does not read the file again.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Main]\nDecimals=7\nFeed=3\n");
        file.close();
        // The object has the imported mark loaded, so the call succeeds without taking the new
        // values: Decimals must not become 7.
        QVERIFY(after.ImportOlderSettings());
        CConfig again(kGerman);
        QVERIFY(again.Load());
        QCOMPARE(again.Decimals, decimals);
        // The file is removed so that it is not left for a later test to import.
        QVERIFY(QFile::remove(path));
    }

    void importWithoutFileStillMarksAndSaves() {
        // The result is not checked, as the file may well be absent already.
        QFile::remove(CConfig::OlderSettingsPath());
        CConfig c(kUs);
        QVERIFY(c.Load());
        QVERIFY(c.ImportOlderSettings());
        // The mark is set even with nothing to import, so a file that turns up later is not taken
        // in. FontSize being present shows that the other settings were saved along with it.
        QCOMPARE(Raw()->value("QORCalculatorSettingsImported").toString(), QString("1"));
        QCOMPARE(Raw()->value("FontSize").toString(), QString("120"));
    }
};

// As the Q_OBJECT class is declared in this source file, its moc output is included right after.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
