/*
 * Checks how HttpReplyParser frames and parses raw replies. Each data row is fed to a new parser,
 * optionally followed by a clean close. The test then compares the parser's result, its status
 * code and, when the reply is complete, the body. replies() runs every row twice with different
 * piece sizes, so the outcome must not depend on where the input is split. headersAreKeptAsSent
 * checks the header list on its own.
 */
#include "HttpReplyParser.h"

#include <QtTest>

using Result = HttpReplyParser::Result;

// Registers Result so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Result)

namespace {

// The body cap given to every parser. The rows of 1000 and 1001 body bytes and the Content-Length
// of 1001 sit on either side of it.
constexpr qint64 kBodyLimit = 1000;

// Feeds reply to a new parser in pieces of the given size, then tells it of
// a clean close when closed; the parser when done.
std::unique_ptr<HttpReplyParser> parse(const QByteArray &reply, qsizetype piece, bool closed)
{
    auto parser = std::make_unique<HttpReplyParser>(kBodyLimit);
    // The last slice is clamped to what remains. For a 5-byte reply in pieces of 2 the slices
    // start at 0, 2 and 4, with lengths 2, 2 and 1. An empty reply feeds nothing at all.
    for (qsizetype at = 0; at < reply.size(); at += piece)
        parser->feed(QByteArrayView(reply).sliced(at, std::min(piece, reply.size() - at)));
    // The rows show that close() is what lets a reply with no length finish, and what turns an
    // unfinished one into CutShort.
    if (closed)
        parser->close();
    return parser;
}

} // namespace

// The framing and syntax of replies; the limits are tried against a server in
// tst_httpclient.
class TestHttpReplyParser : public QObject
{
    Q_OBJECT

private slots:
    // Status is 0 in rows where no status line could be read. The body column only matters for
    // Complete rows; the others carry an empty body that is never compared.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed"); // the server closed cleanly after it
        QTest::addColumn<Result>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false
                                << Result::Complete << 200 << QByteArray("hello");
        // Bytes after the announced length are dropped, not treated as an error.
        QTest::newRow("bytes past the length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello world")
                                               << false << Result::Complete << 200 << QByteArray("hello");
        QTest::newRow("up to the close") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nno such page") << true
                                         << Result::Complete << 404 << QByteArray("no such page");
        // With neither a length nor a close, the body can still grow, so the parser reports
        // NeedMore and shows no body yet.
        QTest::newRow("not closed yet") << QByteArray("HTTP/1.0 200 OK\r\n\r\nmore to come") << false
                                        << Result::NeedMore << 200 << QByteArray();
        QTest::newRow("LF line ends, HTTP/1.1, no reason")
            << QByteArray("HTTP/1.1 503\nContent-Length: 4\n\nbusy") << false << Result::Complete << 503
            << QByteArray("busy");
        // A 204 ends at the blank line whatever Content-Length says.
        QTest::newRow("no body for 204") << QByteArray("HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\n") << false
                                         << Result::Complete << 204 << QByteArray();
        // Repeated or listed lengths are accepted when they agree as numbers: "2, 2" and "02" all
        // mean 2.
        QTest::newRow("equal lengths") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 02\r\n\r\nok")
                                       << false << Result::Complete << 200 << QByteArray("ok");
        // The identity coding does not frame the body, so it still runs to the close.
        QTest::newRow("identity transfer coding")
            << QByteArray("HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\nok") << true << Result::Complete << 200
            << QByteArray("ok");
        // Exactly kBodyLimit bytes read up to the close is still allowed.
        QTest::newRow("body at the limit") << "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(kBodyLimit, 'b') << true
                                           << Result::Complete << 200 << QByteArray(kBodyLimit, 'b');

        // The status line was parsed, so the status is 200 even though only 5 of the 10 announced
        // bytes came before the close.
        QTest::newRow("cut short of its length") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello")
                                                 << true << Result::CutShort << 200 << QByteArray();
        QTest::newRow("cut short in the headers") << QByteArray("HTTP/1.0 200 OK\r\nContent-Le") << true
                                                  << Result::CutShort << 200 << QByteArray();
        // With no bytes at all the status stays 0.
        QTest::newRow("nothing at all") << QByteArray() << true << Result::CutShort << 0 << QByteArray();

        QTest::newRow("body over the limit") << "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(kBodyLimit + 1, 'b') << false
                                             << Result::BodyTooLarge << 200 << QByteArray();
        // Rejected from the header alone, before any body arrives and without a close.
        QTest::newRow("length over the limit") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1001\r\n\r\n") << false
                                               << Result::BodyTooLarge << 200 << QByteArray();
        // A length too large for a 64-bit count must still report BodyTooLarge rather than
        // Malformed.
        QTest::newRow("length past any number")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n") << false
            << Result::BodyTooLarge << 200 << QByteArray();

        // Every malformed row is closed and expects no body. The status is 0 when the status line
        // itself is rejected, and the parsed code once it was accepted.
        const auto malformed = [](const char *name, const QByteArray &reply, int status) {
            QTest::newRow(name) << reply << true << Result::Malformed << status << QByteArray();
        };
        malformed("not HTTP, before any line end", "SSH-2.0-OpenSSH_9.2", 0);
        malformed("HTTP/2", "HTTP/2 200\r\n\r\n", 0);
        malformed("HTTP/1.0 in lower case", "http/1.0 200 OK\r\n\r\n", 0);
        malformed("two-digit status", "HTTP/1.0 20 OK\r\n\r\n", 0);
        malformed("status without space", "HTTP/1.0 200OK\r\n\r\n", 0);
        // An interim reply is not skipped: the parser stops at it and keeps status 100.
        malformed("interim reply", "HTTP/1.0 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n\r\n", 100);
        // Chunked coding is refused in any letter case, while identity above is accepted.
        malformed("chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200);
        malformed("chunked in capitals", "HTTP/1.1 200 OK\r\ntransfer-encoding: CHUNKED\r\n\r\n", 200);
        malformed("two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok!", 200);
        malformed("a list of two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 2, 3\r\n\r\nok!", 200);
        malformed("signed length", "HTTP/1.0 200 OK\r\nContent-Length: +2\r\n\r\nok", 200);
        malformed("negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nok", 200);
        malformed("empty length", "HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\nok", 200);
        malformed("length and letters", "HTTP/1.0 200 OK\r\nContent-Length: 2x\r\n\r\nok", 200);
        malformed("space before the colon", "HTTP/1.0 200 OK\r\nContent-Length : 2\r\n\r\nok", 200);
        malformed("no colon", "HTTP/1.0 200 OK\r\nContent-Length 2\r\n\r\nok", 200);
        // A continuation line with no header before it has nothing to join, unlike X-Folded in
        // headersAreKeptAsSent.
        malformed("folded first header", "HTTP/1.0 200 OK\r\n Content-Length: 2\r\n\r\nok", 200);
        malformed("bare CR in a header", "HTTP/1.0 200 OK\r\nX-A: a\rContent-Length: 2\r\n\r\nok", 200);
        malformed("NUL in a header", QByteArray("HTTP/1.0 200 OK\r\nX-A: a") + '\0' + "b\r\n\r\nok", 200);
    }
    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        QFETCH(Result, result);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // All at once and byte by byte: where the pieces break makes no difference.
        for (const qsizetype piece : {reply.size() + 1, qsizetype(1)}) {
            // A piece of reply.size() + 1 is always larger than the reply, so it goes in one feed
            // call; a piece of 1 gives one call per byte.
            const std::unique_ptr<HttpReplyParser> parser = parse(reply, piece, closed);
            QCOMPARE(parser->result(), result);
            QCOMPARE(parser->status(), status);
            // takeBody is only checked for Complete, matching the empty body column in the other
            // rows.
            if (result == Result::Complete)
                QCOMPARE(parser->takeBody(), body);
        }
    }

    // The reply is fed one byte at a time and then closed. Headers must come back in arrival
    // order, with names in the case they were sent. A tab-led continuation is joined to the
    // previous value with one space. Spaces around a value are trimmed, and same-named headers
    // stay separate entries.
    void headersAreKeptAsSent()
    {
        const auto parser = parse("HTTP/1.0 302 Found\r\nLocation: http://elsewhere.test/\r\n"
                                  "X-Folded: one\r\n\ttwo\r\nset-cookie:a=1\r\nSet-Cookie:  b=2  \r\n\r\n",
                                  1, true);
        QCOMPARE(parser->result(), Result::Complete);
        QCOMPARE(parser->headers(), (HttpHeaders{{"Location", "http://elsewhere.test/"},
                                                 {"X-Folded", "one two"},
                                                 {"set-cookie", "a=1"},
                                                 {"Set-Cookie", "b=2"}}));
    }
};

QTEST_GUILESS_MAIN(TestHttpReplyParser)
#include "tst_httpreplyparser.moc"
