// Cost of one K3 command-and-reply exchange through the whole stack (pool worker, device model,
// bridge, simulated transport, simulated bootloader), next to the 1 ms a full-speed USB report
// takes; and the time of a 256 KiB firmware update with the simulator answering after 1 ms per
// report, against the ideal of 1 ms per exchange. Prints measurements only.
#include "BridgeUSB.h"
#include "K3Bootloader.h"
#include "K3Device.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <cstdio>

namespace {
constexpr double UsbReportMs = 1.0;

// Runs work on a pool worker, as the controller runs device operations, and returns its time in ms.
double timeOnWorker(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    QtConcurrent::run(work).waitForFinished();
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());

    VirtualBus bus;
    K3Bootloader::Profile profile;
    profile.version = QStringLiteral("5.6.0");
    auto adapter = std::make_shared<K3Bootloader>(profile);
    bus.plug(adapter);
    auto transport = std::make_shared<SimulatedHidTransport>(&bus);
    BridgeUSB::instance()->setTransport(transport);

    auto *device = new K3Device;
    if (!device->tryConnected()) {
        std::fprintf(stderr, "no simulated adapter\n");
        return 1;
    }
    QThreadPool::globalInstance()->waitForDone();

    // 1. Exchanges with no simulated delay.
    const int rounds = 5;
    const int exchangesPerRound = 4000;
    QByteArray buffer(exchangesPerRound * 52, '\0');
    std::printf("K3 exchange cost (simulator without delay, %d rounds of %d exchanges)\n", rounds, exchangesPerRound);
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const int before = adapter->commandCount();
        const double ms = timeOnWorker([&] { device->readFlash(0x56, 0x08040000, buffer.size(), buffer.data()); });
        const int exchanges = adapter->commandCount() - before;
        const double perExchangeUs = ms * 1000.0 / exchanges;
        best = qMin(best, perExchangeUs);
        std::printf("  round %d: %d exchanges in %.1f ms = %.2f us per exchange\n", r + 1, exchanges, ms, perExchangeUs);
    }
    std::printf("  best %.2f us per exchange; a full-speed USB report takes %.0f us: stack cost is %.2f%% of it\n",
                best, UsbReportMs * 1000, best / (UsbReportMs * 10.0));

    // 2. A 256 KiB update with 1 ms per report.
    QByteArray firmware(256 * 1024, '\0');
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char(i * 7);
    const QString path = workDir.filePath(QStringLiteral("fw.bin"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(firmware);
    file.close();

    transport->setReportDelayUs(1000);
    const int before = adapter->commandCount();
    const double ms = timeOnWorker([&] { device->updateFirmwareFile(path, QStringLiteral("5.6.1")); });
    const int exchanges = adapter->commandCount() - before;
    const double ideal = exchanges * UsbReportMs;
    std::printf("256 KiB firmware update at 1 ms per report\n");
    std::printf("  %d exchanges in %.0f ms; ideal %.0f ms; ratio %.3f; overhead %.1f us per exchange\n", exchanges, ms,
                ideal, ms / ideal, (ms - ideal) * 1000.0 / exchanges);
    std::printf("  result: version %s\n", qPrintable(device->version()));

    // The same delayed reports straight on the transport, without device and bridge, to tell the
    // simulated delay's own cost from the stack's.
    QByteArray readRequest(65, '\0');
    readRequest[1] = 0x56;
    readRequest[5] = 0x00;
    readRequest[8] = 0x08;
    readRequest[9] = 52;
    QByteArray reply;
    const int bare = 500;
    QElapsedTimer bareTimer;
    bareTimer.start();
    for (int i = 0; i < bare; ++i) {
        transport->write(readRequest, -1);
        transport->read(reply, 64, 5000);
    }
    const double bareMs = bareTimer.nsecsElapsed() / 1e6 / bare;
    std::printf("  one delayed report on the bare transport takes %.3f ms; the stack adds %.1f us per exchange\n",
                bareMs, (ms / exchanges - bareMs) * 1000.0);

    transport->clearFaults();
    device->retire();
    BridgeUSB::instance()->setTransport(nullptr);
    return 0;
}
