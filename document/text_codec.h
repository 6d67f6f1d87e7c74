#pragma once
// Byte-level text handling for document files: the UTF-8 validity rule of the
// file format, UTF-16 in either byte order, Windows-1252 as the ANSI code page,
// bounded whole-file reading and crash-safe whole-file writing (safe_write.cpp),
// and what a save may replace.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sv {

// Largest file (in bytes) that a document load accepts; larger files are refused
// with a reason instead of exhausting memory.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{256} << 20;
// Most lines a tape takes from a file: each line costs a few hundred bytes once
// tokenised, so ten million empty lines would take gigabytes.
inline constexpr std::size_t kMaxDocumentLines = 2'000'000;
// Most characters (UTF-16 units) that a paste or other insertion may bring a
// document to: at up to three bytes a character in the file, plus line breaks and
// the header, what was pasted saves to a file that opens again. A single line
// has no limit of its own.
inline constexpr std::size_t kMaxInsertedLength = kMaxDocumentBytes / 4;

// Lines of a text as the tape counts them: CR LF and LF CR are one break.
std::size_t CountLines(std::u16string_view text);

// The file format's rule: < 80 one byte; C0..DF, E0..EF, F0..FF lead 2, 3, 4 byte
// sequences whose continuation bytes must be 80..BF and present; a stray 80..BF is
// invalid. Overlong forms are accepted, as the rule does not forbid them.
bool IsValidUtf8(std::string_view bytes);
// Decodes bytes that passed IsValidUtf8; code points from 10000 hex become a
// surrogate pair, values beyond 10FFFF become U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);
// Two bytes per unit; an odd last byte is dropped.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian);
// Windows-1252; the five bytes it leaves undefined map to the C1 controls of the
// same value, so every byte round-trips.
std::u16string DecodeAnsi(std::string_view bytes);

// UTF-8; a lone surrogate is written as its own three-byte form so that no text is
// lost (DecodeUtf8 reads it back unchanged).
// prefix: bytes written first (a byte order mark), without a second copy.
std::string EncodeUtf8(std::u16string_view text, std::string_view prefix = {});
std::string EncodeUtf16(std::u16string_view text, bool bigEndian, std::string_view prefix = {});
// Windows-1252; characters that it lacks become "?".
std::string EncodeAnsi(std::u16string_view text);

// Size and modification time of a file: what tells that another program changed it
// since we read or wrote it.
struct FileStamp {
    bool valid = false;
    long long size = 0;
    long long modifiedNs = 0;  // nanoseconds since 1970
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the file that path names, links followed; invalid when there is none.
FileStamp ReadFileStamp(const std::string& path);
// The stamp of an open file.
FileStamp ReadFileStamp(int fd);

// Why a file of this type (st_mode) is not read or replaced: "is a directory", "is
// a named pipe, not a regular file", ...
std::string NotRegularFileReason(unsigned mode);

// Reads a whole regular file into bytes; *stamp, when given, gets its stamp as it
// was before the read. The file is examined before it is opened (a named pipe would
// block, a device may never end) and opened without waiting. False with a reason in
// *error when it is not a regular file, cannot be opened or read, or holds more than
// maxBytes.
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::string& bytes,
                   std::string* error, FileStamp* stamp = nullptr);
// Reads a descriptor until end of file under the same limit.
bool ReadAllBytes(int fd, std::size_t maxBytes, std::string& bytes, std::string* error);

// What a save may replace: a path where nothing is yet, or one that names an
// existing regular file, itself or through symbolic links. *target gets the file to
// replace (links resolved). False with a reason in *error for a folder, device,
// named pipe or socket (also behind a link), a link to nothing and a loop of links.
bool ResolveSaveTarget(const std::string& path, std::string& target, std::string* error);

// Writes bytes to path so that path holds either its previous content or all of
// bytes. Only what ResolveSaveTarget allows is replaced, and only when the user may
// write the file ("Permission denied" otherwise). Normally a temporary file in the
// same folder is written, flushed, given the file's owner, group, mode and extended
// attributes, and renamed over the file. A file with more than one hard link, or
// whose owner or attributes the new file could not take, is written in place after
// its content was copied to a temporary backup; a failure puts the content back,
// and the backup stays (named in the reason) only when that failed too. After a
// successful save, temporaries of earlier saves of the file that no running save
// holds are removed. False with a reason in *error; no temporary stays behind.
// *written, when given, gets the stamp of the file as written.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FileStamp* written = nullptr);

// Test hook: the next writes fail with "No space left on device" once this many
// bytes of the file have been written; a negative value (the default) turns it off.
void SimulateWriteFailureAfter(long long bytes);
// Test hook: while on, flushing a written file to disk fails with "Input/output error".
void SimulateSyncFailure(bool on);

}  // namespace sv
