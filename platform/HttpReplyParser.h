#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <utility>

// A reply's header fields, names and values as sent, in their order.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Reads an HTTP/1.x reply as its bytes arrive, with every part bounded: the
// status line and each header line, the number of header lines, the whole
// header block and the body. Nothing is unpacked and no transfer coding is
// undone: a reply whose body is not sent as it is counts as malformed.
class HttpReplyParser
{
public:
    // A line's length does not count its line end; the header block counts
    // every byte from the status line to the empty line that ends it.
    static constexpr qsizetype MaxLineBytes = 8 * 1024;
    static constexpr int MaxHeaderLines = 100;
    static constexpr qsizetype MaxHeadBytes = 64 * 1024;

    enum class Result {
        NeedMore,     // the reply goes on
        Complete,     // the whole reply is in
        Malformed,    // not an HTTP/1.x reply this client reads
        HeadTooLarge, // the status line or headers passed a limit
        BodyTooLarge, // the body passed, or announced it would pass, the body limit
        CutShort,     // the connection ended before the reply did
    };

    explicit HttpReplyParser(qint64 bodyLimit);

    // Takes the next bytes of the reply. Once the result is other than
    // NeedMore it stays so, and later bytes are ignored; bytes past a body of
    // announced length are never looked at.
    Result feed(QByteArrayView bytes);
    // The connection has ended cleanly: a body without a length ends here.
    Result close();

    Result result() const { return m_result; }
    qint64 bodyLimit() const { return m_bodyLimit; }
    int status() const { return m_status; }
    const HttpHeaders &headers() const { return m_headers; }
    QByteArray takeBody() { return std::exchange(m_body, QByteArray()); }

private:
    QByteArrayView takeHead(QByteArrayView bytes);
    void endLine(QByteArrayView line);
    void readStatusLine(QByteArrayView line);
    void readHeaderLine(QByteArrayView line);
    void endHead();
    void takeBody(QByteArrayView bytes);
    void fail(Result result) { m_result = result; }

    qint64 m_bodyLimit;
    Result m_result = Result::NeedMore;
    QByteArray m_line; // the header line that has not ended yet
    qsizetype m_headBytes = 0;
    int m_headerLines = 0;
    bool m_inBody = false;
    int m_status = 0; // 0 until the status line is in
    HttpHeaders m_headers;
    qint64 m_length = -1; // the announced body length; -1: up to the close
    QByteArray m_body;
};
