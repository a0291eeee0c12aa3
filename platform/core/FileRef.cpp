/*
 * Wraps a cleaned absolute path as a FileRef, with an empty path meaning null. Only
 * fromAbsolutePath checks that the parent folder exists, and fileInside reuses that check. Every
 * query asks the file system afresh, and a null reference answers empty, false or 0.
 * StandardFolders hands back system folders through the same check.
 */
#include "FileRef.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

FileRef FileRef::fromAbsolutePath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    // The root has no parent to check; any other path is refused when its parent folder is
    // missing. "/a/../b" is checked and kept as "/b".
    if (clean != QStringLiteral("/") && !QFileInfo(info.absolutePath()).isDir())
        return {};
    return FileRef(clean);
}

QString FileRef::absolutePath() const
{
    if (isNull())
        return {};
    // Whether this is a folder is decided at the time of the call, so the trailing separator
    // appears only while the folder exists.
    if (isFolder() && !m_path.endsWith(QLatin1Char('/')))
        return m_path + QLatin1Char('/');
    return m_path;
}

QString FileRef::name() const
{
    return QFileInfo(m_path).fileName();
}

bool FileRef::exists() const
{
    return !isNull() && QFileInfo::exists(m_path);
}

bool FileRef::isFolder() const
{
    return !isNull() && QFileInfo(m_path).isDir();
}

qint64 FileRef::length() const
{
    return isNull() ? 0 : QFileInfo(m_path).size();
}

FileRef FileRef::child(const QString &name) const
{
    if (isNull() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    // Unlike fileInside, this skips the parent check, so it works for a folder that has not been
    // made yet.
    return FileRef(QDir::cleanPath(m_path + QLatin1Char('/') + name));
}

FileRef FileRef::fileInside(const QString &name) const
{
    if (isNull() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    return fromAbsolutePath(m_path + QLatin1Char('/') + name);
}

bool FileRef::remove() const
{
    if (isNull())
        return false;
    // A folder is removed only when it is empty, as QDir::rmdir requires.
    if (isFolder())
        return QDir().rmdir(m_path);
    return QFile::remove(m_path);
}

bool FileRef::removeFile() const
{
    return !isNull() && QFile::remove(m_path);
}

bool FileRef::createAsFolder() const
{
    // mkpath also makes any missing parents and succeeds when the folder already exists.
    return !isNull() && QDir().mkpath(m_path);
}

namespace StandardFolders {

FileRef applicationData()
{
    // The system names the folder even before anything made it (a fresh
    // home has no ~/.local/share yet): make it, as other desktop programs do.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty() || !QDir().mkpath(path))
        return {};
    return FileRef::fromAbsolutePath(path);
}

FileRef applications()
{
    // The user's own folder first, then the system's; on a fresh account only
    // some of them exist.
    const QStringList paths = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &path : paths) {
        const FileRef candidate = FileRef::fromAbsolutePath(path);
        if (candidate.isFolder())
            return candidate;
    }
    return {};
}

} // namespace StandardFolders
