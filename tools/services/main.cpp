// tavrin-services: runs the loopback stand-in services until killed.

#include "StandInServices.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <chrono>
#include <cstdio>

namespace {

// Text that is not an unsigned number, or exceeds 65535, returns false and leaves port untouched.
// Rejecting before the narrowing cast keeps a value such as 70000 from wrapping.
bool readPort(const QCommandLineParser &parser, const QString &name, quint16 *port)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

// Writes the prefixed message to stderr and returns 1, which main uses as its exit status.
int fail(const QString &message)
{
    QTextStream(stderr) << "tavrin-services: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Charts are drawn with QPainter text, which needs a GUI application but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin-services"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loopback stand-ins for the price-history service (HTTPS), the chart service and the maker's site (HTTP)."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("https-port"), QStringLiteral("Port of the price-history service (0: any free port)."), QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("http-port"), QStringLiteral("Port of the chart service and the maker's site (0: any free port)."), QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."), QStringLiteral("file"), QStringLiteral(TAVRIN_SERVICES_CERT_FILE)},
        {QStringLiteral("key"), QStringLiteral("Server private key (PEM)."), QStringLiteral("file"), QStringLiteral(TAVRIN_SERVICES_KEY_FILE)},
        {QStringLiteral("notice-file"), QStringLiteral("File whose bytes answer /downloads/tavrin-update.txt."), QStringLiteral("file")},
        {QStringLiteral("bind"), QStringLiteral("Loopback address to listen on."), QStringLiteral("address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("log-requests"), QStringLiteral("Print \"request <microseconds since the epoch> <target>\" as each request arrives.")},
    });
    // process handles --help and unknown options itself, printing and exiting before the checks
    // below.
    parser.process(app);
    // No positional arguments are taken; the first stray one is named in the error.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().constFirst()));

    StandInServices::Options options;
    if (!readPort(parser, QStringLiteral("https-port"), &options.financePort)
        || !readPort(parser, QStringLiteral("http-port"), &options.webPort))
        return fail(QStringLiteral("ports are numbers from 0 to 65535"));
    options.certFile = parser.value(QStringLiteral("cert"));
    options.keyFile = parser.value(QStringLiteral("key"));
    // Any parseable address is accepted here. start then refuses one that is not loopback.
    if (!options.address.setAddress(parser.value(QStringLiteral("bind"))))
        return fail(QStringLiteral("bad address %1").arg(parser.value(QStringLiteral("bind"))));

    StandInServices services;
    // The notice is set before start, so the update path answers from the very first request. An
    // unreadable file ends the program with status 1.
    if (parser.isSet(QStringLiteral("notice-file"))) {
        QFile notice(parser.value(QStringLiteral("notice-file")));
        if (!notice.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(notice.fileName(), notice.errorString()));
        services.setNotice(notice.readAll());
    }
    if (!services.start(options))
        return fail(services.errorString());

    QTextStream out(stdout);
    // These three lines tell a launching process where to connect. When a port was given as 0,
    // they carry the port actually chosen.
    out << "finance " << services.financeHost() << '\n'
        << "chart " << services.chartHost() << '\n'
        << "maker " << services.makerHost() << '\n';
    // Both the QTextStream buffer and the C stdio buffer are flushed, so a reader on a pipe sees
    // the lines at once rather than at exit.
    out.flush();
    std::fflush(stdout);
    if (parser.isSet(QStringLiteral("log-requests"))) {
        // Connected before the event loop runs, so no request is answered before logging is in
        // place.
        QObject::connect(&services, &StandInServices::requestArrived, [](const StandInServices::Request &request) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("request %lld %s\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                        request.target.constData());
            std::fflush(stdout);
        });
    }
    // The servers answer only while this event loop runs, which lasts until the process is killed.
    return app.exec();
}
