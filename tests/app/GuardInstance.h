/*
 * Runs one instance for the single-instance test. It builds a SingleInstanceApp from the command
 * line, then reports on standard output whether it became primary or secondary, along with each
 * start notice and message the guard delivers. It also turns lines read from standard input into
 * counts, sends to the primary, or a quit. The driving test matches these output lines by their
 * first word, so the prefixes written here must stay as they are.
 */
#pragma once

#include "SingleInstanceApp.h"

#include <QByteArray>
#include <QList>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

// An instance started by the single-instance test: "--instance <identity> <options> <allow
// secondary>" constructs the guard with that identity as its user data, prints its role and
// then what reaches it, and takes commands on its standard input ("count", "send <hex>",
// "sendwait <hex>", "quit").
inline int runGuardInstance(int argc, char **argv)
{
    const QString identity = QString::fromLocal8Bit(argv[2]);
    // The options arrive as a decimal integer of flag bits; a non-numeric argument gives 0 from
    // toInt.
    const auto options = SingleInstanceApp::GuardOptions(QByteArray(argv[3]).toInt());
    const bool allowSecondary = qstrcmp(argv[4], "1") == 0;
    // The application is given a count of 1, so it sees only the program name and none of the
    // test's own arguments.
    int appArgc = 1;
    Q_UNUSED(argc);
    SingleInstanceApp app(appArgc, argv, allowSecondary, options, 1000, identity);

    QTextStream out(stdout);
    out << (app.isSecondaryInstance() ? "secondary " : "primary ") << app.guardName() << Qt::endl;
    int started = 0;
    int messages = 0;
    QObject::connect(&app, &SingleInstanceApp::instanceStarted, [&] {
        ++started;
        out << "started " << started << Qt::endl;
    });
    QObject::connect(&app, &SingleInstanceApp::receivedMessage, [&](uint id, const QByteArray &message) {
        ++messages;
        out << "message " << id << ' ' << message.toHex() << Qt::endl;
    });

    QByteArray input;
    // Standard input is watched from inside the event loop, so commands are handled while the
    // application keeps serving guard signals.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        // End of input or a read error stops the watch and quits, so the instance ends once the
        // test closes its standard input.
        if (got <= 0) {
            commands.setEnabled(false);
            app.quit();
            return;
        }
        // One read can carry part of a line or several lines; each complete line is handled and
        // any unfinished tail stays buffered.
        input.append(buffer, int(got));
        int end;
        while ((end = input.indexOf('\n')) >= 0) {
            // split always yields at least one word, so first() is defined; an empty line matches
            // no command and is ignored.
            const QList<QByteArray> words = input.left(end).split(' ');
            input.remove(0, end + 1);
            if (words.first() == "count") {
                out << "count " << started << ' ' << messages << Qt::endl;
            } else if (words.first() == "send" || words.first() == "sendwait") {
                const auto mode = words.first() == "send" ? SingleInstanceApp::NonBlocking
                                                          : SingleInstanceApp::WaitForPrimaryExit;
                // A missing hex argument gives an empty message through value(1).
                const bool sent = app.sendToPrimary(QByteArray::fromHex(words.value(1)), 1000, mode);
                out << "sent " << (sent ? "true" : "false") << Qt::endl;
            } else if (words.first() == "quit") {
                app.quit();
            }
        }
    });
    return app.exec();
}
