#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

class SingleInstanceAppPrivate;

// The application object, which also lets only one instance of the program run at a time.
// Instances with the same guard name meet in a shared memory block that records whether a
// primary instance runs, and talk to the primary over a local socket. A launch that finds a
// primary tells it and ends the process with status 0, or runs on as a secondary instance
// when that is allowed. The primary announces launches with instanceStarted() and passes on
// messages from other instances with receivedMessage(), both on the GUI thread.
class SingleInstanceApp : public QApplication
{
    Q_OBJECT
public:
    enum GuardOption {
        PerUser = 1,           // one guard per user account; the server admits only that user
        NotifyOnSecondary = 4, // a secondary instance also announces itself
        IgnoreVersion = 8,     // the application version does not enter the guard name
        IgnorePath = 16,       // the executable path does not enter the guard name
    };
    Q_DECLARE_FLAGS(GuardOptions, GuardOption)

    enum SendMode {
        NonBlocking = 0,
        WaitForPrimaryExit = 1, // after sending, wait until the primary closes the connection
    };

    // userData, when not empty, enters the guard name: instances given different data do not
    // meet. Returns only in the primary and in an allowed secondary; other launches end the
    // process here (status 0 after telling the primary, 1 when the guard cannot work).
    SingleInstanceApp(int &argc, char **argv, bool allowSecondary = false, GuardOptions options = PerUser,
                      int timeout = 1000, const QString &userData = QString());
    ~SingleInstanceApp() override;

    // True when this instance is not the primary.
    bool isSecondaryInstance() const;
    // The name that keys the shared memory block and names the local server.
    QString guardName() const;

    // Sends message to the primary; false in the primary itself, and when it does not
    // arrive within timeout ms.
    bool sendToPrimary(const QByteArray &message, int timeout = 100, SendMode mode = NonBlocking);

signals:
    void instanceStarted();
    void receivedMessage(uint instanceId, QByteArray message);

private:
    SingleInstanceAppPrivate *d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleInstanceApp::GuardOptions)
