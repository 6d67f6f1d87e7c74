// sumvelle-cli: computes a tape file (or standard input) with the same engine and
// document core as the desktop program, optionally types a key script into it,
// and prints the tape, its lines as JSON, or the current result.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/key_script.h"
#include "document/editor.h"
#include "document/tape_file.h"
#include "document/text_codec.h"
#include "engine/tape.h"

namespace {

using namespace sv;

// The ranges, defaults and option names given here are repeated in Options and ParseOptions and
// have to be changed together with them.
constexpr const char* kUsage = R"(Usage: sumvelle-cli [OPTIONS] [FILE]

Computes a tape exactly as the desktop program computes a document that it opens,
and prints it. FILE is a ".smvl" document, an earlier ".tvd" or ".ant" file, or
plain text (UTF-8, UTF-16 with byte order mark, or Windows-1252); it must be a
regular file. Without FILE, or with "-", standard input is read as a ".smvl"
document (calculator mode).

Keys:
  --keys SCRIPT          after loading, type SCRIPT through the editor: plain
                         characters are typed, a newline is Enter, {Name} is a key:
                         Enter Tab Backspace Delete Left Right Up Down Home End
                         PageUp PageDown, with optional Ctrl+ and Shift+ prefixes
                         ({Ctrl+Home}, {Shift+Right}, {Ctrl+Shift+Left}, {Ctrl+3}
                         for variable shortcut 3), and {Undo} {Redo} {SelectAll};
                         {{ types a literal "{"
  --keys-file F          the same, with the script read from file F (UTF-8)

Settings:
  --decimals N           decimals of results, 0..8 (default 2)
  --indentation N        width of the number column, 0..19 (default 10)
  --round MODE           nothing | results | all (default results)
  --decimal-separator C  default: the locale's, else "."
  --thousands-separator C  default: the locale's, else ","

Output:
  --format text          the tape's lines, one per output line (default)
  --format json          {"lines": [{"text", "kind", "error", "message", "value"}...],
                          "caret": {"line", "column"}}
  --total                only the current result (what Copy takes) at the caret
                         where the key script left it, else at the end of the tape
  --save PATH            also write the computed tape to PATH (as Save As does);
                         PATH must be a new name or a regular file
  --check                exit with status 1 when any line carries an error
  --help                 show this text

Exit status: 0 success; 1 with --check when a line has an error; 2 for usage
errors and for files that cannot be read, decoded or are refused.
)";

struct Options {
    // Unset and "-" both mean standard input.
    std::optional<std::string> file;
    std::u16string keys;
    // Set even for an empty script, but Run goes by the parsed actions, so an empty script leaves
    // the caret as if none was given.
    bool haveKeys = false;
    int decimals = 2;
    int indentation = 10;
    bool roundLines = false;
    bool roundResults = true;
    // Both stay unset until their option is given, so that Run can tell an explicit choice from
    // the locale's default.
    std::optional<char16_t> decimalSeparator;
    std::optional<char16_t> thousandsSeparator;
    bool json = false;
    bool total = false;
    bool check = false;
    std::optional<std::string> savePath;
};

// Thrown by the option helpers and caught in Run, which prints the message and ends with status 2.
// It does not derive from std::exception, so the handler for internal errors in main does not
// match it.
struct UsageError {
    std::string message;
};

// Compares device and inode, so two spellings, a symbolic link or a hard link of one file count as
// the same. A path that does not exist yet or is empty, as after standard input, is never the
// same.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Returns the status, so that callers can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "sumvelle-cli: %s\n", message.c_str());
    return 2;
}

// Nothing for malformed input, so callers can refuse it instead of working with a damaged text.
std::optional<std::u16string> FromUtf8(std::string_view s) {
    if (!IsValidUtf8(s)) return std::nullopt;
    return DecodeUtf8(s);
}

int ParseRange(const std::string& option, const std::string& value, int lo, int hi) {
    // At most three digits keeps std::stoi from overflowing, and digits only rules out signs and
    // spaces. "007" is taken as 7, "0008" is refused.
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{option + " wants a number " + std::to_string(lo) + ".." + std::to_string(hi)};
    const int n = std::stoi(value);
    if (n < lo || n > hi)
        throw UsageError{option + " wants a number " + std::to_string(lo) + ".." + std::to_string(hi)};
    return n;
}

char16_t ParseSeparator(const std::string& option, const std::string& value) {
    const auto text = FromUtf8(value);
    // One UTF-16 unit, so a character that needs a surrogate pair is refused as well.
    if (!text || text->size() != 1)
        throw UsageError{option + " wants exactly one character"};
    const char16_t c = (*text)[0];
    // Digits, control characters and the characters listed here are refused, since a separator
    // among them could not be told from the rest of a calculation. A space is allowed.
    if ((c >= u'0' && c <= u'9') || c < u' ' || std::u16string_view(u"+-*/^%=()?").find(c) != std::u16string_view::npos)
        throw UsageError{option + ": \"" + value + "\" cannot separate numbers"};
    return c;
}

// The locale's separator when it is one UTF-16 unit, else the fallback.
char16_t LocaleSeparator(const char* s, char16_t fallback) {
    // The "C" locale has an empty thousands separator, so it ends up here.
    if (!s || !*s) return fallback;
    // A locale that is not UTF-8 may give a single byte such as 0xA0, which does not decode, and
    // the fallback is used.
    const auto text = FromUtf8(s);
    return text && text->size() == 1 ? (*text)[0] : fallback;
}

// A key script may come from a pipe ("--keys-file <(...)"), unlike a document.
std::string ReadKeysFile(const std::string& path) {
    std::string bytes, error;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError{path + ": cannot open: " + std::strerror(errno)};
    struct stat st {};
    // A directory can be opened for reading and fails only at the read, so it is recognised here
    // to give a clear message. Asking the open descriptor ties the answer to the very file that is
    // read.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    const bool read = !folder && ReadAllBytes(fd, kMaxDocumentBytes, bytes, &error);
    ::close(fd);
    // Thrown after the close, so a refused file does not leave its descriptor open.
    if (folder) throw UsageError{path + ": is a directory"};
    if (!read) throw UsageError{path + ": " + error};
    // A byte order mark would otherwise be typed into the tape as its first character. Shorter
    // contents just compare unequal.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return bytes;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // There are no short options: "-" and anything that does not start with "--" is the file,
        // and after a bare "--" so is everything else.
        if (endOfOptions || arg == "-" || arg.rfind("--", 0) != 0) {
            if (o.file) throw UsageError{"more than one FILE given (\"" + *o.file + "\", \"" + arg + "\")"};
            o.file = arg;
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Only the first "=" splits, so "--keys=1=2" gives the value "1=2". arg is cut down to the
        // option name, which the comparisons and messages below use.
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Moves i past a separate value, so call it once per option. It takes the next argument
        // whatever it looks like: in "--decimals --total" the value is "--total", which ParseRange
        // then refuses.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        auto noValue = [&] {
            if (inlineValue) throw UsageError{arg + " takes no value"};
        };
        if (arg == "--help") {
            noValue();
            std::fputs(kUsage, stdout);
            // Leaves at once, so arguments after --help are not looked at, while a mistake before
            // it is still reported.
            std::exit(0);
        } else if (arg == "--keys" || arg == "--keys-file") {
            const std::string raw = arg == "--keys" ? value() : ReadKeysFile(value());
            const auto text = FromUtf8(raw);
            if (!text) throw UsageError{arg + ": the key script is not UTF-8"};
            // Scripts add up in the order given, across both options; for the other options that
            // take a value, the last one counts.
            o.keys += *text;
            o.haveKeys = true;
        } else if (arg == "--decimals") {
            o.decimals = ParseRange(arg, value(), 0, 8);
        } else if (arg == "--indentation") {
            o.indentation = ParseRange(arg, value(), 0, 19);
        } else if (arg == "--round") {
            const std::string v = value();
            if (v == "nothing") o.roundLines = o.roundResults = false;
            else if (v == "results") o.roundLines = false, o.roundResults = true;
            else if (v == "all") o.roundLines = o.roundResults = true;
            else throw UsageError{"--round wants nothing, results or all"};
        } else if (arg == "--decimal-separator") {
            o.decimalSeparator = ParseSeparator(arg, value());
        } else if (arg == "--thousands-separator") {
            o.thousandsSeparator = ParseSeparator(arg, value());
        } else if (arg == "--format") {
            const std::string v = value();
            if (v != "text" && v != "json") throw UsageError{"--format wants text or json"};
            o.json = v == "json";
        } else if (arg == "--total") {
            noValue();
            o.total = true;
        } else if (arg == "--check") {
            noValue();
            o.check = true;
        } else if (arg == "--save") {
            o.savePath = value();
            // Reached by "--save=" or an empty argument.
            if (o.savePath->empty()) throw UsageError{"--save needs a file name"};
        } else {
            throw UsageError{"unknown option " + arg + " (see --help)"};
        }
    }
    return o;
}

// These names are the "kind" values of the JSON output, so changing one changes the format for its
// readers. The return after the switch covers values outside the enum.
const char* KindName(LineKind kind) {
    switch (kind) {
        case LineKind::Text: return "Text";
        case LineKind::Calculation: return "Calculation";
        case LineKind::Separator: return "Separator";
        case LineKind::Unparsed: return "Unparsed";
        case LineKind::VariableDefinition: return "VariableDefinition";
    }
    return "Text";
}

void AppendJsonString(std::string& out, std::u16string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        const bool high = c >= 0xD800 && c < 0xDC00;
        // The bounds check comes first, so a high surrogate at the very end counts as a lone one.
        const bool pair = high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
        if (c == u'"') out += "\\\"";
        else if (c == u'\\') out += "\\\\";
        else if (c == u'\n') out += "\\n";
        else if (c == u'\r') out += "\\r";
        else if (c == u'\t') out += "\\t";
        else if (c < 0x20 || (c >= 0xD800 && c < 0xE000 && !pair)) {
            // Control characters and lone surrogates stay valid JSON as escapes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        } else if (pair) {
            // Both halves are encoded together, because one half alone has no valid UTF-8 form;
            // the increment then skips the second half.
            out += EncodeUtf8(s.substr(i, 2));
            ++i;
        } else {
            out += EncodeUtf8(s.substr(i, 1));
        }
    }
    out += '"';
}

// Standard output in pieces: a huge tape's output is never held whole beside it.
class Output {
public:
    // Callers append here and call Flush now and then; the text is written out only by Flush and
    // Finish.
    std::string buffer;
    void Flush(bool last = false) {
        // Does nothing below 1 MiB, so calling it for each line costs little.
        if (!last && buffer.size() < (1u << 20)) return;
        // After the first failure nothing more is written, but the buffer is still emptied, so it
        // does not grow for the rest of the tape.
        ok_ = ok_ && std::fwrite(buffer.data(), 1, buffer.size(), stdout) == buffer.size();
        buffer.clear();
        // stdio buffers too, so an error such as a full disk may show only at this flush.
        if (last) ok_ = ok_ && std::fflush(stdout) == 0;
    }
    // Has to be the last call: it writes the rest that stayed below the limit, and its result
    // covers the earlier pieces as well.
    bool Finish() {
        Flush(true);
        return ok_;
    }

private:
    bool ok_ = true;
};

void JsonOutput(const Tape& tape, Output& output) {
    // The reference stays valid across Flush, which clears the string but does not replace it.
    std::string& out = output.buffer;
    out += "{\"lines\": [";
    for (int i = 0; i < tape.LineCount(); ++i) {
        output.Flush();
        const TapeLine& line = *tape.Line(i);
        // The comma goes before each line but the first, so none is left hanging at the end.
        out += i ? ",\n  {\"text\": " : "\n  {\"text\": ";
        AppendJsonString(out, line.text);
        out += ", \"kind\": \"";
        out += KindName(line.kind);
        out += "\", \"error\": " + std::to_string(line.error) + ", \"message\": ";
        AppendJsonString(out, ErrorText(line.error));
        out += ", \"value\": ";
        const std::string value = line.value.Get().ToAscii();
        // The number is plain ASCII, so widening it unit by unit is enough. It goes out as a JSON
        // string, so a reader that keeps numbers as doubles does not lose digits.
        AppendJsonString(out, std::u16string(value.begin(), value.end()));
        out += '}';
    }
    out += "\n], \"caret\": {\"line\": " + std::to_string(tape.caretLine) +
           ", \"column\": " + std::to_string(tape.caretColumn) + "}}\n";
}

int Run(int argc, char** argv) {
    // The locale gives the default separators only; numbers are never read or
    // written through it.
    std::setlocale(LC_NUMERIC, "");
    const lconv* lc = std::localeconv();
    // The separators are copied out before the next setlocale call, which may overwrite what
    // localeconv returned.
    const char16_t localeDecimal = LocaleSeparator(lc ? lc->decimal_point : nullptr, u'.');
    char16_t localeThousands = LocaleSeparator(lc ? lc->thousands_sep : nullptr, u',');
    std::setlocale(LC_NUMERIC, "C");
    // Happens, for example, with a decimal comma and no thousands separator: the fallback is a
    // comma too, and "." takes its place.
    if (localeThousands == localeDecimal) localeThousands = localeDecimal == u',' ? u'.' : u',';

    Options o;
    std::vector<cli::KeyAction> actions;
    try {
        o = ParseOptions(argc, argv);
        std::string error;
        // The script is parsed before anything is loaded, so a mistake in it ends the run without
        // reading the document.
        if (o.haveKeys && !cli::ParseKeyScript(o.keys, actions, error)) throw UsageError{error};
    } catch (const UsageError& e) {
        return Fail(e.message);
    }
    const char16_t decimalSeparator = o.decimalSeparator.value_or(localeDecimal);
    char16_t thousandsSeparator = o.thousandsSeparator.value_or(localeThousands);
    // One option alone can collide with the locale. With "." and "," from the locale,
    // "--decimal-separator ," moves the thousands separator to ".", but "--thousands-separator ."
    // is refused, because an explicit choice is not replaced.
    if (thousandsSeparator == decimalSeparator) {
        if (o.thousandsSeparator) return Fail("the decimal and thousands separators must differ");
        thousandsSeparator = decimalSeparator == u',' ? u'.' : u',';
    }

    // Never freed: the process ends right after the output, and taking a huge
    // tape apart line by line would only make the user wait longer.
    static Editor* const kept = new Editor(decimalSeparator, thousandsSeparator);
    Editor& editor = *kept;
    Tape& tape = editor.tape();
    // Comes before the load, so the tape already has its settings when the document arrives.
    tape.ApplySettings(o.decimals, o.indentation, o.roundLines, o.roundResults);

    const std::string name = !o.file || *o.file == "-" ? "standard input" : *o.file;
    bool loaded;
    if (!o.file || *o.file == "-") {
        std::string bytes, error;
        if (!ReadAllBytes(STDIN_FILENO, kMaxDocumentBytes, bytes, &error)) return Fail(name + ": " + error);
        // The name is no real file; its extension makes the bytes count as a ".smvl" document, as
        // the usage text says.
        loaded = LoadTapeFromBytes(tape, editor.file(), &editor.undo(), std::move(bytes), "stdin.smvl");
        editor.file().path.clear();  // nothing to save back to
    } else {
        loaded = LoadTape(tape, editor.file(), &editor.undo(), *o.file);
    }
    if (!loaded) return Fail(name + ": " + editor.file().lastError);

    // A script decides where the caret ends up. Without one, --total moves it to the end of the
    // last line, and otherwise it stays where loading left it, which the JSON output shows.
    if (!actions.empty()) {
        cli::RunKeyScript(editor, actions);
    } else if (o.total) {
        const int last = tape.LineCount() - 1;
        tape.SetCaret(last, static_cast<int>(tape.Line(last)->text.size()));
    }

    // Saved after the script and before any output, so the file holds what was typed, and a failed
    // save leaves standard output empty.
    if (o.savePath) {
        // Written over the file it was opened from, the document keeps its identity
        // (its UUID), as a save to its own name does in the desktop program.
        TapeFile& file = editor.file();
        const bool ok = SameFile(*o.savePath, file.path) ? file.Save() : file.SaveAs(*o.savePath, TapeFile::NewUuid());
        if (!ok) return Fail(*o.savePath + ": cannot save: " + file.lastError);
    }

    Output output;
    // --total comes first, so it wins over --format json.
    if (o.total) {
        output.buffer = EncodeUtf8(editor.CurrentResultText(true)) + "\n";
    } else if (o.json) {
        JsonOutput(tape, output);
    } else {
        for (int i = 0; i < tape.LineCount(); ++i) {
            output.buffer += EncodeUtf8(tape.Line(i)->text);
            output.buffer += '\n';
            output.Flush();
        }
    }
    // Tested before --check, so a failed write gives status 2 even when a line has an error.
    if (!output.Finish()) return Fail("cannot write to standard output");

    // The output is already written here; --check changes only the exit status.
    if (o.check) {
        for (int i = 0; i < tape.LineCount(); ++i)
            if (tape.Line(i)->error != ErrNone) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory");
    } catch (const std::exception& e) {
        return Fail(std::string("internal error: ") + e.what());
    } catch (...) {
        return Fail("internal error");
    }
}
