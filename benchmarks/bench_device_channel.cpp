// Cost of one command-and-reply exchange on the HID channel: bridge plus in-process simulated
// transport, and bridge plus the local-socket link to a simulator thread; then a paced run at
// 1 ms per report against the ideal of 1 ms per exchange.
#include "BridgeUSB.h"
#include "K3Bootloader.h"
#include "SimulatedHidTransport.h"
#include "SimulatorServer.h"
#include "VirtualBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

// Builds a zeroed report of BridgeUSB::ReportSize bytes with 0x56 at byte 1, the address
// little-endian in bytes 5 to 8 and 52 at byte 9. For 0x08004034, bytes 5 to 8 are 34 40 00 08.
QByteArray readFlashReport(quint32 address)
{
    QByteArray report(BridgeUSB::ReportSize, '\0');
    report[1] = 0x56;
    for (int i = 0; i < 4; ++i)
        report[5 + i] = char((address >> (8 * i)) & 0xFF);
    report[9] = 52;
    return report;
}

// Runs count reads of the information sector's 52-byte pieces; returns microseconds per exchange.
double timeExchanges(BridgeUSB &bridge, int count, int *failures)
{
    *failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // Addresses advance by 52 and wrap after 315 pieces (16380 bytes), so i = 316 reads
        // 0x08004034 again.
        const QByteArray reply = bridge.exchange(readFlashReport(0x08004000 + quint32(i % 315) * 52));
        // A reply counts as failed unless it is a full report with 0x58 at byte 1. Failed
        // exchanges still count in the time.
        if (reply.size() != BridgeUSB::ReportSize || quint8(reply.at(1)) != 0x58)
            ++*failures;
    }
    // count must be above zero.
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const double usbReportUs = 1000.0;
    const int count = 20000;

    // One bus with one simulated bootloader serves both parts: the in-process transport and the
    // socket server are both built over it.
    VirtualBus bus;
    bus.plug(std::make_shared<K3Bootloader>());

    {
        // The enclosing block destroys this bridge and transport before the socket part begins.
        auto transport = std::make_shared<SimulatedHidTransport>(&bus);
        BridgeUSB bridge(transport);
        bridge.open(0x0E3A, 0xB373, -1);
        int failures = 0;
        const double us = timeExchanges(bridge, count, &failures);
        // The ratio is microseconds per exchange over 1000, so 25 us prints 0.0250.
        out << QString("in-process simulator: %1 us per exchange over %2 exchanges (%3 failed); "
                       "a full-speed USB report takes %4 us, ratio %5")
                   .arg(us, 0, 'f', 2).arg(count).arg(failures).arg(usbReportUs).arg(us / usbReportUs, 0, 'f', 4)
            << Qt::endl;
    }

    QTemporaryDir dir;
    const QString name = dir.filePath("bench.sock");
    QThread serverThread;
    // The server is moved to its thread before the thread starts. From then on the main thread
    // reaches it only through blocking queued calls.
    auto *server = new SimulatorServer(&bus);
    server->moveToThread(&serverThread);
    serverThread.start();
    bool listening = false;
    // The blocking call makes main wait until listen has returned in the server's thread, so
    // listening holds its result when it is tested below.
    QMetaObject::invokeMethod(server, [&] { listening = server->listen(name); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        out << "cannot listen on " << name << Qt::endl;
        return 1;
    }
    // The socket path is put in the environment before the second bridge is built and opened.
    qputenv("QUORVEX_SIMULATOR", name.toLocal8Bit());
    {
        BridgeUSB bridge;
        bridge.open(0x0E3A, 0xB373, -1);
        int failures = 0;
        const double us = timeExchanges(bridge, count, &failures);
        out << QString("simulator over the local-socket link: %1 us per exchange over %2 exchanges (%3 failed); "
                       "ratio to one USB report %4")
                   .arg(us, 0, 'f', 2).arg(count).arg(failures).arg(us / usbReportUs, 0, 'f', 4)
            << Qt::endl;

        // The delay is set in the server's thread and is in effect before the paced run starts.
        QMetaObject::invokeMethod(server, [server] { server->setReportDelayUs(1000); }, Qt::BlockingQueuedConnection);
        const int paced = 316; // one full information-sector read
        const double pacedUs = timeExchanges(bridge, paced, &failures);
        // The total is pacedUs times paced over 1000 and the ideal is one ms per exchange. At 1100
        // us each, 316 exchanges take 347.6 ms, ratio 1.100.
        out << QString("paced at 1 ms per report: %1 exchanges took %2 ms, ideal %3 ms, ratio %4 (%5 failed)")
                   .arg(paced).arg(pacedUs * paced / 1000.0, 0, 'f', 1).arg(paced)
                   .arg(pacedUs / usbReportUs, 0, 'f', 3).arg(failures)
            << Qt::endl;
    }
    // The server is deleted in its own thread before quit. Once that thread's event loop has
    // ended, a blocking queued call would never run and main would wait forever.
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
