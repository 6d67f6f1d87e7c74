#pragma once
// The document file: an optional header block of key/value lines, then the tape's
// text. Detects encoding and line separator, keeps unknown header keys, and
// writes through a temporary file renamed over the target.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "document/text_codec.h"
#include "engine/tape.h"

namespace sv {

class LoadControl;
class UndoHistory;
struct UndoSnapshot;

enum class FileType : int { NativeFile = 0, LegacyFile = 1, AntFile = 2, PlainText = 3 };
enum class TextEncoding : int { Utf16Le = 1, Utf16Be = 2, Utf8Bom = 3, Utf8 = 4, Ansi = 5 };

class TapeFile {
public:
    explicit TapeFile(Tape& owner) : owner_(owner) {}

    std::map<std::u16string, std::u16string> headerMap;
    TextEncoding encoding = TextEncoding::Utf8Bom;
    FileType fileType = FileType::NativeFile;
    std::string path;  // UTF-8 file system path; empty for a new document
    std::u16string lineSeparator = u"\n";
    std::u16string text;  // the body read by Load

    bool Load(const std::string& path);
    // Load from bytes already read (standard input); path names the document and
    // classifies it, and no file is held open.
    bool LoadBytes(std::string bytes, const std::string& path);
    bool SaveAs(const std::string& path, const std::u16string& uuid);
    bool Save();
    // The bytes a save would write, header brought up to date as a save does; false
    // (lastError set) when there is not enough memory. Writing is up to the caller.
    bool Encode(const std::u16string& uuid, std::string& bytes);
    // The first half of Encode, for a write made elsewhere from a capture of the
    // lines (EncodeLines): the header and what Encode decides with it. False when
    // the encoding needs a look at the text (ANSI, UTF-8 without a mark) or memory
    // ran out; Encode is then the way.
    bool EncodeHead(const std::u16string& uuid, std::u16string& head);
    void Close();
    bool Has(const std::u16string& key) const;
    std::u16string& Value(const std::u16string& key);
    int ConfigVersion() const;
    bool UsesExtendedSyntax() const;
    static FileType ClassifyPath(std::u16string_view text, const std::string& path);
    static std::u16string NewUuid();  // 32 upper-case hex digits
    bool IsOpen() const { return open_; }
    // The file's size and time as last loaded or saved; invalid without a file.
    FileStamp stamp;
    // True when the file at path now differs from stamp: another program changed or
    // replaced it. A file that is gone is no change (a save creates it anew).
    bool ChangedOnDisk() const;
    // The largest file that Load reads; a save whose bytes would not fit is refused
    // before anything is written. Tests lower it.
    std::size_t maxFileBytes = kMaxDocumentBytes;
    // Why the last Load or save failed, for messages ("cannot open", ...).
    std::string lastError;

private:
    bool Write(const std::string& path, const std::u16string& uuid);
    void AppendHead(const std::u16string& uuid, std::u16string& all);
    Tape& owner_;
    bool open_ = false;
};

// The bytes Encode gives, from EncodeHead's head and a capture of the lines (on any
// thread: the capture shares nothing that changes).
std::string EncodeLines(const std::u16string& head, const UndoSnapshot& lines, std::u16string_view separator,
                        TextEncoding encoding);

// Loads a file into the tape (header applied, text inserted, computed, VARINFO,
// caret); resets the undo history when given. False when the file cannot be read
// or is a native file of configuration version 2 or more. With a control it
// reports progress and, once cancelled, stops and fails (the tape is then to be
// thrown away).
bool LoadTape(Tape& tape, TapeFile& file, UndoHistory* undo, const std::string& path,
              LoadControl* control = nullptr);
// The same for bytes already read (TapeFile::LoadBytes).
bool LoadTapeFromBytes(Tape& tape, TapeFile& file, UndoHistory* undo, std::string bytes,
                       const std::string& path);

}  // namespace sv
