#include "document/tape_file.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <random>

#include "document/editing.h"
#include "document/text_codec.h"
#include "document/undo.h"

namespace sv {

namespace {

constexpr std::u16string_view kHeaderStart = u"<QORCalculatorHeader>";
constexpr std::u16string_view kHeaderEnd = u"</QORCalculatorHeader>";
constexpr std::u16string_view kConfigPrefix = u"# Tovrine Config Line. Do not edit! Config: ";

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// String-to-integer as the file format reads numbers: leading blanks and a sign,
// digits up to the first other character, 0 without digits; clamped to int.
int ReadInt(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        v = v * 10 + (s[i] - u'0');
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::u16string Number(long long v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

TextEncoding DefaultEncoding(FileType type) {
    switch (type) {
        case FileType::NativeFile: return TextEncoding::Utf8Bom;
        case FileType::LegacyFile: return TextEncoding::Utf8;
        default: return TextEncoding::Ansi;
    }
}

// A separator that is a digit, a sign of an expression, a letter or a control
// character would change what every number means: such a value is ignored (0
// stands for a value the file does not give). A usable decimal separator is
// always taken; when the file names no thousands separator and its decimal
// separator is the tape's thousands separator, the two trade places. A pair
// that would still use one character for both is ignored as a whole.
void ApplySeparators(Tape& tape, char16_t decimal, char16_t thousands) {
    auto usable = [](char16_t c) {
        return c >= 0x20 && !(c >= u'0' && c <= u'9') && !IsNameStartChar(c) &&
               std::u16string_view(u"+-*/^%=();|?").find(c) == std::u16string_view::npos;
    };
    const bool decimalGiven = usable(decimal);
    const bool thousandsGiven = usable(thousands);
    char16_t newThousands = thousandsGiven ? thousands : tape.thousandsSeparator;
    char16_t newDecimal = tape.decimalSeparator;
    if (decimalGiven && decimal != newThousands) {
        newDecimal = decimal;
    } else if (decimalGiven && !thousandsGiven) {
        newDecimal = decimal;
        newThousands = tape.decimalSeparator;
    }
    if (newDecimal == newThousands) return;
    tape.decimalSeparator = newDecimal;
    tape.thousandsSeparator = newThousands;
}

// The earlier product kept its settings in a first line of fixed form: the
// characters at 45, 46 and 47 are decimal separator, thousands separator and
// decimals. Only characters before the line's end are read, so a short line can
// neither pick up a line break as a separator nor take the next line with it.
void ApplyConfigLine(std::u16string& text, Tape& tape) {
    if (text.size() < kConfigPrefix.size() ||
        std::u16string_view(text).substr(0, kConfigPrefix.size()) != kConfigPrefix)
        return;
    const size_t end = std::min(text.find_first_of(u"\r\n", kConfigPrefix.size()), text.size());
    ApplySeparators(tape, end > 45 ? text[45] : char16_t{0}, end > 46 ? text[46] : char16_t{0});
    if (end > 47 && text[47] >= u'0' && text[47] <= u'8') tape.decimals = text[47] - u'0';
    size_t cut = end;
    if (cut < text.size()) {
        ++cut;
        if (cut < text.size() && IsBreak(text[cut]) && text[cut] != text[end]) ++cut;
    }
    text.erase(0, cut);
}

// Reads the header block off the front of the text (one erase at the end, so a
// long text is not shifted once per header line) and applies it to the tape.
void ParseHeader(TapeFile& file, Tape& tape) {
    std::u16string& text = file.text;
    auto& headerMap = file.headerMap;
    const std::u16string& lineSeparator = file.lineSeparator;
    const size_t firstEnd = std::min(text.find_first_of(u"\r\n"), text.size());
    if (std::u16string_view(text).substr(0, firstEnd) != kHeaderStart) {
        ApplyConfigLine(text, tape);
        return;
    }
    // Step over the break after a line: the detected separator, or a single CR or
    // LF where a file mixes them (so no character of the body is swallowed).
    auto skipBreak = [&](size_t end) {
        if (end >= text.size()) return text.size();
        if (text.compare(end, lineSeparator.size(), lineSeparator) == 0) return end + lineSeparator.size();
        return end + 1;
    };
    // A header that never ends (a file cut short or edited by hand) would take
    // the whole body with it: then it ends at the first line that is no KEY=value,
    // and what was read after that line is the body's.
    auto keyLine = [](std::u16string_view line, size_t eq) {
        return eq != std::u16string_view::npos && eq > 0 &&
               std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(eq), [](char16_t c) {
                   return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
               });
    };
    std::map<std::u16string, std::u16string> afterCut;
    size_t cut = std::u16string::npos;
    size_t pos = skipBreak(firstEnd);
    bool closed = false;
    while (pos < text.size()) {
        const size_t start = pos;
        const size_t end = std::min(text.find_first_of(u"\r\n", pos), text.size());
        const std::u16string_view line = std::u16string_view(text).substr(pos, end - pos);
        pos = skipBreak(end);
        if (line.empty() || line == kHeaderEnd) {
            closed = true;
            break;
        }
        const size_t eq = line.find(u'=');
        if (cut == std::u16string::npos && !keyLine(line, eq)) cut = start;
        if (eq == std::u16string_view::npos || eq == 0 || eq + 1 >= line.size()) continue;
        (cut == std::u16string::npos ? headerMap : afterCut)[std::u16string(line.substr(0, eq))] =
            std::u16string(line.substr(eq + 1));
    }
    if (closed) {
        for (auto& [key, value] : afterCut) headerMap[key] = std::move(value);
    } else if (cut != std::u16string::npos) {
        pos = cut;
    }
    text.erase(0, pos);

    auto first = [&](const char16_t* key) {
        const auto it = headerMap.find(key);
        return it == headerMap.end() ? char16_t{0} : it->second[0];
    };
    ApplySeparators(tape, first(u"DECSEP"), first(u"THOUSEP"));
    if (auto it = headerMap.find(u"DECIMALS"); it != headerMap.end()) {
        const int d = ReadInt(it->second);
        if (d >= 0 && d <= 8) tape.decimals = d;
    }
    if (auto it = headerMap.find(u"TXTMODE"); it != headerMap.end())
        tape.calculatorMode = it->second != u"1";
}

}  // namespace

FileType TapeFile::ClassifyPath(std::u16string_view text, const std::string& path) {
    if (text.size() > kHeaderStart.size() && text.substr(0, kHeaderStart.size()) == kHeaderStart)
        return FileType::NativeFile;
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FileType::PlainText;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "smvl") return FileType::NativeFile;
    if (ext == "tvd") return FileType::LegacyFile;
    if (ext == "ant") return FileType::AntFile;
    return FileType::PlainText;
}

std::u16string TapeFile::NewUuid() {
    unsigned char bits[16];
    try {
        std::random_device rd;
        for (size_t i = 0; i < sizeof bits; i += 4) {
            const auto r = rd();
            for (size_t k = 0; k < 4; ++k) bits[i + k] = static_cast<unsigned char>(r >> (8 * k));
        }
    } catch (...) {
        std::mt19937_64 rng(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&bits)) ^
                            static_cast<unsigned long long>(std::random_device::result_type{}));
        for (auto& b : bits) b = static_cast<unsigned char>(rng());
    }
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (unsigned char b : bits) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

bool TapeFile::Has(const std::u16string& key) const { return headerMap.count(key) != 0; }

std::u16string& TapeFile::Value(const std::u16string& key) { return headerMap[key]; }

int TapeFile::ConfigVersion() const {
    const auto it = headerMap.find(u"CFGVER");
    return it == headerMap.end() ? 1 : ReadInt(it->second);
}

bool TapeFile::UsesExtendedSyntax() const {
    const auto it = headerMap.find(u"EXTSYN");
    return it != headerMap.end() && it->second == u"1";
}

void TapeFile::Close() {
    open_ = false;
    path.clear();
    headerMap.clear();
    stamp = {};
}

bool TapeFile::ChangedOnDisk() const {
    if (path.empty() || !stamp.valid) return false;
    const FileStamp now = ReadFileStamp(path);
    return now.valid && now != stamp;
}

bool TapeFile::Load(const std::string& filePath) {
    if (open_) {
        lastError = "the document already holds an open file";
        return false;
    }
    std::string bytes;
    FileStamp read;
    if (!ReadFileBytes(filePath, maxFileBytes, bytes, &lastError, &read)) return false;
    if (!LoadBytes(std::move(bytes), filePath)) return false;
    stamp = read;
    open_ = true;
    return true;
}

bool TapeFile::LoadBytes(std::string bytes, const std::string& filePath) {
    if (open_) {
        lastError = "the document already holds an open file";
        return false;
    }
    lastError.clear();
    headerMap.clear();
    stamp = {};
    lineSeparator = u"\n";
    try {
        text.clear();
        if (bytes.empty()) {
            path = filePath;
            fileType = ClassifyPath(text, filePath);
            encoding = DefaultEncoding(fileType);
            return true;
        }
        const std::string_view b(bytes);
        if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
            encoding = TextEncoding::Utf16Le;
            text = DecodeUtf16(b.substr(2), false);
        } else if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
            encoding = TextEncoding::Utf16Be;
            text = DecodeUtf16(b.substr(2), true);
        } else if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
            const std::string_view rest = b.substr(3);
            const bool valid = IsValidUtf8(rest);
            encoding = valid ? TextEncoding::Utf8Bom : TextEncoding::Ansi;
            text = valid ? DecodeUtf8(rest) : DecodeAnsi(rest);
        } else if (IsValidUtf8(b)) {
            encoding = TextEncoding::Utf8;
            text = DecodeUtf8(b);
        } else {
            encoding = TextEncoding::Ansi;
            text = DecodeAnsi(b);
        }
        bytes.clear();
        bytes.shrink_to_fit();

        const size_t brk = text.find_first_of(u"\r\n");
        if (brk != std::u16string::npos) {
            lineSeparator.assign(1, text[brk]);
            if (brk + 1 < text.size() && IsBreak(text[brk + 1]) && text[brk + 1] != text[brk])
                lineSeparator.push_back(text[brk + 1]);
        }
        fileType = ClassifyPath(text, filePath);
        if (fileType == FileType::NativeFile || fileType == FileType::LegacyFile) ParseHeader(*this, owner_);
    } catch (const std::bad_alloc&) {
        text.clear();
        headerMap.clear();
        lastError = "not enough memory to hold the file";
        return false;
    }
    path = filePath;
    return true;
}


bool TapeFile::Write(const std::string& target, const std::u16string& uuid) {
    std::string bytes;
    if (!Encode(uuid, bytes)) return false;
    // What we write must open again.
    if (bytes.size() > maxFileBytes) {
        lastError = "the file would be larger than " + std::to_string(maxFileBytes >> 20) +
                    " MiB, too large to open again";
        return false;
    }
    FileStamp written;
    if (!WriteFileAtomically(target, bytes, &lastError, &written)) return false;
    stamp = written;
    return true;
}

void TapeFile::AppendHead(const std::u16string& uuid, std::u16string& all) {
    // A text whose first line is the header's opening line would be read back
    // as a header, and the lines below it lost: it goes out with a header.
    if (fileType != FileType::NativeFile && owner_.LineCount() > 1 && owner_.Line(0)->text == kHeaderStart)
        fileType = FileType::NativeFile;
    if (fileType == FileType::NativeFile) lineSeparator = u"\n";
    if (fileType != FileType::NativeFile) return;
    headerMap[u"CFGVER"] = u"1";
    if (!uuid.empty() && !Has(u"UUID")) headerMap[u"UUID"] = uuid;
    headerMap[u"DECSEP"] = std::u16string(1, owner_.decimalSeparator);
    headerMap[u"THOUSEP"] = std::u16string(1, owner_.thousandsSeparator);
    headerMap[u"EXTSYN"] = owner_.variables.empty() ? u"0" : u"1";
    headerMap[u"TXTMODE"] = owner_.calculatorMode ? u"0" : u"1";
    headerMap[u"CARETLINE"] = Number(owner_.caretLine);
    headerMap[u"CARETLINEOFFSET"] = Number(owner_.caretColumn);
    std::u16string varinfo;
    for (const auto& [key, v] : owner_.variables) {
        if (!v) continue;
        varinfo += v->name + u"(" + Number(v->hotkey) + u"," + v->operatorText + u")";
    }
    headerMap[u"VARINFO"] = varinfo;
    headerMap[u"DECIMALS"] = Number(owner_.decimals);

    all += kHeaderStart;
    all += u'\n';
    for (const auto& [key, value] : headerMap) {
        all += key;
        all += u'=';
        all += value;
        all += u'\n';
    }
    all += kHeaderEnd;
    all += u'\n';
}

bool TapeFile::EncodeHead(const std::u16string& uuid, std::u16string& head) {
    try {
        head.clear();
        AppendHead(uuid, head);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return encoding == TextEncoding::Utf8Bom || encoding == TextEncoding::Utf16Le ||
           encoding == TextEncoding::Utf16Be;
}

std::string EncodeLines(const std::u16string& head, const UndoSnapshot& lines, std::u16string_view separator,
                        TextEncoding encoding) {
    std::u16string all;
    all.reserve(head.size() + lines.characters);
    all += head;
    lines.AppendText(all, separator);
    switch (encoding) {
        case TextEncoding::Utf16Le: return EncodeUtf16(all, false, "\xFF\xFE");
        case TextEncoding::Utf16Be: return EncodeUtf16(all, true, "\xFE\xFF");
        default: return EncodeUtf8(all, "\xEF\xBB\xBF");
    }
}

bool TapeFile::Encode(const std::u16string& uuid, std::string& bytes) {
    try {
        std::u16string all;
        AppendHead(uuid, all);
        owner_.AppendText(all, lineSeparator);

        // Characters that the ANSI code page lacks would be lost as "?": such a
        // text goes out as UTF-8 with a byte order mark, which Load recognises.
        bytes.clear();
        if (encoding == TextEncoding::Ansi) {
            bytes = EncodeAnsi(all);
            if (std::count(bytes.begin(), bytes.end(), '?') != std::count(all.begin(), all.end(), u'?'))
                encoding = TextEncoding::Utf8Bom;
        }
        switch (encoding) {
            case TextEncoding::Utf16Le: bytes = EncodeUtf16(all, false, "\xFF\xFE"); break;
            case TextEncoding::Utf16Be: bytes = EncodeUtf16(all, true, "\xFE\xFF"); break;
            case TextEncoding::Utf8Bom: bytes = EncodeUtf8(all, "\xEF\xBB\xBF"); break;
            case TextEncoding::Utf8: bytes = EncodeUtf8(all); break;
            case TextEncoding::Ansi: bytes = EncodeAnsi(all); break;
        }
        // Bytes without a mark must read back as the same text: ANSI bytes that
        // form valid UTF-8, or a start that Load takes for a byte order mark,
        // go out as UTF-8 with a mark instead.
        if (encoding == TextEncoding::Ansi || encoding == TextEncoding::Utf8) {
            const bool marked = bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 ||
                                bytes.rfind("\xFE\xFF", 0) == 0;
            const bool readsAsUtf8 = encoding == TextEncoding::Ansi &&
                                     std::any_of(bytes.begin(), bytes.end(),
                                                 [](char b) { return static_cast<unsigned char>(b) >= 0x80; }) &&
                                     IsValidUtf8(bytes);
            if (marked || readsAsUtf8) {
                encoding = TextEncoding::Utf8Bom;
                bytes = EncodeUtf8(all, "\xEF\xBB\xBF");
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        lastError = "not enough memory to write the file";
        return false;
    }
}

bool TapeFile::SaveAs(const std::string& newPath, const std::u16string& uuid) {
    // A failed save must leave the document as it was, ready to be saved again.
    const auto oldHeader = headerMap;
    const FileType oldType = fileType;
    const TextEncoding oldEncoding = encoding;
    const std::u16string oldSeparator = lineSeparator;

    const FileType type = ClassifyPath({}, newPath);
    if (type != fileType) {
        fileType = type;
        encoding = DefaultEncoding(type);
    }
    if (fileType != FileType::NativeFile) headerMap.clear();
    headerMap.erase(u"UUID");
    if (!Write(newPath, uuid)) {
        headerMap = oldHeader;
        fileType = oldType;
        encoding = oldEncoding;
        lineSeparator = oldSeparator;
        return false;
    }
    path = newPath;
    open_ = true;
    return true;
}

bool TapeFile::Save() {
    if (path.empty()) {
        lastError = "the document has no file name";
        return false;
    }
    if (!Write(path, u"")) return false;
    open_ = true;
    return true;
}

namespace {

// VARINFO: name(hotkey,operator)name(hotkey,operator)...
void ApplyVarInfo(Tape& tape, const std::u16string& info) {
    // Who holds each hotkey, kept as entries are applied: a walk over every
    // variable per entry would make a long list quadratic.
    std::vector<Variable*> holders[11];
    for (auto& [key, other] : tape.variables)
        if (other && other->hotkey >= 1 && other->hotkey <= 10) holders[other->hotkey].push_back(other.get());
    size_t pos = 0;
    while (pos < info.size()) {
        const size_t open = info.find(u'(', pos);
        if (open == std::u16string::npos) break;
        const size_t close = info.find(u')', open);
        if (close == std::u16string::npos) break;
        const std::u16string_view name = std::u16string_view(info).substr(pos, open - pos);
        const std::u16string_view inside = std::u16string_view(info).substr(open + 1, close - open - 1);
        pos = close + 1;
        Variable* v = tape.FindVariable(name);
        if (!v) continue;
        const size_t comma = inside.find(u',');
        const int hotkey = ReadInt(inside.substr(0, comma));
        if (hotkey >= 0 && hotkey <= 10) {
            // One holder per hotkey, whatever the file says.
            if (hotkey > 0) {
                for (Variable* other : holders[hotkey])
                    if (other != v && other->hotkey == hotkey) other->hotkey = 0;
                holders[hotkey].assign(1, v);
            }
            v->hotkey = hotkey;
        }
        if (comma != std::u16string_view::npos) {
            const std::u16string_view rest = inside.substr(comma + 1);
            v->operatorText = std::u16string(rest.substr(0, rest.find(u',')));
        }
    }
}

// Shares of the whole load, in 1/1000, that each stage reports up to.
constexpr int kReadShare = 50;
constexpr int kInsertShare = 550;
constexpr int kComputeShare = 950;

// Computes every closed block of one line, with the chain below it. A chain is
// walked once: its result lines closed at once by another separator are blocks
// of one line too, and computing each from the top again would be quadratic.
void RecomputeBlocksOfOneLine(Tape& tape) {
    for (int i = 0; i + 1 < tape.LineCount(); ++i) {
        if (tape.Line(i)->kind != LineKind::Calculation || tape.Line(i + 1)->kind != LineKind::Separator ||
            (i > 0 && tape.Line(i - 1)->kind == LineKind::Calculation))
            continue;
        const int next = tape.RecomputeChainAt(i);
        i = std::max(i, next - 2);
    }
}

bool LoadTapeWith(Tape& tape, TapeFile& file, UndoHistory* undo, const std::function<bool()>& load,
                  LoadControl* control) {
    const char16_t decimalSeparator = tape.decimalSeparator;
    const char16_t thousandsSeparator = tape.thousandsSeparator;
    const int decimals = tape.decimals;
    const bool calculatorMode = tape.calculatorMode;
    auto restore = [&] {
        tape.decimalSeparator = decimalSeparator;
        tape.thousandsSeparator = thousandsSeparator;
        tape.decimals = decimals;
        tape.calculatorMode = calculatorMode;
    };
    // Once cancelled the tape is thrown away: nothing needs restoring.
    auto cancelled = [&] {
        if (!control || !control->Cancelled()) return false;
        file.Close();
        file.lastError = "cancelled";
        return true;
    };
    if (control) control->Stage(0, kReadShare);
    if (!load()) {
        restore();
        return false;
    }
    if (file.fileType == FileType::NativeFile && file.ConfigVersion() >= 2) {
        const int version = file.ConfigVersion();
        restore();
        file.Close();
        file.lastError = "written by a newer version of the program (configuration version " +
                         std::to_string(version) + ")";
        return false;
    }
    if (CountLines(file.text) > kMaxDocumentLines) {
        restore();
        file.Close();
        file.text.clear();
        file.lastError = "more than " + std::to_string(kMaxDocumentLines) + " lines";
        return false;
    }
    std::u16string text = std::move(file.text);
    file.text.clear();

    // The mode first: the empty line that Clear leaves is read in it.
    if (!file.Has(u"TXTMODE")) tape.calculatorMode = file.fileType != FileType::PlainText;
    tape.Clear(true);
    if (undo) undo->Reset();
    if (cancelled()) return false;
    if (control) control->Stage(kReadShare, kInsertShare);
    // While the text goes in, the file's decimals apply; a number rounded to them
    // as it is read would be laid out into the text, and the digits the program's
    // own decimals keep would be lost for good. It is rounded in the reading below.
    const bool roundLines = tape.roundLines;
    if (tape.decimals != decimals) tape.roundLines = false;
    if (!text.empty()) InsertFileText(tape, std::move(text), control);
    tape.roundLines = roundLines;
    if (cancelled()) return false;
    if (control) control->Stage(kInsertShare, kComputeShare);

    if (tape.calculatorMode) {
        const TapeLine* current = tape.CurrentLine();
        const int before = current ? static_cast<int>(current->text.size()) : 0;
        const bool settingsChanged = decimalSeparator != tape.decimalSeparator ||
                                     thousandsSeparator != tape.thousandsSeparator || decimals != tape.decimals;
        if (decimalSeparator != tape.decimalSeparator || thousandsSeparator != tape.thousandsSeparator)
            tape.ChangeSeparators(decimalSeparator, thousandsSeparator);
        if (decimals != tape.decimals) {
            tape.decimals = decimals;
            tape.RelayoutSeparatorLines();
            // A block of one line was laid out with the file's decimals while the
            // text went in, and RecomputeAll passes it by: lay it out again now,
            // before the reading below, so that what is kept is what its text says,
            // as after any other load (and after saving and loading again).
            RecomputeBlocksOfOneLine(tape);
        }
        tape.RetokenizeAll(!settingsChanged);
        if (cancelled()) return false;
        if (control) control->Stage((kInsertShare + kComputeShare) / 2, kComputeShare);
        tape.RecomputeAll();
        // The reading above cleared the errors of blocks of one line, which
        // RecomputeAll passes by: a failed one must still say so.
        RecomputeBlocksOfOneLine(tape);
        if (cancelled()) return false;
        tape.RelayoutSeparatorLines();
        current = tape.CurrentLine();
        const int after = current ? static_cast<int>(current->text.size()) : 0;
        tape.caretColumn = std::max(0, tape.caretColumn + after - before);
        if (auto it = file.headerMap.find(u"VARINFO"); it != file.headerMap.end())
            ApplyVarInfo(tape, it->second);
    }

    if (control) control->Stage(kComputeShare, 1000);
    const auto line = file.headerMap.find(u"CARETLINE");
    const auto column = file.headerMap.find(u"CARETLINEOFFSET");
    tape.SetCaret(0, 0);
    if (line != file.headerMap.end() && column != file.headerMap.end())
        tape.SetCaret(std::max(0, ReadInt(line->second)), std::max(0, ReadInt(column->second)));
    if (control) control->Report(1, 1);
    return true;
}

}  // namespace

bool LoadTape(Tape& tape, TapeFile& file, UndoHistory* undo, const std::string& path, LoadControl* control) {
    return LoadTapeWith(tape, file, undo, [&] { return file.Load(path); }, control);
}

bool LoadTapeFromBytes(Tape& tape, TapeFile& file, UndoHistory* undo, std::string bytes,
                       const std::string& path) {
    return LoadTapeWith(tape, file, undo, [&] { return file.LoadBytes(std::move(bytes), path); }, nullptr);
}

}  // namespace sv
