#pragma once
// The weekly question to the update server: fetch the PAD file, compare its version
// with the running one, and keep the two download addresses of a newer version.

#include <atomic>
#include <string>

#include "update/exchange.h"

namespace sv::update {

// String ids of the check's texts.
constexpr int kTextCheckFailed = 1030;     // "Could not download update information: %s"
constexpr int kTextCannotConnect = 1031;   // "Could not connect to \"%s\"."
constexpr int kTextHttpError = 1032;       // "HTTP error."
constexpr int kTextNoVersion = 1145;       // "Could not download update information."
constexpr int kTextTooLarge = 62800;       // the server sent more than a download may hold
constexpr int kTextTimedOut = 62801;       // no answer within the bound
constexpr int kTextBroken = 62802;         // the connection ended early
constexpr int kTextUnsigned = 62803;       // the installer carries no valid signature

constexpr long long kCheckInterval = 604800;  // seconds: one week

struct Version {
    unsigned major = 0, minor = 0, build = 0;
};

// The update information record.
struct UpdateInfo {
    std::string primaryUrl;   // the installer
    std::string detailsUrl;   // the release notes in RTF; "xx" stands for the language
    std::u16string error;     // empty after a successful check
};

// "/pad/sumvelle-pc-%d.pad.xml" with the running major version.
std::string PadPath(unsigned major);
// "QOR Sumvelle %d.%d.%d".
std::string UserAgent(const Version& running);

// A version text with at least two points: three decimal numbers, each followed by a
// single character. False for fewer than two points.
bool ParsePadVersion(std::string_view text, Version& out);
bool IsNewer(const Version& offered, const Version& running);

// The failure's text for message 1030's "%s" (1031 with the host, 1032, ...).
std::u16string FailureText(Failure failure, const std::string& host);
// Text 1030 with the reason filled in.
std::u16string CheckFailedText(const std::u16string& reason);

// Clears info, asks server; true when it offers a newer version (both addresses
// then kept). Any failure of the exchange fills info.error and returns false.
bool PadCheck(const Endpoint& server, const Version& running, UpdateInfo& info,
              const std::atomic<bool>* cancelled = nullptr);

// "xx" in a release-notes address replaced by the two-letter language name.
std::string LocalizedDetailsUrl(std::string url, std::string_view language);

}  // namespace sv::update
