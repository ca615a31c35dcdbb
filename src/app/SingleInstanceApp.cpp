/*
 * Runs the instance guard while constructing the application. It then either returns, for a
 * primary or an allowed secondary, or ends the process. The other methods forward to the private
 * object.
 */
#include "SingleInstanceApp.h"

#include "SingleInstanceAppPrivate.h"

#include <cstdlib>

SingleInstanceApp::SingleInstanceApp(int &argc, char **argv, bool allowSecondary, GuardOptions options,
                                     int timeout, const QString &userData)
    : QApplication(argc, argv)
    , d(new SingleInstanceAppPrivate(this, options, userData))
{
    switch (d->start(allowSecondary, timeout)) {
    case SingleInstanceAppPrivate::Outcome::Primary:
    case SingleInstanceAppPrivate::Outcome::Secondary:
        return;
    case SingleInstanceAppPrivate::Outcome::Exit:
        // ::exit skips this object's destructor, so the private object is deleted first. That
        // releases the client connection and the shared memory.
        delete d;
        d = nullptr;
        ::exit(EXIT_SUCCESS);
    case SingleInstanceAppPrivate::Outcome::Abort:
        delete d;
        d = nullptr;
        ::exit(EXIT_FAILURE);
    }
}

SingleInstanceApp::~SingleInstanceApp()
{
    delete d;
}

bool SingleInstanceApp::isSecondaryInstance() const
{
    return !d->isPrimary();
}

QString SingleInstanceApp::guardName() const
{
    return d->guardName();
}

bool SingleInstanceApp::sendToPrimary(const QByteArray &message, int timeout, SendMode mode)
{
    return d->sendToPrimary(message, timeout, mode == WaitForPrimaryExit);
}
