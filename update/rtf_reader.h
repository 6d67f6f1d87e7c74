#pragma once
// A small reader for the common subset of RTF that release notes use: groups,
// paragraphs and line breaks, tabs, bold, italic, underline, font size, colours from
// the colour table, \'hh bytes in the declared code page and \uN characters. Font
// and style tables, document information, pictures and unknown \* destinations are
// skipped. Depth and size are bounded, so any input ends in a result. No Qt: the
// desktop program turns the result into a QTextDocument.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv::update {

constexpr std::size_t kRtfMaxBytes = 4u << 20;
constexpr int kRtfMaxDepth = 128;
// Release notes run to a few hundred pieces; each becomes a block or a run of
// the window's text, so millions of empty paragraphs would hold the window up.
constexpr std::size_t kRtfMaxPieces = 20000;

struct RtfFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;  // \fs: 12 pt
    int color = 0;        // \cf: an index into RtfDocument::colors
    bool operator==(const RtfFormat&) const = default;
};

struct RtfPiece {
    bool paragraphEnd = false;  // a paragraph break; text is empty then
    std::u16string text;
    RtfFormat format;
};

struct RtfDocument {
    // The colour table: 0xRRGGBB, or -1 for the automatic colour.
    std::vector<std::int32_t> colors{-1};
    std::vector<RtfPiece> pieces;
    bool truncated = false;  // the input passed a bound; what came before is kept
    // All text with paragraph breaks as '\n'.
    std::u16string PlainText() const;
};

RtfDocument ReadRtf(std::string_view bytes);

}  // namespace sv::update
