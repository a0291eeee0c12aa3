#pragma once

#include "FileRef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QFile;

// Raised when a file cannot be opened, read or written.
class IoError : public std::runtime_error
{
public:
    explicit IoError(const QString &message);
};

// Reads text line by line, decoded as Mac OS Roman. A line ends with LF, CR or
// CR LF; a final line end yields no extra empty line. Reading past the end
// gives the empty text.
class TextReader
{
public:
    static TextReader open(const FileRef &file); // IoError
    static TextReader fromBytes(const QByteArray &bytes);

    QString readLine();
    bool atEnd() const { return m_position >= m_text.size(); }

private:
    explicit TextReader(const QByteArray &bytes);
    QString m_text;
    qsizetype m_position = 0;
};

// Decodes Mac OS Roman bytes, and encodes text as them.
QString DecodeMacRoman(const QByteArray &bytes);
QByteArray EncodeMacRoman(const QString &text);

// Writes bytes to a file it creates. Anything already at the name, a link or
// a FIFO included, makes create fail: the writer never writes through a link
// or into another file. Every failure raises IoError.
class TextWriter
{
public:
    static TextWriter create(const FileRef &file); // IoError
    TextWriter(TextWriter &&) noexcept;
    TextWriter &operator=(TextWriter &&) noexcept;
    ~TextWriter();

    void write(const QByteArray &bytes);
    void close();

private:
    explicit TextWriter(std::unique_ptr<QFile> file);
    std::unique_ptr<QFile> m_file;
};

// Writes bytes to a new file at the name: whatever stands there first (a
// file, a FIFO, a link itself, never its target; not a folder) is removed.
// Raises IoError.
void WriteNewFile(const FileRef &file, const QByteArray &bytes);
