/*
 * Turns RTF bytes into a list of formatted text runs and paragraph ends in a single pass. Run
 * splits the input into braces, control words and plain characters; Word and Symbol change the
 * state on top of the group stack or emit text through Char, which joins characters of equal
 * format into one piece. Bytes that need the code page gather in bytes_ and must be flushed before
 * anything that changes group, format or code page. Reaching a bound sets truncated and keeps what
 * was read so far.
 */
#include "update/rtf_reader.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <string>

namespace sv::update {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes of a code page to UTF-16; Windows-1252 when the page is unknown here.
std::u16string DecodeCodePage(const std::string& bytes, int codePage) {
    std::u16string out;
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-16LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // With no converter at all, each byte becomes the character of the same number, which is
        // Latin-1.
        for (unsigned char b : bytes) out.push_back(b);
        return out;
    }
    std::string in = bytes;
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    std::array<char, 512> buffer{};
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // The output is little-endian, low byte first. A character beyond U+FFFF arrives as two
        // surrogates, which are stored one after the other.
        for (char* p = buffer.data(); p + 1 < outPtr; p += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                (static_cast<unsigned char>(p[1]) << 8)));
        // E2BIG only means that the buffer is full: iconv has moved inPtr on, and the next round
        // continues there. Other errors leave the input at the offending byte, so it is stepped
        // over by hand or the loop would never end.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte the page does not define: a replacement character, then go on.
            out.push_back(u'\uFFFD');
            ++inPtr;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

// What a group inherits and gives back: '{' copies the top entry and '}' drops it, so a change
// made inside a group ends with that group.
struct GroupState {
    RtfFormat format;
    bool skip = false;       // inside a destination whose text is not shown
    bool colorTable = false;
    int unicodeSkip = 1;     // \ucN
};

class Reader {
public:
    explicit Reader(std::string_view input) : in_(input) {
        if (in_.size() > kRtfMaxBytes) {
            in_ = in_.substr(0, kRtfMaxBytes);
            doc_.truncated = true;
        }
        // The base entry for text outside any group. It is never popped, so state() always has an
        // entry to return.
        stack_.push_back(GroupState());
    }

    RtfDocument Run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                // Waiting bytes belong to the enclosing group and must take its format and skip
                // flag before the stack changes.
                FlushBytes();
                // The base entry counts too, so 127 groups can be open and the 128th ends the
                // reading.
                if (stack_.size() >= static_cast<std::size_t>(kRtfMaxDepth)) {
                    doc_.truncated = true;
                    break;
                }
                stack_.push_back(stack_.back());
                starPending_ = false;
            } else if (c == '}') {
                FlushBytes();
                pendingSkip_ = 0;
                if (stack_.size() > 1) stack_.pop_back();
            } else if (c == '\\') {
                ControlSymbolOrWord();
            } else if (c == '\r' || c == '\n') {
                // Line breaks of the file itself mean nothing.
            } else {
                if (SkipOneForUnicode()) continue;
                if (static_cast<unsigned char>(c) >= 0x80) {
                    // High bytes are collected rather than decoded singly, because a character of
                    // a multi-byte code page may span several of them.
                    bytes_.push_back(c);
                } else {
                    FlushBytes();
                    Char(static_cast<char16_t>(c));
                }
            }
        }
        FlushBytes();
        return std::move(doc_);
    }

private:
    GroupState& state() { return stack_.back(); }

    bool SkipOneForUnicode() {
        if (pendingSkip_ <= 0) return false;
        --pendingSkip_;
        return true;
    }

    void ControlSymbolOrWord() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        // A control symbol is a single non-letter and takes neither a parameter nor a delimiter.
        if (!IsLetter(c)) {
            ++pos_;
            Symbol(c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        const std::size_t digits = pos_;
        // Ten digits at most keep param within long long; the range checks follow in Word.
        while (pos_ < in_.size() && IsDigit(in_[pos_]) && pos_ - digits < 10) {
            param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        hasParam = pos_ > digits;
        if (negative) param = -param;
        // Just one space is taken: "\b  x" leaves one space as text before the x.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
        Word(word, hasParam, param);
    }

    void Symbol(char c) {
        if (c == '\'') {
            // \'e4 gives 14 * 16 + 4 = 228. When two hex digits do not follow, only the apostrophe
            // is consumed and the rest is read as ordinary text.
            if (pos_ + 1 < in_.size() && HexValue(in_[pos_]) >= 0 && HexValue(in_[pos_ + 1]) >= 0) {
                const char byte = static_cast<char>(HexValue(in_[pos_]) * 16 + HexValue(in_[pos_ + 1]));
                pos_ += 2;
                // The whole escape counts as one fallback character, so the test comes after both
                // digits are consumed.
                if (SkipOneForUnicode()) return;
                bytes_.push_back(byte);
            }
            return;
        }
        FlushBytes();
        if (c == '*') {
            starPending_ = true;
            return;
        }
        if (SkipOneForUnicode()) return;
        switch (c) {
        case '\\':
        case '{':
        case '}': Char(static_cast<char16_t>(c)); break;
        case '~': Char(u'\u00A0'); break;
        case '_': Char(u'\u2011'); break;
        case '\r':
        case '\n': Paragraph(); break;
        default: break;  // \- optional hyphen and anything unknown
        }
    }

    void Word(std::string_view w, bool hasParam, long long param) {
        // Must come first: the word may change the format or code page that the waiting bytes were
        // written under.
        FlushBytes();
        const bool star = starPending_;
        starPending_ = false;
        // Destinations whose content is not text.
        if (w == "fonttbl" || w == "stylesheet" || w == "info" || w == "pict" || w == "header" ||
            w == "footer" || w == "object" || w == "listtable" || w == "listoverridetable" ||
            star) {
            // Set on the current group, so the skipping covers nested groups by inheritance and
            // ends at the matching '}'.
            state().skip = true;
            return;
        }
        if (w == "colortbl") {
            state().colorTable = true;
            // Char tests colorTable before skip, so the ';' separators still reach it although no
            // text is shown.
            state().skip = true;
            colorStart_ = true;
            return;
        }
        GroupState& s = state();
        if (s.colorTable) {
            ColorWord(w, param);
            return;
        }
        // A switch without a parameter turns on: \b and \b1 start bold, \b0 ends it.
        const bool on = !hasParam || param != 0;
        if (w == "u") {
            long long code = param;
            if (code < 0) code += 65536;
            if (!hasParam) return;
            if (!s.skip && code >= 0 && code <= 0xFFFF) Char(static_cast<char16_t>(code));
            pendingSkip_ = s.unicodeSkip;
            return;
        }
        if (SkipOneForUnicode()) return;
        // Parameters out of range fall back to a default. Words not listed are ignored, while the
        // text after them is kept.
        if (w == "par") Paragraph();
        else if (w == "line") Char(u'\u2028');
        else if (w == "tab") Char(u'\t');
        else if (w == "b") s.format.bold = on;
        else if (w == "i") s.format.italic = on;
        else if (w == "ul") s.format.underline = on;
        else if (w == "ulnone") s.format.underline = false;
        else if (w == "fs") s.format.halfPoints = hasParam && param >= 2 && param <= 3276 ? static_cast<int>(param) : 24;
        else if (w == "cf") s.format.color = hasParam && param >= 0 && param < 4096 ? static_cast<int>(param) : 0;
        else if (w == "plain") s.format = RtfFormat();
        else if (w == "uc") s.unicodeSkip = hasParam && param >= 0 && param <= 16 ? static_cast<int>(param) : 1;
        else if (w == "ansicpg") codePage_ = hasParam && param > 0 && param < 100000 ? static_cast<int>(param) : 1252;
        else if (w == "emdash") Char(u'\u2014');
        else if (w == "endash") Char(u'\u2013');
        else if (w == "bullet") Char(u'\u2022');
        else if (w == "lquote") Char(u'\u2018');
        else if (w == "rquote") Char(u'\u2019');
        else if (w == "ldblquote") Char(u'\u201C');
        else if (w == "rdblquote") Char(u'\u201D');
        else if (w == "emspace" || w == "enspace") Char(u' ');
    }

    // Inside \colortbl: \redN \greenN \blueN, each entry ended by ';'.
    void ColorWord(std::string_view w, long long param) {
        // Clamping to one byte keeps a channel from spilling into its neighbour:
        // \red255\green128\blue0 gives 0xFF8000, and \red300 counts as 255.
        const int v = static_cast<int>(param < 0 ? 0 : param > 255 ? 255 : param);
        // The first colour word of an entry clears the previous colour, so channels not named are
        // 0.
        if (colorStart_) {
            color_ = 0;
            colorStart_ = false;
        }
        if (w == "red") color_ = (color_ & 0x00FFFF) | (v << 16);
        else if (w == "green") color_ = (color_ & 0xFF00FF) | (v << 8);
        else if (w == "blue") color_ = (color_ & 0xFFFF00) | v;
    }

    void Char(char16_t ch) {
        GroupState& s = state();
        if (s.colorTable) {
            if (ch == u';') {
                // An entry without colour words is the automatic colour.
                const std::int32_t entry = colorStart_ ? -1 : color_;
                // The first entry replaces the preset colors[0] and later ones are appended.
                // "\colortbl;\red255\green0\blue0;" thus gives -1 at index 0 and 0xFF0000 at index
                // 1, which \cf1 selects.
                if (!firstColorSeen_) doc_.colors[0] = entry;
                else if (doc_.colors.size() < 4096) doc_.colors.push_back(entry);
                firstColorSeen_ = true;
                colorStart_ = true;
            }
            return;
        }
        if (s.skip) return;
        // Only a new piece counts against the bound; a character of the same format extends the
        // last one. A paragraph end is never extended.
        if (!doc_.pieces.empty() && !doc_.pieces.back().paragraphEnd &&
            doc_.pieces.back().format == s.format) {
            doc_.pieces.back().text.push_back(ch);
        } else if (Room()) {
            RtfPiece p;
            p.text.push_back(ch);
            p.format = s.format;
            doc_.pieces.push_back(std::move(p));
        }
    }

    // Whether another piece may be added; at the bound the reading ends.
    bool Room() {
        if (doc_.pieces.size() < kRtfMaxPieces) return true;
        doc_.truncated = true;
        // Moving to the end of the input makes the loop in Run stop by itself.
        pos_ = in_.size();
        return false;
    }

    void Paragraph() {
        // Skip is tested first, so paragraphs in a hidden group neither use up pieces nor mark the
        // document truncated.
        if (state().skip || !Room()) return;
        RtfPiece p;
        p.paragraphEnd = true;
        p.format = state().format;
        doc_.pieces.push_back(std::move(p));
    }

    void FlushBytes() {
        if (bytes_.empty()) return;
        const std::u16string text = DecodeCodePage(bytes_, codePage_);
        bytes_.clear();
        for (char16_t ch : text) Char(ch);
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<GroupState> stack_;
    RtfDocument doc_;
    std::string bytes_;  // \'hh and raw high bytes waiting for their code page
    // Kept outside the group state, so \ansicpg holds until the next one, even after its group
    // closes.
    int codePage_ = 1252;
    int pendingSkip_ = 0;
    bool starPending_ = false;
    // True while the current colour entry has had no colour word; a ';' then records -1.
    bool colorStart_ = true;
    bool firstColorSeen_ = false;
    std::int32_t color_ = 0;
};

}  // namespace

std::u16string RtfDocument::PlainText() const {
    std::u16string out;
    for (const RtfPiece& p : pieces) {
        if (p.paragraphEnd) out.push_back(u'\n');
        else out += p.text;
    }
    return out;
}

RtfDocument ReadRtf(std::string_view bytes) { return Reader(bytes).Run(); }

}  // namespace sv::update
