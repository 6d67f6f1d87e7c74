#include "app/app_version.h"

#include <QtGlobal>

AppVersion AppVersion::Current() {
    const QString override = qEnvironmentVariable("SUMVELLE_TEST_VERSION");
    if (!override.isEmpty()) return Parse(override);
    AppVersion v;
    v.major = SUMVELLE_VERSION_MAJOR;
    v.minor = SUMVELLE_VERSION_MINOR;
    v.build = SUMVELLE_VERSION_BUILD;
    v.revision = SUMVELLE_VERSION_REVISION;
    return v;
}

AppVersion AppVersion::Parse(const QString& text) {
    AppVersion v;
    unsigned* parts[] = {&v.major, &v.minor, &v.build, &v.revision};
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (unsigned* part : parts) {
        if (i >= n || !text[i].isDigit()) break;
        unsigned value = 0;
        while (i < n && text[i].isDigit()) {
            value = value * 10 + static_cast<unsigned>(text[i].digitValue());
            // Clamping after each digit keeps the next step at 1000000009 or less, which fits a
            // 32-bit unsigned, so a long run of digits cannot wrap round.
            if (value > 100000000u) value = 100000000u;  // nonsense stays bounded
            ++i;
        }
        *part = value;
        if (i >= n) break;
        const bool comma = text[i] == QLatin1Char(',');
        ++i;  // exactly one separator
        if (comma)
            while (i < n && text[i] == QLatin1Char(' ')) ++i;
    }
    return v;
}

QString AppVersion::Text() const { return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build); }

QString AppVersion::InstanceIdentity() const {
    return QStringLiteral("QORSoftwareGmbH.Sumvelle.Windows.%1.%2.%3").arg(major).arg(minor).arg(build);
}
