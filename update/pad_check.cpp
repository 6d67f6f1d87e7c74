/*
 * Asks the update server whether a newer version is on offer and words any failure for the user.
 * PadCheck fetches the file for the running major version, takes the version text out of the body,
 * parses and compares it, and copies the two addresses only if it is newer. A false result has two
 * meanings that info.error tells apart: it is filled after a failed exchange or when the version
 * field is not found, and stays empty when there is nothing newer.
 */
#include "update/pad_check.h"

#include <string_view>

#include "resources/string_table.h"

namespace sv::update {

namespace {

std::u16string Widen(std::string_view text) {
    // Host names and addresses are ASCII; anything else is shown as it comes, byte by byte.
    return std::u16string(text.begin(), text.end());
}

std::u16string Replace(std::u16string text, std::u16string_view with) {
    // The search runs once, before the insertion, so a "%s" inside the inserted text stays as it
    // is.
    const std::size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, with);
    return text;
}

}  // namespace

std::string PadPath(unsigned major) {
    return "/pad/sumvelle-pc-" + std::to_string(major) + ".pad.xml";
}

std::string UserAgent(const Version& running) {
    return "QOR Sumvelle " + std::to_string(running.major) + '.' + std::to_string(running.minor) +
           '.' + std::to_string(running.build);
}

bool ParsePadVersion(std::string_view text, Version& out) {
    std::size_t points = 0;
    for (char c : text) points += c == '.';
    if (points < 2) return false;
    unsigned parts[3] = {0, 0, 0};
    std::size_t at = 0;
    // Each pass reads one number and steps over one character, whatever it is: "7.2.15" gives 7,
    // 2, 15 and "1..5" gives 1, 0, 5. The last step may pass the end, which the size test allows
    // for.
    for (unsigned& part : parts) {
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            part = part * 10 + static_cast<unsigned>(text[at] - '0');
            // Clamping after each digit keeps the next product below 10,000,000, so a long run of
            // digits cannot overflow.
            if (part > 999999) part = 999999;  // a silly number still compares
            ++at;
        }
        ++at;  // the single separating character
    }
    out = Version{parts[0], parts[1], parts[2]};
    return true;
}

bool IsNewer(const Version& offered, const Version& running) {
    if (offered.major != running.major) return offered.major > running.major;
    if (offered.minor != running.minor) return offered.minor > running.minor;
    return offered.build > running.build;
}

std::u16string FailureText(Failure failure, const std::string& host) {
    switch (failure) {
    case Failure::Connect: return Replace(sv::strings::Get(kTextCannotConnect), Widen(host));
    case Failure::Http: return sv::strings::Get(kTextHttpError);
    case Failure::TooLarge: return sv::strings::Get(kTextTooLarge);
    case Failure::TimedOut: return sv::strings::Get(kTextTimedOut);
    case Failure::Broken:
    case Failure::Sink: return sv::strings::Get(kTextBroken);
    case Failure::Cancelled:
    case Failure::None: break;
    }
    return {};
}

std::u16string CheckFailedText(const std::u16string& reason) {
    return Replace(sv::strings::Get(kTextCheckFailed), reason);
}

bool PadCheck(const Endpoint& server, const Version& running, UpdateInfo& info,
              const std::atomic<bool>* cancelled) {
    info = UpdateInfo();
    std::string body;
    const Result r = Fetch(server, PadPath(running.major), UserAgent(running), kMaxPadBytes,
                           cancelled, body);
    if (!r.ok()) {
        info.error = CheckFailedText(FailureText(r.failure, server.host));
        return false;
    }
    bool found = false;
    const std::string version = PadField(body, "Program_Version", &found);
    if (!found) {
        info.error = sv::strings::Get(kTextNoVersion);
        return false;
    }
    Version offered;
    // A version text that does not parse counts as nothing newer and leaves info.error empty.
    if (!ParsePadVersion(version, offered) || !IsNewer(offered, running)) return false;
    info.primaryUrl = PadField(body, "Primary_Download_URL");
    info.detailsUrl = PadField(body, "Additional_Download_URL_2");
    return true;
}

std::string LocalizedDetailsUrl(std::string url, std::string_view language) {
    const std::size_t at = url.find("xx");
    if (at != std::string::npos) url.replace(at, 2, language);
    return url;
}

}  // namespace sv::update
