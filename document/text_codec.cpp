/*
 * Turns file bytes into UTF-16 text and back in UTF-8, UTF-16 and Windows-1252, counts lines, and
 * reads a file or descriptor up to a byte limit. The functions keep no state between calls. The
 * UTF-8 check and decoder share one sequence test, so bytes that pass the check decode without
 * replacement characters. The decoders do not look for byte order marks; two of the encoders take
 * a prefix to put ahead of the text. Reading reports failure through its return value and an
 * optional error text.
 */
#include "document/text_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sv {

namespace {

// Windows-1252 bytes 80..9F; the undefined ones keep their C1 value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the well-formed sequence at p, 0 when there is none. Overlong forms
// and code points above 10FFFF are refused: they name no character of their own
// (C0 B0 would read as "0"), so such bytes are not UTF-8 and a file holding them
// is read, and written back, byte for byte as ANSI.
int SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) return 1;
    // Leads 80..BF are continuation bytes, C0 and C1 could only start overlong forms, and F5 and
    // above would pass 10FFFF; all get 0.
    const int len = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    // The length is checked before the loop reads p[k], so a sequence cut off by the end of the
    // input is refused without reading past it.
    if (len == 0 || end - p < len) return 0;
    for (int k = 1; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    // These second bytes pass the range test above but are still wrong: after E0 or F0 a low one
    // makes an overlong form, after F4 a high one exceeds 10FFFF.
    if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F)) return 0;
    return len;
}

std::string ErrnoText(int e) { return std::strerror(e); }

}  // namespace

// The loops below run over whole files: they use plain pointers so that they stay
// fast in unoptimised builds too.
bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = SequenceLength(p, end);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

std::u16string DecodeUtf8(std::string_view bytes) {
    // One unit per byte is always enough: sequences of two or three bytes give one unit, four
    // bytes give two. The surplus is cut off at the end.
    std::u16string out(bytes.size(), u'\0');
    char16_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char b0 = *p;
        if (b0 < 0x80) {
            *o++ = b0;
            ++p;
            continue;
        }
        const int len = SequenceLength(p, end);
        if (len == 0) {  // not reached for valid input
            *o++ = u'\uFFFD';
            ++p;
            continue;
        }
        // The lead gives its low bits and each further byte adds six. E2 82 AC: 2, then 82, then
        // 20AC, the euro sign.
        char32_t cp = len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (p[k] & 0x3Fu);
        p += len;
        if (cp < 0x10000) {
            *o++ = static_cast<char16_t>(cp);
        } else {
            // Above FFFF the value is split into a surrogate pair: 1F600 less 10000 is F600,
            // giving D83D and DE00.
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.resize(bytes.size() / 2);
    // An odd last byte is dropped: five bytes give two units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        out[i / 2] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return out;
}

std::u16string DecodeAnsi(std::string_view bytes) {
    std::u16string out;
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Outside 80..9F a byte equals its code point. Every byte gives exactly one unit, and
        // EncodeAnsi maps that unit back to the same byte.
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
}

namespace {

// True only for a high surrogate directly followed by a low one; a surrogate standing alone is
// treated by the encoders as an ordinary unit.
bool PairAt(std::u16string_view text, size_t i) {
    return text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
           text[i + 1] < 0xE000;
}

// Nearly all of a tape is ASCII: runs of it are measured and copied a block at a time.
constexpr size_t kRun = 8;
bool AsciiRunAt(std::u16string_view text, size_t i) {
    if (i + kRun > text.size()) return false;
    char16_t any = 0;
    // The OR of the units stays below 80 only if each of them does, so one comparison covers the
    // block.
    for (size_t k = 0; k < kRun; ++k) any |= text[i + k];
    return any < 0x80;
}

// A save of a big tape runs on the user-interface thread: the output is sized
// once, then written without a check per byte.
std::string WithPrefix(std::string_view prefix, size_t size) {
    std::string out(prefix.size() + size, '\0');
    std::copy(prefix.begin(), prefix.end(), out.begin());
    return out;
}

}  // namespace

std::string EncodeUtf8(std::u16string_view text, std::string_view prefix) {
    // This pass must count exactly what the second one writes, since the writes through p are
    // unchecked. A change to one branch needs the same change in the other.
    size_t size = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiRunAt(text, i)) {
            size += kRun;
            // The loop's own ++i adds the eighth step.
            i += kRun - 1;
            continue;
        }
        const char16_t c = text[i];
        if (c < 0x80) size += 1;
        else if (c < 0x800) size += 2;
        else if (PairAt(text, i)) size += 4, ++i;
        else size += 3;
    }
    std::string out = WithPrefix(prefix, size);
    char* p = out.data() + prefix.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiRunAt(text, i)) {
            for (size_t k = 0; k < kRun; ++k) p[k] = static_cast<char>(text[i + k]);
            p += kRun;
            i += kRun - 1;
            continue;
        }
        char32_t cp = text[i];
        if (cp < 0x80) {
            *p++ = static_cast<char>(cp);
            continue;
        }
        if (PairAt(text, i)) {
            // The reverse of the split in DecodeUtf8: D83D DE00 gives 10000 + F400 + 200 = 1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | (cp >> 6));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (cp >> 12));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string EncodeUtf16(std::u16string_view text, bool bigEndian, std::string_view prefix) {
    std::string out = WithPrefix(prefix, text.size() * 2);
    char* p = out.data() + prefix.size();
    for (size_t i = 0; i < text.size(); ++i) {
        // Shifts rather than a memory copy keep the result independent of the machine's byte
        // order.
        const char hi = static_cast<char>(text[i] >> 8);
        const char lo = static_cast<char>(text[i] & 0xFF);
        p[2 * i] = bigEndian ? hi : lo;
        p[2 * i + 1] = bigEndian ? lo : hi;
    }
    return out;
}

std::string EncodeAnsi(std::u16string_view text) {
    std::string out(text.size(), '\0');
    char* p = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Units 80..9F are left to the table, because those bytes mean other characters. 81 is
        // found there and stays 81, while 80 has no entry and becomes "?".
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *p++ = static_cast<char>(c);
            continue;
        }
        char byte = '?';
        for (size_t k = 0; k < kCp1252High.size(); ++k) {
            if (kCp1252High[k] == c) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        }
        *p++ = byte;
        // A surrogate pair is one character and gets one "?".
        if (PairAt(text, i)) ++i;
    }
    // Each surrogate pair took two units but wrote one byte.
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

std::size_t CountLines(std::u16string_view text) {
    // Counts breaks plus one, so empty text has one line and a final break opens another.
    std::size_t lines = 1;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    for (; p < end; ++p) {
        if (*p != u'\r' && *p != u'\n') continue;
        ++lines;
        // Two different break characters in a row are one break, two equal ones are two: "\r\n"
        // adds one line, "\n\n" adds two.
        if (p + 1 < end && (p[1] == u'\r' || p[1] == u'\n') && p[1] != *p) ++p;
    }
    return lines;
}

bool ReadAllBytes(int fd, std::size_t maxBytes, std::string& bytes, std::string* error) {
    bytes.clear();
    std::string chunk(1 << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            // A signal interrupted the read before any data came; it is simply repeated.
            if (errno == EINTR) continue;
            if (error) *error = "cannot read: " + ErrnoText(errno);
            return false;
        }
        if (got == 0) return true;
        // Checked before appending, so bytes never grows beyond the limit; input of exactly
        // maxBytes is accepted.
        if (bytes.size() + static_cast<size_t>(got) > maxBytes) {
            if (error) *error = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
            bytes.clear();
            return false;
        }
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
}

bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::string& bytes,
                   std::string* error, FileStamp* stamp) {
    bytes.clear();
    // Cleared first, so that a failed read does not leave the stamp of an earlier file.
    if (stamp) *stamp = {};
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail("cannot open: " + ErrnoText(errno));
    // Examined before opening, since merely opening a pipe or a device can block or have side
    // effects.
    if (!S_ISREG(st.st_mode)) return fail(NotRegularFileReason(st.st_mode));
    // O_NONBLOCK keeps the open from waiting for a writer should a pipe have taken the file's
    // place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open: " + ErrnoText(errno));
    // It may have been swapped for something else since it was examined.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(NotRegularFileReason(st.st_mode));
    }
    // Refuses a big file before reserving memory for it. ReadAllBytes checks again, as the file
    // may grow while it is read.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("larger than " + std::to_string(maxBytes >> 20) + " MiB");
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
    // Taken before the read: a change during it then shows at the next save.
    const FileStamp before = ReadFileStamp(fd);
    const bool ok = ReadAllBytes(fd, maxBytes, bytes, error);
    ::close(fd);
    if (ok && stamp) *stamp = before;
    return ok;
}

}  // namespace sv
