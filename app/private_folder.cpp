/*
 * Tests whether a folder or file belongs to the effective user alone, going by type, owner and,
 * for folders, permission bits.
 */
#include "app/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace sv {

bool EnsurePrivateFolder(const QString& path, FolderMode mode) {
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    if (mode == FolderMode::Create) ::mkdir(name.constData(), 0700);  // EEXIST is checked below
    struct stat st {};
    const int rc =
        mode == FolderMode::Create ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st);
    // Mode 0700 passes; 0750 is refused, because 0750 & 077 leaves 050.
    return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool IsOwnRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

}  // namespace sv
