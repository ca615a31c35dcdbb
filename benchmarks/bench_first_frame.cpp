// Time from loading a window's QML to its first frame on screen: the real main window (real
// controller, test adapter, canned catalog) against a bare Qt Quick window of the same size,
// measured alternately in one process. Prints the medians and their ratio, and when the
// main window's first frame with its content (built after the window's frame) came.
//
// bench_first_frame [rounds] [bare|controls|main]: a kind given as second argument measures
// only that kind after the cold starts, for a profiler looking at one of them (for instance
// callgrind with --collect-atstart=no --toggle-collect='*timeMainWindow*').
#include "../tests/qml/UiHarness.h"
#include "AppStartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {

const char *const kBareWindow = "import QtQuick 2.15\n"
                                "import QtQuick.Window 2.15\n"
                                "Window { width: 550; height: 720; visible: true; color: \"white\" }\n";

// Runs the event loop until the window has shown a frame; returns the elapsed milliseconds
// measured by timer, or -1 when no frame came within ten seconds.
double waitForFirstFrame(QQuickWindow *window, const QElapsedTimer &timer)
{
    if (!window)
        return -1;
    double elapsed = -1;
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (elapsed < 0)
            elapsed = timer.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return elapsed;
}

// The same window built from Qt Quick Controls 2, the least any page of the tool needs.
const char *const kBareControlsWindow = "import QtQuick 2.15\n"
                                        "import QtQuick.Controls 2.15\n"
                                        "ApplicationWindow { width: 550; height: 720; visible: true\n"
                                        "    Button { text: \"Enter\" } }\n";

QQuickWindow *firstWindow(const QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

// The timed part of a bare window: from loading its QML to its first frame, in an engine
// that exists already.
double timeBareWindow(QQmlApplicationEngine &engine, const QByteArray &qml)
{
    QElapsedTimer timer;
    timer.start();
    engine.loadData(qml);
    return waitForFirstFrame(firstWindow(engine), timer);
}

// A bare window in an engine set up as the program sets up its own (see AppStartup).
double bareWindow(const char *qml)
{
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("global"), Global::instance());
    return timeBareWindow(engine, qml);
}

struct MainTimes
{
    double firstFrame = -1;
    // The first frame showing the window's content (page stack, footer controls).
    double complete = -1;
};

// The timed part of the main window: from loading "qrc:/Main.qml" to its first frame, and
// on to the first frame that shows its content.
MainTimes timeMainWindow(UiHarness &ui)
{
    MainTimes times;
    QElapsedTimer timer;
    timer.start();
    ui.loadFrame();
    if (!ui.window)
        return times;
    QEventLoop loop;
    QObject::connect(ui.window, &QQuickWindow::frameSwapped, &loop, [&] {
        const double now = timer.nsecsElapsed() / 1e6;
        if (times.firstFrame < 0)
            times.firstFrame = now;
        if (ui.ready()) {
            times.complete = now;
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return times;
}

// The main window over the real controller; the controller and the shared services exist
// already, as at start-up.
MainTimes mainWindow()
{
    UiHarness::Options options;
    options.loadWindow = false;
    // Keep the engine's compiled-QML cache across rounds, as a real start finds it.
    options.privateHome = false;
    UiHarness ui(options);
    return timeMainWindow(ui);
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// On a shared, busy machine the fastest run is the one least disturbed by others.
double fastest(const QVector<double> &values)
{
    return values.isEmpty() ? -1 : *std::min_element(values.begin(), values.end());
}

QString list(const QVector<double> &values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'f', 1);
    return parts.join(", ");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Display and font settings as the program makes them.
    AppStartup::configureDisplay();
    QApplication app(argc, argv);
    AppStartup::configureFont();
    AppStartup::setIdentity();
    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 15;
    const QString only = argc > 2 ? QString(argv[2]) : QString();
    const auto measured = [&](const char *kind) { return only.isEmpty() || only == QLatin1String(kind); };

    // The first window of each kind pays for loading its modules: report these cold starts
    // separately, after a plain window has paid for the platform connection.
    {
        QWindow platformWarmUp;
        platformWarmUp.resize(50, 50);
        platformWarmUp.show();
        if (!QTest::qWaitForWindowExposed(&platformWarmUp))
            qWarning("the warm-up window was not exposed");
    }
    const double coldBare = bareWindow(kBareWindow);
    const MainTimes coldMain = mainWindow();

    QVector<double> bare, controls, main, complete;
    for (int i = 0; i < rounds; ++i) {
        if (measured("bare"))
            bare << bareWindow(kBareWindow);
        if (measured("controls"))
            controls << bareWindow(kBareControlsWindow);
        if (measured("main")) {
            const MainTimes times = mainWindow();
            main << times.firstFrame;
            complete << times.complete;
        }
    }
    const double bareMedian = median(bare);
    const double controlsMedian = median(controls);
    const double mainMedian = median(main);
    QTextStream out(stdout);
    out << "platform: " << QGuiApplication::platformName() << ", backend: " << qgetenv("QT_QUICK_BACKEND") << "\n";
    out << "cold (first of its kind): bare " << coldBare << " ms, main " << coldMain.firstFrame
        << " ms (content shown at " << coldMain.complete << " ms); ratio main / bare "
        << QString::number(coldMain.firstFrame / coldBare, 'f', 2) << "\n";
    out << "bare Qt Quick window, first frame (ms):     " << list(bare) << "  median " << bareMedian << "\n";
    out << "bare Controls 2 window, first frame (ms):   " << list(controls) << "  median " << controlsMedian << "\n";
    out << "main window, first frame (ms):              " << list(main) << "  median " << mainMedian << "\n";
    out << "main window, first frame with its content:  " << list(complete) << "  median " << median(complete) << "\n";
    out << "ratio main / bare Qt Quick: median " << QString::number(mainMedian / bareMedian, 'f', 2) << ", fastest "
        << QString::number(fastest(main) / fastest(bare), 'f', 2) << " (target 1.5 or less)\n";
    out << "ratio main / bare Controls 2: median " << QString::number(mainMedian / controlsMedian, 'f', 2)
        << ", fastest " << QString::number(fastest(main) / fastest(controls), 'f', 2) << "\n";
    return 0;
}
