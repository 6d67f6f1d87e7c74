// The document file: encodings and line separators round-trip byte for byte, the
// header's quirks, the earlier product's files, refused and hostile input, and
// saves that fail half-way without touching the previous file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/tape_file.h"
#include "document/text_codec.h"
#include "document/undo.h"
#include "engine/tape.h"
#include "invariants.h"
#include "temp_dir.h"

namespace sv {
namespace {

using namespace sv::testing;

// ---- encodings and separators ----

struct RoundTripCase {
    const char* fixture;
    TextEncoding encoding;
    FileType type;
    const char16_t* separator;
};

class RoundTrip : public TempDir, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, LoadThenSaveWritesTheSameBytes) {
    const auto& c = GetParam();
    const std::string path = Copy(c.fixture);
    const std::string before = ReadAll(path);
    Document doc;
    ASSERT_TRUE(doc.Load(path)) << doc.file.lastError;
    EXPECT_EQ(doc.file.encoding, c.encoding);
    EXPECT_EQ(doc.file.fileType, c.type);
    EXPECT_EQ(doc.file.lineSeparator, c.separator);
    ASSERT_TRUE(doc.file.Save()) << doc.file.lastError;
    EXPECT_EQ(ReadAll(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RoundTrip,
    ::testing::Values(RoundTripCase{"utf8bom.smvl", TextEncoding::Utf8Bom, FileType::NativeFile, u"\n"},
                      RoundTripCase{"utf16le.smvl", TextEncoding::Utf16Le, FileType::NativeFile, u"\n"},
                      RoundTripCase{"utf16be.smvl", TextEncoding::Utf16Be, FileType::NativeFile, u"\n"},
                      RoundTripCase{"utf8.txt", TextEncoding::Utf8, FileType::PlainText, u"\n"},
                      RoundTripCase{"ansi_crlf.txt", TextEncoding::Ansi, FileType::PlainText, u"\r\n"},
                      RoundTripCase{"cr_utf16le.txt", TextEncoding::Utf16Le, FileType::PlainText, u"\r"},
                      RoundTripCase{"lfcr.ant", TextEncoding::Utf8, FileType::AntFile, u"\n\r"}),
    [](const auto& info) {
        std::string n = info.param.fixture;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

struct DecodeCase {
    const char* fixture;
    std::u16string text;  // the body after Load
};

TEST(TapeFileLoad, DecodesEachFixtureToItsBody) {
    const std::vector<DecodeCase> cases = {
        {"utf8bom.smvl", u"Grüße, 5 € und 3 ½\nzweite Zeile \U0001D11E\n"},
        {"utf16be.smvl", u"Grüße, 5 € und 3 ½\nzweite Zeile \U0001D11E\n"},
        {"ansi_crlf.txt", u"Preis € 12,50\r\nKäse und \u0081\u008D\u009D\r\n"},
        {"odd_utf16.txt", u"AB"},  // the odd last byte is dropped
        {"mixed_breaks.smvl", u"body\r\nend"},  // no body character taken as a break
        {"config_line.tvd", u"Notiz\r\n"},
        {"config_line_short.tvd", u"keep me\nand me"},
        {"header_quirks.smvl", u"</QORCalculatorHeader>\nafter"},
        {"empty.smvl", u""},
    };
    for (const auto& c : cases) {
        Tape tape;
        TapeFile file(tape);
        ASSERT_TRUE(file.Load(kFixtures + c.fixture)) << c.fixture << ": " << file.lastError;
        EXPECT_EQ(file.text, c.text) << c.fixture;
    }
}

TEST(TextCodec, Utf8RuleOfTheFileFormat) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},           {"abc", true},          {"\xC3\xA4", true},     {"\xE2\x82\xAC", true},
        {"\xF0\x9D\x84\x9E", true}, {"\xF4\x8F\xBF\xBF", true}, {"\xED\xA0\x80", true},
        {"\x80", false},      {"\xC3", false},        {"\xE2\x82", false},    {"\xC3\x28", false},
        {"a\xFF", false},
        // Overlong forms, lead bytes past F4 and code points past 10FFFF name no
        // character of their own: such bytes are ANSI.
        {"\xC0\x80", false}, {"\xC1\xBF", false}, {"\xE0\x80\x80", false}, {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false},
        {"\xF8\x80\x80\x80", false},
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << "case " << bytes;
    EXPECT_EQ(DecodeUtf8("\xF0\x9D\x84\x9E"), u"\U0001D11E");
    EXPECT_EQ(DecodeUtf8("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
    // A lone surrogate survives UTF-8 and back.
    const std::u16string lone = u"a\xD800z";
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(lone)), lone);
    EXPECT_EQ(EncodeAnsi(u"€ä\u2200\U0001D11E"), "\x80\xE4??");
    // One, two, three and four bytes, a lone surrogate at the end, behind a mark.
    EXPECT_EQ(EncodeUtf8(u"a\u00E4\u20AC\U0001D11E\xD800", "\xEF\xBB\xBF"),
              "\xEF\xBB\xBF" "a\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E\xED\xA0\x80");
    // Long ASCII stretches around the others, a pair right after seven of them.
    EXPECT_EQ(EncodeUtf8(u"abcdefg\U0001D11Ehijklmnopq\u00E4rstuvwxyz0123456\u20AC7"),
              "abcdefg\xF0\x9D\x84\x9Ehijklmnopq\xC3\xA4rstuvwxyz0123456\xE2\x82\xAC" "7");
    EXPECT_EQ(EncodeUtf16(u"a\u20AC", true, "\xFE\xFF"), std::string("\xFE\xFF\x00" "a\x20\xAC", 6));
    EXPECT_EQ(EncodeUtf16(u"a\u20AC", false, "\xFF\xFE"), std::string("\xFF\xFE" "a\x00\xAC\x20", 6));
    for (const auto& [text, lines] : std::vector<std::pair<std::u16string, size_t>>{
             {u"", 1}, {u"a\r\nb", 2}, {u"\n\n", 3}, {u"\r\r", 3}, {u"\n\r\n", 3}})
        EXPECT_EQ(CountLines(text), lines) << text.size();
}

TEST(TapeFileClassify, ByHeaderThenByExtension) {
    struct Case {
        std::u16string text;
        std::string path;
        FileType type;
    };
    const std::vector<Case> cases = {
        {u"", "a.smvl", FileType::NativeFile},     {u"", "/x/A.SMVL", FileType::NativeFile},
        {u"", "old.tvd", FileType::LegacyFile},    {u"", "old.Ant", FileType::AntFile},
        {u"", "notes.txt", FileType::PlainText},   {u"", "noext", FileType::PlainText},
        {u"", "dir.smvl/noext", FileType::PlainText},
        {u"<QORCalculatorHeader>\nX", "x.txt", FileType::NativeFile},
        {u"<QORCalculatorHeader>", "x.txt", FileType::PlainText},  // not longer than the marker
    };
    for (const auto& c : cases) EXPECT_EQ(TapeFile::ClassifyPath(c.text, c.path), c.type) << c.path;
}

// ---- header ----

TEST(TapeFileHeader, QuirksOfTheKeyValueLines) {
    Tape tape;
    TapeFile file(tape);
    ASSERT_TRUE(file.Load(kFixtures + "header_quirks.smvl"));
    const std::map<std::u16string, std::u16string> expected = {
        {u"DUP", u"second"}, {u"TWO", u"a=b"}, {u"TXTMODE", u"1"}, {u"UNKNOWN", u"kept"}};
    EXPECT_EQ(file.headerMap, expected);
    EXPECT_FALSE(tape.calculatorMode);
    EXPECT_EQ(file.ConfigVersion(), 1);
    EXPECT_FALSE(file.UsesExtendedSyntax());
}

TEST_F(TempDir, UnknownHeaderKeysSurviveASave) {
    Document doc;
    ASSERT_TRUE(doc.Load(Copy("header_quirks.smvl")));
    const std::string out = dir_ + "/out.smvl";
    ASSERT_TRUE(doc.file.SaveAs(out, u"11111111111111111111111111111111"));
    const std::string saved = ReadAll(out);
    EXPECT_NE(saved.find("\nUNKNOWN=kept\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nTWO=a=b\n"), std::string::npos);
    EXPECT_NE(saved.find("\nUUID=11111111111111111111111111111111\n"), std::string::npos);
}

TEST(TapeFileHeader, EarlierProductsConfigurationLine) {
    Tape tape;
    TapeFile file(tape);
    ASSERT_TRUE(file.Load(kFixtures + "config_line.tvd"));
    EXPECT_EQ(file.fileType, FileType::LegacyFile);
    EXPECT_EQ(tape.decimalSeparator, u',');
    EXPECT_EQ(tape.thousandsSeparator, u'.');
    EXPECT_EQ(tape.decimals, 3);

    Tape shortTape;
    TapeFile shortFile(shortTape);
    ASSERT_TRUE(shortFile.Load(kFixtures + "config_line_short.tvd"));
    EXPECT_EQ(shortTape.decimalSeparator, u',');
    // A line break is never a separator; the tape's thousands separator makes
    // room for the file's decimal separator.
    EXPECT_EQ(shortTape.thousandsSeparator, u'.');
    EXPECT_EQ(shortTape.decimals, 2);
}

TEST(TapeFileHeader, AUsableDecimalSeparatorOfTheFileIsHonoured) {
    struct Case {
        const char* id;
        const char* name;
        std::string bytes;
        char16_t decimal;  // the tape's (the system's) separators
        char16_t thousands;
        std::vector<const char*> values;  // the lines' values after the load
    };
    const std::string head = "<QORCalculatorHeader>\n";
    const std::string tail = "</QORCalculatorHeader>\n";
    const std::string config = "# Tovrine Config Line. Do not edit! Config: ";
    const std::vector<Case> cases = {
        {"decimal_only_comma", "a.smvl", head + "DECSEP=,\n" + tail + "+1,5\n+2,25\n", u'.', u',', {"1.5", "2.25"}},
        {"decimal_only_period", "a.smvl", head + "DECSEP=.\n" + tail + "+1.5\n+2.25\n", u',', u'.', {"1.5", "2.25"}},
        {"both_given", "a.smvl", head + "DECSEP=,\nTHOUSEP=.\n" + tail + "+1.000,5\n+2\n", u'.', u',',
         {"1000.5", "2"}},
        {"one_character_for_both", "a.smvl", head + "DECSEP=,\nTHOUSEP=,\n" + tail + "+1.5\n+2\n", u'.', u',',
         {"1.5", "2"}},
        {"digit_as_decimal", "a.smvl", head + "DECSEP=6\n" + tail + "+1.5\n+2\n", u'.', u',', {"1.5", "2"}},
        {"config_digit_as_decimal", "a.tvd", config + "X1,2\n+100\n+2", u'.', u',', {"100", "2"}},
        {"config_letter_as_thousands", "a.tvd", config + "X,a2\n+1,5\n+2", u'.', u',', {"1.5", "2"}},
    };
    char dir[] = "/tmp/sv-seps-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    for (const Case& c : cases) {
        const std::string path = std::string(dir) + "/" + c.name;
        WriteAll(path, c.bytes);
        Tape tape(c.decimal, c.thousands);
        TapeFile file(tape);
        ASSERT_TRUE(LoadTape(tape, file, nullptr, path)) << c.id;
        EXPECT_EQ(tape.decimalSeparator, c.decimal) << c.id;  // shown with the tape's own
        ASSERT_GE(tape.LineCount(), static_cast<int>(c.values.size())) << c.id;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_TRUE(tape.Line(static_cast<int>(i))->value.Get().NumericEquals(DecimalValue::FromAscii(c.values[i])))
                << c.id << " line " << i << ": " << tape.Line(static_cast<int>(i))->value.Get().ToAscii();
        ::unlink(path.c_str());
    }
    ::rmdir(dir);
}

TEST(TapeFileHeader, NewerConfigurationVersionIsRefusedAndChangesNothing) {
    Document doc;
    EXPECT_FALSE(doc.Load(kFixtures + "cfgver2.smvl"));
    EXPECT_NE(doc.file.lastError.find("configuration version 2"), std::string::npos) << doc.file.lastError;
    EXPECT_FALSE(doc.file.IsOpen());
    EXPECT_EQ(doc.tape.decimalSeparator, u'.');
    EXPECT_EQ(doc.tape.decimals, 2);
}

TEST(TapeFileHeader, VarinfoGivesHotkeysAndOperatorTexts) {
    Document doc;
    ASSERT_TRUE(doc.Load(kFixtures + "varinfo.smvl")) << doc.file.lastError;
    const Variable* rate = doc.tape.FindVariable(u"rate");
    const Variable* tax = doc.tape.FindVariable(u"Tax");
    ASSERT_TRUE(rate && tax);
    EXPECT_EQ(rate->hotkey, 3);
    EXPECT_EQ(rate->operatorText, u"+");
    EXPECT_EQ(tax->hotkey, 0);
    EXPECT_EQ(tax->operatorText, u"-");
    EXPECT_EQ(doc.tape.FindVariable(u"Nope"), nullptr);
}

TEST_F(TempDir, VarinfoGivingOneHotkeyTwiceLeavesItWithTheLaterEntry) {
    const std::string path = dir_ + "/twice.smvl";
    WriteAll(path, "<QORCalculatorHeader>\nVARINFO=a(3,+)b(5,+)a(5,+)c(3,+)\n</QORCalculatorHeader>\n"
                   "a = 1\nb = 2\nc = 3\n");
    Document doc;
    ASSERT_TRUE(doc.Load(path)) << doc.file.lastError;
    int held[11] = {};
    for (const auto& [key, v] : doc.tape.variables) ++held[v->hotkey];
    EXPECT_EQ(doc.tape.FindVariable(u"a")->hotkey, 5);
    EXPECT_EQ(doc.tape.FindVariable(u"b")->hotkey, 0);
    EXPECT_EQ(doc.tape.FindVariable(u"c")->hotkey, 3);
    EXPECT_EQ(held[3], 1);
    EXPECT_EQ(held[5], 1);
}

TEST_F(TempDir, HeaderThatNeverEndsLeavesTheBodyToTheTape) {
    const std::string path = dir_ + "/cut.smvl";
    WriteAll(path, "<QORCalculatorHeader>\nDECIMALS=3\nUUID=0123456789ABCDEF0123456789ABCDEF\n+1\nsome notes\nx=5\n");
    Document doc;
    ASSERT_TRUE(doc.Load(path)) << doc.file.lastError;
    EXPECT_EQ(doc.file.headerMap.count(u"DECIMALS"), 1u);
    EXPECT_EQ(doc.file.headerMap.count(u"x"), 0u);
    ASSERT_EQ(doc.tape.LineCount(), 4);
    EXPECT_EQ(doc.tape.Line(1)->text, u"some notes");
    EXPECT_EQ(doc.tape.Line(2)->text, u"x=5");
}

TEST_F(TempDir, AFailedBlockOfOneLineKeepsItsErrorsWhenOpened) {
    struct Case {
        const char* line;
        int error;
    };
    for (const Case& c : {Case{"*5", ErrFirstOperator}, Case{"-1%", ErrPercentWithoutValue}}) {
        const std::string path = dir_ + "/one.smvl";
        WriteAll(path, std::string("text\n") + c.line + "\n ---------------\n+50\n");
        Document doc;
        ASSERT_TRUE(doc.Load(path)) << doc.file.lastError;
        EXPECT_EQ(doc.tape.Line(1)->error, c.error) << c.line;
        EXPECT_EQ(doc.tape.Line(3)->error, ErrInvalidCalculation) << c.line;
        EXPECT_TRUE(doc.tape.Line(3)->value.Get().IsZero()) << c.line;
    }
}

TEST_F(TempDir, EmptySmvlOpensInCalculatorModeAndSavesWithHeader) {
    Document doc;
    doc.tape.calculatorMode = false;
    ASSERT_TRUE(doc.Load(Copy("empty.smvl")));
    EXPECT_TRUE(doc.tape.calculatorMode);
    EXPECT_EQ(doc.file.encoding, TextEncoding::Utf8Bom);
    const std::string out = dir_ + "/new.smvl";
    ASSERT_TRUE(doc.file.SaveAs(out, u"0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_EQ(ReadAll(out),
              "\xEF\xBB\xBF<QORCalculatorHeader>\nCARETLINE=0\nCARETLINEOFFSET=0\nCFGVER=1\n"
              "DECIMALS=2\nDECSEP=.\nEXTSYN=0\nTHOUSEP=,\nTXTMODE=0\n"
              "UUID=0123456789ABCDEF0123456789ABCDEF\nVARINFO=\n</QORCalculatorHeader>\n");
}

// A separator takes the width of the decimals in force; what was written after
// its dashes is the user's and survives the load, a change of decimals and a save.
TEST_F(TempDir, TextAfterASeparatorSurvivesItsRelayout) {
    const std::string path = dir_ + "/note.smvl";
    WriteAll(path, "<QORCalculatorHeader>\nDECIMALS=0\n</QORCalculatorHeader>\n + 1\n + 2\n ---- paid 3.1.\n + 3\n");
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    auto separator = [&] { return testing::Narrow(doc.tape.Line(2)->text); };
    EXPECT_EQ(separator(), testing::Narrow(doc.tape.SeparatorText()) + "paid 3.1.");
    EXPECT_EQ(doc.tape.Line(2)->kind, LineKind::Separator);
    EXPECT_TRUE(doc.tape.Line(3)->value.Get().NumericEquals(DecimalValue::FromInt(3)));
    doc.tape.ApplySettings(5, doc.tape.indentation, doc.tape.roundLines, doc.tape.roundResults);
    EXPECT_EQ(separator(), testing::Narrow(doc.tape.SeparatorText()) + "paid 3.1.");
    const std::string out = dir_ + "/out.smvl";
    ASSERT_TRUE(doc.file.SaveAs(out, u"0123456789ABCDEF0123456789ABCDEF"));
    Document again;
    ASSERT_TRUE(again.Load(out));
    EXPECT_EQ(testing::Narrow(again.tape.Line(2)->text), testing::Narrow(again.tape.SeparatorText()) + "paid 3.1.");
}

// With every line rounded, a file written with other decimals than the program's
// reads as if written with the program's: the file's decimals, which apply while
// its text goes in, never round a number and lay the rounded digits into the text.
TEST_F(TempDir, AFilesOtherDecimalsNeverRoundItsNumbers) {
    struct Case {
        const char* name;
        const char* decimals;
        const char* body;
        const char* total;
    };
    const Case cases[] = {
        {"fewer", "0", "Groceries\n+ 1.5\n+ 1.25\n ---\n + 0\n", "2.75"},
        {"one_fewer", "1", "+ 1.25\n+ 1.04\n ---\n + 0\n", "2.29"},
        {"more", "4", "note\n+ 1.22496\n+ 1\n ---\n + 0\n", "2.22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string headed = dir_ + "/" + c.name + "_headed.smvl", plain = dir_ + "/" + c.name + ".smvl";
        WriteAll(headed, std::string("<QORCalculatorHeader>\nDECIMALS=") + c.decimals + "\n</QORCalculatorHeader>\n" +
                             c.body);
        WriteAll(plain, c.body);
        Document fromHeaded, fromPlain;
        for (Document* d : {&fromHeaded, &fromPlain}) d->tape.roundLines = true;
        ASSERT_TRUE(fromHeaded.Load(headed));
        ASSERT_TRUE(fromPlain.Load(plain));
        EXPECT_EQ(testing::Narrow(fromHeaded.tape.GetText(u"\n")), testing::Narrow(fromPlain.tape.GetText(u"\n")));
        const TapeLine* result = fromHeaded.tape.Line(fromHeaded.tape.LineCount() - 2);  // the last is empty
        EXPECT_EQ(result->value.Get().ToAscii(), c.total);
        // Saved and opened again, the digits are still there.
        ASSERT_TRUE(fromHeaded.file.Save());
        Document again;
        again.tape.roundLines = true;
        ASSERT_TRUE(again.Load(headed));
        EXPECT_EQ(again.tape.Line(again.tape.LineCount() - 2)->value.Get().ToAscii(), c.total);
    }
}

TEST_F(TempDir, SaveKeepsTheUuidAndSaveAsMakesANewOne) {
    auto uuidOf = [](const std::string& bytes) {
        const size_t at = bytes.find("UUID=");
        return at == std::string::npos ? std::string() : bytes.substr(at + 5, 32);
    };
    Document doc;
    ASSERT_TRUE(doc.Load(Copy("utf8bom.smvl")));
    const std::string first = dir_ + "/first.smvl";
    ASSERT_TRUE(doc.file.SaveAs(first, TapeFile::NewUuid()));
    const std::string uuid = uuidOf(ReadAll(first));
    EXPECT_EQ(uuid.size(), 32u);
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(uuid, "0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(doc.file.Save());
    ASSERT_TRUE(doc.file.Save());
    EXPECT_EQ(uuidOf(ReadAll(first)), uuid);
    const std::string second = dir_ + "/second.smvl";
    ASSERT_TRUE(doc.file.SaveAs(second, TapeFile::NewUuid()));
    EXPECT_NE(uuidOf(ReadAll(second)), uuid);
}

TEST_F(TempDir, TextTheAnsiPageLacksIsSavedAsUtf8WithMark) {
    Document doc;
    const std::string path = Copy("ansi_crlf.txt");
    ASSERT_TRUE(doc.Load(path));
    doc.tape.InsertLine(0, u"\u221E \u2211");
    ASSERT_TRUE(doc.file.Save());
    const std::string saved = ReadAll(path);
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), 0u);
    Tape tape;
    TapeFile file(tape);
    ASSERT_TRUE(file.Load(path));
    EXPECT_EQ(file.text.substr(0, 5), u"\u221E \u2211\r\n");
}

TEST_F(TempDir, AnsiTextThatLooksLikeLaxUtf8SavesUnchanged) {
    // "ø" and "À" of Windows-1252 before bytes that continue a UTF-8 sequence.
    const std::string bytes = "S\xF8\x88\x80\x80 \xC0\x80 r\xE0\x80\x96\n";
    const std::string path = dir_ + "/letters.txt";
    WriteAll(path, bytes);
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    EXPECT_EQ(doc.file.encoding, TextEncoding::Ansi);
    EXPECT_EQ(doc.tape.Line(0)->text, u"S\u00F8\u02C6\u20AC\u20AC \u00C0\u20AC r\u00E0\u20AC\u2013");
    ASSERT_TRUE(doc.file.Save());
    EXPECT_EQ(ReadAll(path), bytes);
}

TEST_F(TempDir, ShortAndEmptyFilesAreReadAsText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
        LineKind kind;
    };
    const std::vector<Case> cases = {
        {"bel.txt", "\x07", u"\x07", LineKind::Unparsed},
        {"backspace.txt", "\x08", u"\x08", LineKind::Unparsed},
        {"delete.smvl", "\x18", u"\x18", LineKind::Text},
        {"empty.txt", "", u"", LineKind::Unparsed},
    };
    for (const Case& c : cases) {
        const std::string path = dir_ + "/" + c.name;
        WriteAll(path, c.bytes);
        Document doc;
        ASSERT_TRUE(doc.Load(path)) << c.name;
        EXPECT_EQ(doc.tape.GetText(u"\n"), c.text) << c.name;
        EXPECT_EQ(doc.tape.Line(0)->kind, c.kind) << c.name;
        const std::string copy = dir_ + "/copy-" + c.name;
        ASSERT_TRUE(doc.file.SaveAs(copy, TapeFile::NewUuid())) << c.name;
        Document again;
        ASSERT_TRUE(again.Load(copy)) << c.name;
        EXPECT_EQ(again.tape.GetText(u"\n"), c.text) << c.name;
    }
}

// ---- hostile and refused input ----

TEST_F(TempDir, HostileInputLoadsOrIsRefusedWithAReason) {
    Document binary;
    EXPECT_TRUE(binary.Load(Copy("binary.bin")));
    EXPECT_EQ(binary.file.encoding, TextEncoding::Ansi);

    std::string header = "<QORCalculatorHeader>\n";
    for (int i = 0; i < 100000; ++i) header += "K" + std::to_string(i) + "=v\n";
    WriteAll(dir_ + "/keys.smvl", header + "</QORCalculatorHeader>\nTXTMODE\n");
    Tape tape;
    TapeFile keys(tape);
    ASSERT_TRUE(keys.Load(dir_ + "/keys.smvl"));
    EXPECT_EQ(keys.headerMap.size(), 100000u);
    EXPECT_EQ(keys.text, u"TXTMODE\n");

    WriteAll(dir_ + "/lines.txt", std::string(10'000'000, '\n'));
    TapeFile lines(tape);
    ASSERT_TRUE(lines.Load(dir_ + "/lines.txt"));
    EXPECT_EQ(lines.text.size(), 10'000'000u);
    lines.Close();

    struct Refused {
        std::string path;
        const char* reason;
    };
    const std::string big = dir_ + "/big.smvl";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxDocumentBytes) + 1), 0);  // sparse
    ::close(fd);
    const std::string fifo = dir_ + "/fifo.smvl";  // no writer: opening it to read would wait
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::vector<Refused> refused = {
        {big, "larger than 256 MiB"},
        {dir_, "is a directory"},
        {fifo, "is a named pipe, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
        {dir_ + "/missing.smvl", "No such file"},
        {dir_ + "/lines.txt", "more than 2000000 lines"},
    };
    for (const auto& r : refused) {
        Document doc;
        EXPECT_FALSE(doc.Load(r.path)) << r.path;
        EXPECT_NE(doc.file.lastError.find(r.reason), std::string::npos) << r.path << ": " << doc.file.lastError;
    }
}

TEST(TapeFileLoad, AnOpenFileCannotBeLoadedTwice) {
    Tape tape;
    TapeFile file(tape);
    ASSERT_TRUE(file.Load(kFixtures + "utf8.txt"));
    EXPECT_FALSE(file.Load(kFixtures + "utf8.txt"));
    file.Close();
    EXPECT_TRUE(file.path.empty());
    EXPECT_TRUE(file.Load(kFixtures + "utf8.txt"));
}

// ---- saves that fail ----

class FailedSave : public TempDir, public ::testing::WithParamInterface<double> {};

TEST_P(FailedSave, LeavesThePreviousFileByteIdentical) {
    const std::string path = Copy("utf8bom.smvl");
    const std::string before = ReadAll(path);
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    doc.tape.InsertLine(0, u"a new first line that makes the file longer");
    const auto failAt = static_cast<long long>(GetParam() * static_cast<double>(before.size()));
    SimulateWriteFailureAfter(failAt);
    EXPECT_FALSE(doc.file.Save());
    EXPECT_NE(doc.file.lastError.find("No space left"), std::string::npos) << doc.file.lastError;
    SimulateWriteFailureAfter(0);
    EXPECT_FALSE(doc.file.SaveAs(dir_ + "/other.txt", TapeFile::NewUuid()));
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(DirEntries(dir_), std::vector<std::string>{"utf8bom.smvl"});  // no temporary left

    // The failed Save As changed nothing: the next save is a native save again.
    SimulateWriteFailureAfter(-1);
    EXPECT_EQ(doc.file.fileType, FileType::NativeFile);
    ASSERT_TRUE(doc.file.Save());
    const std::string after = ReadAll(path);
    EXPECT_NE(after.find("a new first line"), std::string::npos);
    EXPECT_NE(after.find("UUID=0123456789ABCDEF0123456789ABCDEF"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AtBytePositions, FailedSave, ::testing::Values(0.0, 0.001, 0.5, 0.99, 1.0));

TEST_F(TempDir, SaveIntoAReadOnlyFolderFailsAndKeepsTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string path = Copy("utf8.txt");
    const std::string before = ReadAll(path);
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    doc.tape.InsertLine(0, u"changed");
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    EXPECT_FALSE(doc.file.Save());
    EXPECT_NE(doc.file.lastError.find("Permission denied"), std::string::npos) << doc.file.lastError;
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(TempDir, SaveBelowAFileFailsWithAReason) {
    Document doc;
    ASSERT_TRUE(doc.Load(Copy("utf8.txt")));
    EXPECT_FALSE(doc.file.SaveAs(dir_ + "/utf8.txt/child.smvl", TapeFile::NewUuid()));
    EXPECT_NE(doc.file.lastError.find("Not a directory"), std::string::npos) << doc.file.lastError;
}

// A failed flush, or a failed write into a file that is written in place (it has a
// second hard link), leaves the previous content and nothing else behind.
struct FaultCase {
    const char* name;
    bool hardLinked;
    long long failAfter;
    bool failSync;
    const char* reason;
};

class FaultedSave : public TempDir, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultedSave, LeavesThePreviousFileAndNoTemporary) {
    const FaultCase& c = GetParam();
    const std::string path = Copy("utf8bom.smvl");
    const std::string link = dir_ + "/link.smvl";
    if (c.hardLinked) {
        ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    }
    const std::string before = ReadAll(path);
    const auto entries = DirEntries(dir_);
    Document doc;
    ASSERT_TRUE(doc.Load(path));
    doc.tape.InsertLine(0, u"a new first line");
    SimulateWriteFailureAfter(c.failAfter);
    SimulateSyncFailure(c.failSync);
    EXPECT_FALSE(doc.file.Save());
    SimulateWriteFailureAfter(-1);
    SimulateSyncFailure(false);
    EXPECT_NE(doc.file.lastError.find(c.reason), std::string::npos) << doc.file.lastError;
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(DirEntries(dir_), entries);
    if (c.hardLinked) {
        EXPECT_EQ(ReadAll(link), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultedSave,
    ::testing::Values(FaultCase{"Flush", false, -1, true, "cannot flush to disk: Input/output error"},
                      FaultCase{"FlushInPlace", true, -1, true, "cannot flush to disk: Input/output error"},
                      FaultCase{"WriteInPlace", true, 7, false, "No space left"},
                      FaultCase{"WriteInPlaceFirstByte", true, 0, false, "No space left"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ModeCase {
    const char* name;
    mode_t mode;
    bool throughLink;
};

class SaveKeepsTheMode : public TempDir, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SaveKeepsTheMode, DirectlyAndThroughALink) {
    const ModeCase& c = GetParam();
    const std::string path = Copy("utf8.txt");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const std::string link = dir_ + "/link.txt";
    ASSERT_EQ(::symlink("utf8.txt", link.c_str()), 0);
    Document doc;
    ASSERT_TRUE(doc.Load(c.throughLink ? link : path));
    doc.tape.InsertLine(0, u"changed");
    ASSERT_TRUE(doc.file.Save()) << doc.file.lastError;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadAll(path).rfind("changed", 0), 0u);
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveKeepsTheMode,
                         ::testing::Values(ModeCase{"Private", 0600, false}, ModeCase{"GroupRead", 0640, false},
                                           ModeCase{"PrivateThroughLink", 0600, true},
                                           ModeCase{"GroupReadThroughLink", 0640, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sv
