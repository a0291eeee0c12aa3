#include "HttpReplyParser.h"

#include <algorithm>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of a Content-Length field: digits, or a list of equal such
// values; -1 when it is none. A number past any limit reads as the largest.
qint64 contentLength(const QByteArray &value)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    qint64 length = -1;
    for (const QByteArray &item : value.split(',')) {
        const QByteArray digits = item.trimmed();
        if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), isDigit))
            return -1;
        qint64 number = 0;
        for (const char digit : digits)
            number = number > (largest - 9) / 10 ? largest : number * 10 + (digit - '0');
        if (length >= 0 && number != length)
            return -1;
        length = number;
    }
    return length;
}

} // namespace

HttpReplyParser::HttpReplyParser(qint64 bodyLimit) : m_bodyLimit(bodyLimit) {}

HttpReplyParser::Result HttpReplyParser::feed(QByteArrayView bytes)
{
    if (m_result == Result::NeedMore && !m_inBody)
        bytes = takeHead(bytes);
    if (m_result == Result::NeedMore && m_inBody && !bytes.isEmpty())
        takeBody(bytes);
    return m_result;
}

HttpReplyParser::Result HttpReplyParser::close()
{
    if (m_result == Result::NeedMore)
        m_result = m_inBody && m_length < 0 ? Result::Complete : Result::CutShort;
    return m_result;
}

// Takes header lines off the front of bytes, each checked against the limits
// before it is kept; returns the bytes after the head.
QByteArrayView HttpReplyParser::takeHead(QByteArrayView bytes)
{
    while (m_result == Result::NeedMore && !m_inBody && !bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const qsizetype taken = end < 0 ? bytes.size() : end + 1;
        m_headBytes += taken;
        // A line that has not ended may still hold the CR of its CR LF.
        if (m_headBytes > MaxHeadBytes || m_line.size() + taken > MaxLineBytes + 2) {
            fail(Result::HeadTooLarge);
            break;
        }
        m_line.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (end < 0) {
            // Whatever does not begin like a status line is no reply.
            if (m_status == 0 && !m_line.startsWith(QByteArrayView("HTTP/1.").first(std::min<qsizetype>(m_line.size(), 7))))
                fail(Result::Malformed);
            break;
        }
        QByteArrayView line = QByteArrayView(m_line).chopped(1);
        if (line.endsWith('\r'))
            line.chop(1);
        endLine(line);
        m_line.clear();
    }
    return bytes;
}

void HttpReplyParser::endLine(QByteArrayView line)
{
    if (line.size() > MaxLineBytes)
        fail(Result::HeadTooLarge);
    else if (line.contains('\r') || line.contains('\0'))
        fail(Result::Malformed);
    else if (m_status == 0)
        readStatusLine(line);
    else if (line.isEmpty())
        endHead();
    else
        readHeaderLine(line);
}

// "HTTP/1.x 200 reason", the reason optional.
void HttpReplyParser::readStatusLine(QByteArrayView line)
{
    const bool wellFormed = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' '
        && isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11]) && (line.size() == 12 || line[12] == ' ');
    if (!wellFormed) {
        fail(Result::Malformed);
        return;
    }
    m_status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // An HTTP/1.0 request is never sent an interim (1xx) reply.
    if (m_status < 200)
        fail(Result::Malformed);
}

void HttpReplyParser::readHeaderLine(QByteArrayView line)
{
    if (++m_headerLines > MaxHeaderLines) {
        fail(Result::HeadTooLarge);
        return;
    }
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // An obsolete folded line: more of the value before it.
        if (m_headers.isEmpty()) {
            fail(Result::Malformed);
            return;
        }
        QByteArray &value = m_headers.last().second;
        value = (value + ' ' + line.trimmed().toByteArray()).trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
    if (name.isEmpty() || name.contains(' ') || name.contains('\t')) {
        fail(Result::Malformed);
        return;
    }
    m_headers.append({name.toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
}

void HttpReplyParser::endHead()
{
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // HTTP/1.0 has no transfer codings: a chunked body is not data.
            if (value.compare("identity", Qt::CaseInsensitive) != 0) {
                fail(Result::Malformed);
                return;
            }
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const qint64 length = contentLength(value);
            if (length < 0 || (m_length >= 0 && length != m_length)) {
                fail(Result::Malformed);
                return;
            }
            m_length = length;
        }
    }
    // These never have a body, whatever the headers say.
    if (m_status == 204 || m_status == 304)
        m_length = 0;
    m_inBody = true;
    if (m_length > m_bodyLimit)
        fail(Result::BodyTooLarge);
    else if (m_length == 0)
        m_result = Result::Complete;
}

void HttpReplyParser::takeBody(QByteArrayView bytes)
{
    if (m_length >= 0) {
        m_body.append(bytes.first(std::min<qint64>(bytes.size(), m_length - m_body.size())));
        if (m_body.size() == m_length)
            m_result = Result::Complete;
    } else if (m_body.size() + bytes.size() > m_bodyLimit) {
        fail(Result::BodyTooLarge);
    } else {
        m_body.append(bytes);
    }
}
