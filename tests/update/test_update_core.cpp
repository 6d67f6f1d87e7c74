// The update exchange's text rules, the version comparison, the release-notes reader
// and the installer signature, without a network.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "update/exchange.h"
#include "update/pad_check.h"
#include "update/rtf_reader.h"
#include "update/signature.h"
#include "update/test_keys.h"

namespace sv::update {
namespace {

// A missing port becomes 80 and a missing path becomes "/". An https URL is refused like any other
// scheme, as are an empty host and a port above 65535.
TEST(UpdateExchange, SplitsOnlyHttpUrls) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://example.org/pad/a.xml", true, "example.org", 80, "/pad/a.xml"},
        {"http://example.org", true, "example.org", 80, "/"},
        {"http://127.0.0.1:8080/setup.exe", true, "127.0.0.1", 8080, "/setup.exe"},
        {"https://example.org/a", false, "", 0, ""},
        {"ftp://example.org/a", false, "", 0, ""},
        {"http:///path", false, "", 0, ""},
        {"http://host:99999/", false, "", 0, ""},
        {"example.org/a", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        Endpoint e;
        std::string path;
        EXPECT_EQ(SplitUrl(c.url, e, path), c.ok) << c.url;
        // For a refused URL the return value alone counts; the empty host, port 0 and empty path
        // in those rows are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(e.host, c.host) << c.url;
        EXPECT_EQ(e.port, c.port) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

TEST(UpdateExchange, RequestStatusAndLength) {
    EXPECT_EQ(BuildRequest("/pad/sumvelle-pc-1.pad.xml", "h", "QOR Sumvelle 1.0.0"),
              "GET /pad/sumvelle-pc-1.pad.xml HTTP/1.0\r\nHost: h\r\nUser-Agent: QOR Sumvelle 1.0.0\r\n\r\n");
    // The later header line carries the opposite code, so a search through the whole header
    // instead of the status line would get both cases wrong.
    EXPECT_TRUE(StatusAccepted("HTTP/1.0 200 OK\r\nX: 404 "));
    EXPECT_FALSE(StatusAccepted("HTTP/1.0 404 Not Found\r\nX: 200 "));
    struct Case {
        const char* header;
        std::uint64_t length;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 1234", 1234},
        {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH:    17\r\nX: y", 17},
        {"HTTP/1.0 200 OK\r\ncontentlength: 9", 9},
        {"HTTP/1.0 200 OK\r\nServer: x", 0},
        {"HTTP/1.0 200 OK\r\nContent-Length: abc", 0},
    };
    // The field name matches in any case and even without its hyphen, and spaces before the number
    // are skipped. A missing or non-numeric length gives 0, which a caller cannot tell from a
    // stated length of zero.
    for (const Case& c : cases) EXPECT_EQ(ContentLength(c.header), c.length) << c.header;
}

TEST(UpdateExchange, PadFieldsAreTextBetweenTheFirstTags) {
    const std::string body =
        "<XML><Program_Info><Program_Version>1.2.3</Program_Version></Program_Info>"
        "<Primary_Download_URL>http://h/s.exe</Primary_Download_URL>"
        "</Odd><Odd>x</Odd></XML>";
    // The flag tells a missing field from an empty one, since both return an empty string; callers
    // that don't care leave the argument out.
    bool found = false;
    EXPECT_EQ(PadField(body, "Program_Version", &found), "1.2.3");
    EXPECT_TRUE(found);
    EXPECT_EQ(PadField(body, "Primary_Download_URL"), "http://h/s.exe");
    EXPECT_EQ(PadField(body, "Missing", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(PadField(body, "Odd", &found), "");  // the first closing tag comes first
    EXPECT_FALSE(found);
}

// Parts are compared as numbers from the left: 1.2.10 is newer than 1.2.3 although it sorts lower
// as text, and 0.9.9 is older despite its larger later parts. Three parts are required, and a
// fourth is accepted.
TEST(UpdateCheck, ComparesMajorMinorBuild) {
    const Version running{1, 2, 3};
    struct Case {
        const char* offered;
        bool parsed;
        bool newer;
    } cases[] = {
        {"1.2.4", true, true},     {"1.2.3", true, false},  {"1.2.2", true, false},
        {"1.3.0", true, true},     {"2.0.0", true, true},   {"0.9.9", true, false},
        {"1.2.4.0", true, true},   {"1.2", false, false},   {"", false, false},
        {"1.2.10", true, true},
    };
    for (const Case& c : cases) {
        Version v;
        EXPECT_EQ(ParsePadVersion(c.offered, v), c.parsed) << c.offered;
        if (c.parsed) {
            EXPECT_EQ(IsNewer(v, running), c.newer) << c.offered;
        }
    }
    EXPECT_EQ(PadPath(1), "/pad/sumvelle-pc-1.pad.xml");
    EXPECT_EQ(UserAgent(running), "QOR Sumvelle 1.2.3");
    // The "xx" in the file name is the placeholder that gives way to the language code.
    EXPECT_EQ(LocalizedDetailsUrl("http://h/notes-xx.rtf", "de"), "http://h/notes-de.rtf");
}

TEST(UpdateCheck, UnreachableServerIsAFailureWithTheHost) {
    // Port 1 on loopback: nothing listens there.
    UpdateInfo info;
    EXPECT_FALSE(PadCheck(Endpoint{"127.0.0.1", 1}, Version{1, 0, 0}, info));
    // The message names the host without its port, and the caller gets it through info while the
    // return value is false.
    EXPECT_EQ(info.error, u"Could not download update information: Could not connect to \"127.0.0.1\".");
}

// Binary mode keeps the bytes as stored, without newline translation. A file that cannot be opened
// yields an empty string, so the mistake shows up as a text mismatch in the calling test.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(SUMVELLE_FIXTURES) + "/update/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RtfReader, ReadsTheCommonSubset) {
    const RtfDocument doc = ReadRtf(ReadFixture("notes.rtf"));
    EXPECT_FALSE(doc.truncated);
    // Paragraphs end in \n, while a line break within a paragraph becomes U+2028, so the two stay
    // distinguishable in the plain text.
    EXPECT_EQ(doc.PlainText(),
              u"What's new in 1.0.2\n"
              u"Totals now keep their sign: \u00e4nderung, red, blue \u20ac 10\n"
              u"Line one\u2028line two\ttabbed\n"
              u"\u20acuro and \uF0B7X end\n");
    // ASSERT stops the test here, because the next lines index the table. Entries hold 0xRRGGBB,
    // and a piece's format.color is an index into them: 1 is red.
    ASSERT_EQ(doc.colors.size(), 3u);
    EXPECT_EQ(doc.colors[1], 0xFF0000);
    EXPECT_EQ(doc.colors[2], 0x0000FF);
    // Finds the first piece that holds the text whole; words split across two pieces give nullptr.
    // The pointer refers into doc, and each first lookup is asserted before a result is
    // dereferenced.
    auto pieceWith = [&](std::u16string_view text) -> const RtfPiece* {
        for (const RtfPiece& p : doc.pieces)
            if (p.text.find(text) != std::u16string::npos) return &p;
        return nullptr;
    };
    ASSERT_TRUE(pieceWith(u"What's new"));
    EXPECT_TRUE(pieceWith(u"What's new")->format.bold);
    // Sizes are in half points, so 32 means 16 points.
    EXPECT_EQ(pieceWith(u"What's new")->format.halfPoints, 32);
    ASSERT_TRUE(pieceWith(u"\u00e4nderung"));
    EXPECT_TRUE(pieceWith(u"\u00e4nderung")->format.italic);
    ASSERT_TRUE(pieceWith(u"red"));
    EXPECT_EQ(pieceWith(u"red")->format.color, 1);
    ASSERT_TRUE(pieceWith(u"blue"));
    EXPECT_TRUE(pieceWith(u"blue")->format.underline);
    EXPECT_FALSE(pieceWith(u"Line one")->format.bold);
}

TEST(RtfReader, HostileInputEndsBounded) {
    // Groups that open and never close: the nesting has to be cut off at some depth instead of
    // growing with the input.
    const std::string deep(100000, '{');
    EXPECT_TRUE(ReadRtf(deep).truncated);
    std::string huge = "{\\rtf1 ";
    // With the seven characters of the opening, the input is seven bytes over the limit.
    huge.append(kRtfMaxBytes, 'a');
    const RtfDocument big = ReadRtf(huge);
    EXPECT_TRUE(big.truncated);
    EXPECT_LT(big.PlainText().size(), kRtfMaxBytes);
    // A million empty paragraphs, or runs that change their look at every letter.
    for (const char* unit : {"\\par ", "{\\b x}{\\i y}"}) {
        std::string many = "{\\rtf1 ";
        for (int i = 0; i < 1000000; ++i) many += unit;
        // The cut holds the input to kRtfMaxBytes, so here the number of pieces is under pressure,
        // not the size in bytes.
        const RtfDocument cut = ReadRtf(many.substr(0, kRtfMaxBytes));
        EXPECT_TRUE(cut.truncated) << unit;
        EXPECT_LE(cut.pieces.size(), kRtfMaxPieces) << unit;
    }
    // Escapes that break off, bad hex digits, unmatched braces and numbers too large for 32 bits.
    // The results are ignored; returning at all is the test.
    for (const char* odd : {"\\", "{\\u", "\\'", "\\'zz", "}}}}{", "\\fs-99999999999 x", "{\\colortbl;;;;",
                            "\\u-99999 \\uc99 x", "\\ansicpg99999 \\'e4"})
        ReadRtf(odd);  // no crash, no hang
}

using test::KeyPair;

TEST(InstallerSignature, OnlyAValidSignatureOfTheWholeFilePasses) {
    const KeyPair signer, other;
    const std::string path = (std::filesystem::temp_directory_path() / "sumvelle-sig-test.bin").string();
    const std::string content = "installer bytes\x01\x02";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is verified.
    std::ofstream(path, std::ios::binary) << content;
    const std::string sig = signer.Sign(content);
    EXPECT_TRUE(VerifyFileSignature(path, sig, signer.publicKey));
    EXPECT_FALSE(VerifyFileSignature(path, sig, other.publicKey));
    // A genuine signature by the wrong key must fail just as the right signature does under the
    // wrong key.
    EXPECT_FALSE(VerifyFileSignature(path, other.Sign(content), signer.publicKey));
    EXPECT_FALSE(VerifyFileSignature(path, sig.substr(1), signer.publicKey));
    EXPECT_FALSE(VerifyFileSignature(path, "", signer.publicKey));
    // One appended byte is enough to fail, which shows that the signature covers the file to its
    // end.
    std::ofstream(path, std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(VerifyFileSignature(path, sig, signer.publicKey));
    std::remove(path.c_str());
    // With the file gone the answer is a plain false, not an exception.
    EXPECT_FALSE(VerifyFileSignature(path, sig, signer.publicKey));
    // 64 digits is the right length for a 32-byte key, so it is the non-hex letter that causes the
    // refusal.
    EXPECT_EQ(PublicKeyFromHex(std::string(64, 'g')), "");
    EXPECT_EQ(BuiltInPublicKey().size(), kPublicKeyBytes);
}

}  // namespace
}  // namespace sv::update
