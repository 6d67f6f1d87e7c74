#pragma once
// The running program's version and the instance identity derived from it.

#include <QString>

struct AppVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    unsigned revision = 0;

    // The version the build was made with. Tests may run the program as another
    // version through SUMVELLE_TEST_VERSION ("major.minor.build[.revision]").
    static AppVersion Current();
    // Four decimal numbers, each separated from the next by exactly one non-digit
    // (blanks after a comma skipped); numbers that are missing stay 0.
    static AppVersion Parse(const QString& text);
    QString Text() const;  // "major.minor.build"
    // "QORSoftwareGmbH.Sumvelle.Windows.major.minor.build": one instance per version.
    QString InstanceIdentity() const;
};
