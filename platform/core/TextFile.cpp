/*
 * Reads and writes files of Mac OS Roman text: TextReader decodes a whole file or byte array up
 * front and hands it out line by line, and TextWriter creates a file that must not exist yet and
 * writes bytes to it. Every open, read, write or flush failure is raised as IoError carrying the
 * path and Qt's error text. WriteNewFile strings the steps together: remove, create, write, close.
 */
#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

IoError::IoError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString DecodeMacRoman(const QByteArray &bytes)
{
    QStringDecoder decoder("macintosh");
    // If the Qt build has no "macintosh" codec, the bytes are read as Latin-1 instead.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray EncodeMacRoman(const QString &text)
{
    QStringEncoder encoder("macintosh");
    // Without the codec the text is written as UTF-8 instead.
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

TextReader::TextReader(const QByteArray &bytes) : m_text(DecodeMacRoman(bytes)) {}

TextReader TextReader::open(const FileRef &file)
{
    QFile f(file.absolutePath());
    // A null reference is rejected before the open is attempted.
    if (file.isNull() || !f.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Can't open %1: %2").arg(file.absolutePath(), f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll cannot report failure on its own, so the device error is checked after it.
    if (f.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("Can't read %1: %2").arg(file.absolutePath(), f.errorString()));
    return TextReader(bytes);
}

TextReader TextReader::fromBytes(const QByteArray &bytes)
{
    return TextReader(bytes);
}

QString TextReader::readLine()
{
    const qsizetype size = m_text.size();
    qsizetype end = m_position;
    while (end < size && m_text.at(end) != QLatin1Char('\n') && m_text.at(end) != QLatin1Char('\r'))
        ++end;
    const QString line = m_text.mid(m_position, end - m_position);
    // A CR directly followed by LF is one line end. For "a\r\nb", end stops at the CR (1) and
    // moves to the LF (2), so the next line starts at 3. The next call reads "b", end is 4, and
    // min(5, 4) puts the position at the end, so atEnd turns true.
    if (end < size && m_text.at(end) == QLatin1Char('\r') && end + 1 < size
        && m_text.at(end + 1) == QLatin1Char('\n'))
        ++end;
    m_position = std::min(end + 1, size);
    return line;
}

TextWriter::TextWriter(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}
TextWriter::TextWriter(TextWriter &&) noexcept = default;
TextWriter &TextWriter::operator=(TextWriter &&) noexcept = default;
TextWriter::~TextWriter() = default;

TextWriter TextWriter::create(const FileRef &file)
{
    auto f = std::make_unique<QFile>(file.absolutePath());
    // O_CREAT|O_EXCL: a link is not followed and a FIFO not waited on.
    if (file.isNull() || !f->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw IoError(QStringLiteral("Can't create %1: %2").arg(file.absolutePath(), f->errorString()));
    return TextWriter(std::move(f));
}

void TextWriter::write(const QByteArray &bytes)
{
    if (!m_file || m_file->write(bytes) != bytes.size())
        throw IoError(QStringLiteral("Can't write %1: %2")
                          .arg(m_file ? m_file->fileName() : QString(), m_file ? m_file->errorString() : QString()));
}

void TextWriter::close()
{
    if (!m_file)
        return;
    // The name and error text are taken before reset destroys the QFile. After close, m_file is
    // null, so a second close returns at once and any later write raises IoError.
    const bool flushed = m_file->flush();
    const QString name = m_file->fileName();
    const QString error = m_file->errorString();
    m_file.reset();
    if (!flushed)
        throw IoError(QStringLiteral("Can't write %1: %2").arg(name, error));
}

void WriteNewFile(const FileRef &file, const QByteArray &bytes)
{
    // Clearing the name first lets create's new-only open succeed. If anything appears there in
    // between, create raises instead of writing into it.
    file.removeFile();
    TextWriter writer = TextWriter::create(file);
    writer.write(bytes);
    writer.close();
}
