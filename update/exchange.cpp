/*
 * Carries out one HTTP/1.0 GET per call and holds the text parsers around it. SplitUrl turns an
 * address into an Endpoint and a path; Get connects, sends the request, collects the header, then
 * passes the body on piece by piece, and Fetch gathers those pieces into a string. Sockets are
 * non-blocking, and waits for connecting, sending and receiving go through WaitFor, which applies
 * the time limit and watches the cancelled flag. The first failure ends the exchange and is
 * returned in Result. Nothing is shared between calls but the process-wide timeouts.
 */
#include "update/exchange.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sv::update {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr int kPollSliceMs = 200;  // how often a wait looks at the cancelled flag

bool IsCancelled(const std::atomic<bool>* cancelled) {
    // Relaxed order is enough: the flag is a bare signal, and no other data is read on the
    // strength of it.
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// Owns one descriptor, so each early return in Get closes the connection. Reset closes the
// previous one, which lets Connect try address after address with the same object.
class Socket {
public:
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Waits until fd is ready for events; false on timeout, cancel or error (failure set).
bool WaitFor(int fd, short events, int timeoutMs, const std::atomic<bool>* cancelled,
             Failure& failure) {
    // The deadline is fixed once on a clock that does not jump, so slices and interrupted polls do
    // not extend it. A limit of 450 ms is waited as roughly 200, 200 and 50.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (IsCancelled(cancelled)) {
            failure = Failure::Cancelled;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            failure = Failure::TimedOut;
            return false;
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
        // poll also returns for an error or hang-up, so true means that the next call on the
        // socket will not block, not that it will succeed.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) {
            failure = Failure::Broken;
            return false;
        }
    }
}

// A connected non-blocking socket to one of the server's addresses.
bool Connect(const Endpoint& server, const std::atomic<bool>* cancelled, Socket& socket,
             Failure& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(server.port);
    if (::getaddrinfo(server.host.c_str(), port.c_str(), &hints, &list) != 0 || !list) {
        failure = Failure::Connect;
        return false;
    }
    // Connect stays the answer unless an address succeeds or the user cancels. A timeout is kept
    // in the local wait, so one silent address just leads to the next, each with the full
    // connectMs.
    failure = Failure::Connect;
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                a->ai_protocol);
        if (fd < 0) continue;
        socket.Reset(fd);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            failure = Failure::None;
            break;
        }
        if (errno != EINPROGRESS) continue;
        Failure wait = Failure::None;
        if (!WaitFor(fd, POLLOUT, CurrentTimeouts().connectMs, cancelled, wait)) {
            if (wait == Failure::Cancelled) {
                failure = wait;
                break;
            }
            continue;
        }
        // A socket turns writable when connecting fails as well; SO_ERROR tells the two outcomes
        // apart.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
            failure = Failure::None;
            break;
        }
    }
    ::freeaddrinfo(list);
    return failure == Failure::None;
}

bool SendAll(int fd, std::string_view bytes, const std::atomic<bool>* cancelled, Failure& failure) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
        // SIGPIPE, which would end the process by default.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            failure = Failure::Broken;
            return false;
        }
        if (!WaitFor(fd, POLLOUT, CurrentTimeouts().idleMs, cancelled, failure)) return false;
    }
    return true;
}

// ASCII only, so the result does not depend on the locale, and the length stays the same.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Timeouts& CurrentTimeouts() {
    static Timeouts timeouts;
    return timeouts;
}

std::string Endpoint::HostHeader() const {
    return port == 80 ? host : host + ':' + std::to_string(port);
}

bool ParseEndpoint(std::string_view text, Endpoint& out) {
    Endpoint e;
    const std::size_t colon = text.rfind(':');
    // A bracketed IPv6 literal keeps its colons.
    const bool bracketed = !text.empty() && text.front() == '[';
    // A colon starts a port unless it lies inside the brackets. In "[::1]:8080" the last colon is
    // at 5, after the bracket at 4, so the port is 8080; in "[::1]" it is at 2, and port 80 stays.
    // With no closing bracket, no port is split off.
    if (colon != std::string_view::npos && (!bracketed || colon > text.find(']'))) {
        const std::string_view port = text.substr(colon + 1);
        // Five digits at most keep value at or below 99999, so it cannot overflow before the range
        // test.
        if (port.empty() || port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        e.port = static_cast<std::uint16_t>(value);
        text = text.substr(0, colon);
    }
    // getaddrinfo expects an IPv6 address without its brackets.
    if (bracketed && text.size() >= 2 && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text.empty()) return false;
    e.host = std::string(text);
    // out is written only on success, so a failed parse leaves the caller's value as it was.
    out = e;
    return true;
}

bool SplitUrl(std::string_view url, Endpoint& server, std::string& path) {
    if (url.substr(0, kHttp.size()) != kHttp) return false;
    url.remove_prefix(kHttp.size());
    const std::size_t slash = url.find('/');
    const std::string_view host = url.substr(0, slash);
    if (!ParseEndpoint(host, server)) return false;
    path = slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
    return true;
}

std::string BuildRequest(std::string_view path, std::string_view hostHeader,
                         std::string_view userAgent) {
    std::string r = "GET ";
    // HTTP/1.0 has no chunked bodies, so what follows the header can be passed on as it arrives,
    // up to the server's close.
    r.append(path).append(" HTTP/1.0\r\nHost: ").append(hostHeader);
    r.append("\r\nUser-Agent: ").append(userAgent).append("\r\n\r\n");
    return r;
}

bool StatusAccepted(std::string_view header) {
    // The header may come without any CRLF when it is just a status line; the whole text is
    // searched then. Redirects such as 301 are not followed and count as failures.
    return header.substr(0, header.find("\r\n")).find(" 200 ") != std::string_view::npos;
}

std::uint64_t ContentLength(std::string_view header) {
    std::string lower(header);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    std::size_t at = lower.find("content-length:");
    // 15 and 14 are the lengths of the two spellings, colon included.
    std::size_t skip = 15;
    if (at == std::string::npos) {
        at = lower.find("contentlength:");
        skip = 14;
    }
    if (at == std::string::npos) return 0;
    at += skip;
    while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t')) ++at;
    std::uint64_t value = 0;
    for (; at < lower.size() && lower[at] >= '0' && lower[at] <= '9'; ++at) {
        // The test comes before the multiplication, so value * 10 + 9 still fits.
        if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;  // absurd, and never matched
        value = value * 10 + static_cast<std::uint64_t>(lower[at] - '0');
    }
    return value;
}

std::string PadField(std::string_view body, std::string_view name, bool* found) {
    if (found) *found = false;
    const std::string open = '<' + std::string(name) + '>';
    const std::string close = "</" + std::string(name) + '>';
    const std::size_t a = body.find(open);
    const std::size_t b = body.find(close);
    // For "<Ver>1.2</Ver>" the tags are at 0 and 8 and the opening one is 5 long, which leaves 3
    // characters. An empty element also returns an empty string, but with found set to true, which
    // tells it from a missing one.
    if (a == std::string_view::npos || b == std::string_view::npos || b < a + open.size()) return {};
    if (found) *found = true;
    return std::string(body.substr(a + open.size(), b - a - open.size()));
}

Result Get(const Endpoint& server, std::string_view path, std::string_view userAgent,
           const Sink& sink, std::size_t maxBody, const std::atomic<bool>* cancelled) {
    Result result;
    Socket socket;
    if (!Connect(server, cancelled, socket, result.failure)) return result;
    if (!SendAll(socket.fd(), BuildRequest(path, server.HostHeader(), userAgent), cancelled,
                 result.failure))
        return result;

    std::string header;
    bool inBody = false;
    char buffer[4096];
    for (;;) {
        // The idle limit starts afresh for each read, so it bounds silence and not the length of
        // the whole download.
        if (!WaitFor(socket.fd(), POLLIN, CurrentTimeouts().idleMs, cancelled, result.failure))
            return result;
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            result.failure = Failure::Broken;
            return result;
        }
        if (n == 0) break;  // the server closed: the response is complete
        std::string_view part(buffer, static_cast<std::size_t>(n));
        if (!inBody) {
            const std::size_t before = header.size();
            header.append(part);
            // The blank line may straddle two reads.
            const std::size_t from = before >= 3 ? before - 3 : 0;
            const std::size_t end = header.find("\r\n\r\n", from);
            if (end == std::string::npos) {
                if (header.size() > kMaxHeaderBytes) {
                    result.failure = Failure::TooLarge;
                    return result;
                }
                continue;
            }
            // The read that crosses the bound may also bring the blank line, so the position found
            // is checked as well.
            if (end > kMaxHeaderBytes) {
                result.failure = Failure::TooLarge;
                return result;
            }
            inBody = true;
            // part now points into header, not buffer, so header must stay unchanged until
            // sink.data has taken it; it is cleared only after that.
            part = std::string_view(header).substr(end + 4);
            const std::string_view head = std::string_view(header).substr(0, end);
            if (!StatusAccepted(head)) {
                result.failure = Failure::Http;
                return result;
            }
            if (sink.header && !sink.header(head)) {
                result.failure = Failure::Sink;
                return result;
            }
        }
        if (part.empty()) continue;
        // Checked before delivery, so the receiver is not handed a byte beyond maxBody.
        if (result.bodyBytes + part.size() > maxBody) {
            result.failure = Failure::TooLarge;
            return result;
        }
        result.bodyBytes += part.size();
        if (sink.data && !sink.data(part)) {
            result.failure = Failure::Sink;
            return result;
        }
        header.clear();  // after the first body part it is no longer needed
    }
    if (!inBody) result.failure = Failure::Broken;  // closed before the header ended
    return result;
}

// On failure body may hold the part that had arrived, so look at the result before using it.
Result Fetch(const Endpoint& server, std::string_view path, std::string_view userAgent,
             std::size_t maxBody, const std::atomic<bool>* cancelled, std::string& body) {
    body.clear();
    Sink sink;
    sink.data = [&body](std::string_view part) {
        body.append(part);
        return true;
    };
    return Get(server, path, userAgent, sink, maxBody, cancelled);
}

}  // namespace sv::update
