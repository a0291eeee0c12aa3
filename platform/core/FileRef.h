#pragma once

#include <QString>

// A reference to a file or folder by absolute path. A null reference stands
// for a path that could not be resolved.
class FileRef
{
public:
    FileRef() = default;

    // Null when the path is empty or relative, or its parent folder is missing.
    static FileRef fromAbsolutePath(const QString &path);

    bool isNull() const { return m_path.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    // Folders end with the path separator.
    QString absolutePath() const;
    QString name() const;
    bool exists() const;
    bool isFolder() const;
    qint64 length() const;

    FileRef child(const QString &name) const;
    // The file of that name inside this folder, found by its full path: null
    // when this folder does not exist.
    FileRef fileInside(const QString &name) const;
    bool remove() const;
    // Removes what stands at this path unless it is a folder: a file, a FIFO,
    // or a link itself, never its target.
    bool removeFile() const;
    bool createAsFolder() const;

    bool operator==(const FileRef &other) const { return m_path == other.m_path; }
    bool operator!=(const FileRef &other) const { return !(*this == other); }

private:
    explicit FileRef(const QString &cleanPath) : m_path(cleanPath) {}
    QString m_path;
};

namespace StandardFolders {
// The user's application-data folder; null when the system gives none.
FileRef applicationData();
// The first applications folder of the system's list that exists; null when
// none does.
FileRef applications();
}
