// Prints what the controller's catalog work costs against the local S3 server and a virtual K3
// with no report delay: the first catalog sync, and an update from the catalog when the
// firmware has to be downloaded against one that finds it in the cache.
#include "../tests/controller/EndToEndRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
double updateOnce(EndToEndRig &rig)
{
    QElapsedTimer timer;
    timer.start();
    rig.controller->updateFirmware();
    rig.settle();
    return timer.nsecsElapsed() / 1e6;
}
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    QTemporaryDir samples;
    const QString seed = EndToEndRig::generateSamples(samples.path());
    if (seed.isEmpty()) {
        out << "sample catalog generator failed\n";
        return 1;
    }
    constexpr int rounds = 5;
    double firstSync = 0, downloaded = 0, cached = 0;
    for (int round = 0; round < rounds; ++round) {
        EndToEndRig rig(seed); // the controller is made last, after the server is up
        QElapsedTimer timer;
        timer.start();
        if (!rig.serverStarted) {
            out << "local S3 server did not start: " << rig.server->errorString() << "\n";
            return 1;
        }
        while (rig.controller->busying())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        firstSync += timer.nsecsElapsed() / 1e6;
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        downloaded += updateOnce(rig); // empty cache: fetch, verify, store, flash
        cached += updateOnce(rig);     // same version again: digest check only, flash
    }
    out << "controller with local S3 server and virtual K3 (no report delay), mean of " << rounds << " rounds\n";
    out << QStringLiteral("  controller made to first catalog sync end (includes its 100 ms start delay): %1 ms\n").arg(firstSync / rounds, 0, 'f', 1);
    out << QStringLiteral("  update 5.6.1 (61440 bytes), downloaded: %1 ms\n").arg(downloaded / rounds, 0, 'f', 1);
    out << QStringLiteral("  update 5.6.1 (61440 bytes), from cache: %1 ms\n").arg(cached / rounds, 0, 'f', 1);
    out << QStringLiteral("  download share of a downloaded update: %1 %\n")
               .arg(100.0 * (downloaded - cached) / downloaded, 0, 'f', 1);
    return 0;
}
