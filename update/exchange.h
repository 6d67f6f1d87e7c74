#pragma once
// The update exchange: HTTP/1.0 GET over a blocking TCP connection, read until the
// server closes it, and the small text rules around it (URL, status, length, PAD
// fields). No Qt: it runs on worker threads, and the parsers are fuzzed.
//
// A broken or hostile server cannot hold or exhaust the program: connecting, every
// wait for data, the header and the body each have a bound, and every bound that is
// passed ends the exchange as an ordinary failure.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sv::update {

// Body bounds of the three kinds of download.
constexpr std::size_t kMaxPadBytes = 1u << 20;
constexpr std::size_t kMaxNotesBytes = 4u << 20;
constexpr std::size_t kMaxInstallerBytes = 1u << 30;
constexpr std::size_t kMaxHeaderBytes = 64u << 10;

struct Timeouts {
    int connectMs = 10000;
    int idleMs = 30000;  // without a byte from the server
};
// Process-wide; tests shorten them.
Timeouts& CurrentTimeouts();

struct Endpoint {
    std::string host;  // name or address, without the port
    std::uint16_t port = 80;
    // The Host header: the name, with ":port" when it is not 80.
    std::string HostHeader() const;
};

// "host" or "host:port"; false for an empty host or a port outside 1..65535.
bool ParseEndpoint(std::string_view text, Endpoint& out);

// Only "http://" URLs: the host up to the next "/" (with an optional ":port"), the
// path from that "/" on, or "/" when there is none. False for any other URL.
bool SplitUrl(std::string_view url, Endpoint& server, std::string& path);

std::string BuildRequest(std::string_view path, std::string_view hostHeader,
                         std::string_view userAgent);
// The status line (before the first CRLF) contains " 200 ".
bool StatusAccepted(std::string_view header);
// "content-length:", else "contentlength:", in the lower-cased header; the decimal
// number after it with leading blanks skipped; 0 when absent.
std::uint64_t ContentLength(std::string_view header);
// The text between the first "<name>" and the first "</name>" when the opening tag
// comes first; empty (found false) otherwise.
std::string PadField(std::string_view body, std::string_view name, bool* found = nullptr);

enum class Failure {
    None,
    Connect,    // no address, refused, unreachable, connect timed out
    Http,       // status line without " 200 "
    TooLarge,   // header or body over its bound
    TimedOut,   // no data within the idle bound
    Broken,     // a read failed, or the server closed before the header ended
    Cancelled,
    Sink,       // the receiver refused the data (a write failed)
};

// Receives the response as it arrives. header() sees the whole header (without the
// blank line) once; data() every part of the body. Returning false ends the exchange
// (Failure::Sink).
struct Sink {
    std::function<bool(std::string_view header)> header;
    std::function<bool(std::string_view part)> data;
};

struct Result {
    Failure failure = Failure::None;
    std::uint64_t bodyBytes = 0;
    bool ok() const { return failure == Failure::None; }
};

// GET path from server; the body is at most maxBody bytes. cancelled (may be null)
// is read between waits of at most 200 ms.
Result Get(const Endpoint& server, std::string_view path, std::string_view userAgent,
           const Sink& sink, std::size_t maxBody, const std::atomic<bool>* cancelled);

// The whole body into body, for the small downloads.
Result Fetch(const Endpoint& server, std::string_view path, std::string_view userAgent,
             std::size_t maxBody, const std::atomic<bool>* cancelled, std::string& body);

}  // namespace sv::update
