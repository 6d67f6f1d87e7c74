#pragma once
// Byte-level text handling for document files: the UTF-8 validity rule of the
// file format, UTF-16 in either byte order, Windows-1252 as the ANSI code page,
// bounded whole-file reading and crash-safe whole-file writing.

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
std::string EncodeUtf8(std::u16string_view text);
std::string EncodeUtf16(std::u16string_view text, bool bigEndian);
// Windows-1252; characters that it lacks become "?".
std::string EncodeAnsi(std::u16string_view text);

// Reads a whole file (or a stream such as standard input when path is "/dev/stdin")
// into bytes. False with a reason in *error when it cannot be opened or read, is a
// directory, or holds more than maxBytes.
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::string& bytes,
                   std::string* error);
// Reads a descriptor until end of file under the same limit.
bool ReadAllBytes(int fd, std::size_t maxBytes, std::string& bytes, std::string* error);

// Writes bytes to path through a temporary file in the same folder that is flushed
// to disk and then renamed over path, so path holds either its previous content or
// all of bytes. A symbolic link is followed and its target replaced. False with a
// reason in *error; the temporary file is removed on failure.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

// Test hook: the next writes fail with "No space left on device" once this many
// bytes of the file have been written; a negative value (the default) turns it off.
void SimulateWriteFailureAfter(long long bytes);

}  // namespace sv
