/*
 * Entry point with two modes. With --send it acts as a client, prints the simulator's answer and
 * exits 0 only when the simulator was reached and the answer starts with "ok". Otherwise it builds
 * the virtual bus, a server on the given name and the command set, sends socket commands and
 * standard-input lines to the same executor, and runs the event loop until quit.
 */
#include "CommandClient.h"
#include "SimulatorCommands.h"
#include "SimulatorServer.h"
#include "StdinCommandReader.h"
#include "VirtualBus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// quorvex-simulator <name>                 serve virtual adapters; commands from standard input
// quorvex-simulator <name> --send "<cmd>"  send one command to a running simulator
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvex-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Virtual Quorvex adapters for the firmware tool. Start the tool with QUORVEX_SIMULATOR=<name>."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("Local socket name or path to serve on."));
    QCommandLineOption send(QStringLiteral("send"), QStringLiteral("Send one command to a running simulator."),
                            QStringLiteral("command"));
    QCommandLineOption quiet(QStringLiteral("no-stdin"), QStringLiteral("Do not read commands from standard input."));
    parser.addOption(send);
    parser.addOption(quiet);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString name = parser.positionalArguments().at(0);
    QTextStream out(stdout);

    if (parser.isSet(send)) {
        QString answer;
        const bool reached = CommandClient::send(name, parser.value(send), &answer);
        out << answer << Qt::endl;
        return reached && answer.startsWith(QLatin1String("ok")) ? 0 : 1;
    }

    VirtualBus bus;
    SimulatorServer server(&bus);
    SimulatorCommands commands(&bus, &server);
    server.setCommandHandler([&commands](const QString &line) { return commands.execute(line); });
    if (!server.listen(name)) {
        QTextStream(stderr) << "cannot listen on " << name << ": " << server.errorString() << Qt::endl;
        return 1;
    }
    out << "listening on " << server.fullServerName() << " (type help for the commands)" << Qt::endl;

    if (!parser.isSet(quiet)) {
        auto *reader = new StdinCommandReader(&app);
        // Only quit and exit stop the event loop; every other line is executed and its answer
        // printed. finished is not connected, so the server keeps running after standard input
        // ends.
        QObject::connect(reader, &StdinCommandReader::lineRead, &app, [&](const QString &line) {
            if (line == QLatin1String("quit") || line == QLatin1String("exit")) {
                app.quit();
                return;
            }
            out << commands.execute(line) << Qt::endl;
        });
    }
    return app.exec();
}
