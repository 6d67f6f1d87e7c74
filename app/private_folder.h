#pragma once
// Folders and files only this user can reach: where the instance channel listens and
// where crash dumps go. Shared folders (the temporary folder) are open to planted
// names, so nothing there is used unless it is ours and closed to everyone else.

#include <QString>

namespace sv {

enum class FolderMode {
    Existing,  // use it only if it is there already (a symlink to a good folder is fine)
    Create,    // create it with mode 700 when missing (its parent must exist); never a symlink
};

// True when path is a folder owned by the effective user with no rights for group
// and others, after creating it in Create mode. A folder owned by someone else or
// with wider rights is refused and left as it is.
bool EnsurePrivateFolder(const QString& path, FolderMode mode);

// True when path is a regular file (not a symlink) owned by the effective user.
bool IsOwnRegularFile(const QString& path);

}  // namespace sv
