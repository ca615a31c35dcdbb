#include "AppStartup.h"
#include "Global.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

// This test starts itself as the program: "--run <url>" runs the real start-up with that
// main page, "--inspect" runs it with the real main page and prints what the window shows,
// "--close-during-sync" closes it through the controller while its first catalog download
// is still waiting for the store.
namespace {

const char kRun[] = "--run";
const char kInspect[] = "--inspect";
const char kCloseDuringSync[] = "--close-during-sync";

QList<QQuickItem *> itemsWithText(QQuickItem *root, const QString &text)
{
    QList<QQuickItem *> found;
    if (root->property("text").toString() == text)
        found << root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        found << itemsWithText(child, text);
    return found;
}

// Runs in the started program: describes the main window, switches the language through
// the controller and reports the Enter button's text before and after.
void inspect(QQmlApplicationEngine &engine)
{
    // The window builds its content after its first frame: wait until it is ready.
    auto *poll = new QTimer(&engine);
    poll->start(10);
    QObject::connect(poll, &QTimer::timeout, &engine, [&engine, poll] {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (window && !window->property("ready").toBool())
            return;
        poll->stop();
        QJsonObject report;
        if (window) {
            report["title"] = window->title();
            report["width"] = window->width();
            report["height"] = window->height();
            report["minimumWidth"] = window->minimumWidth();
            report["maximumWidth"] = window->maximumWidth();
            report["frameless"] = bool(window->flags() & Qt::FramelessWindowHint);
            report["visible"] = window->isVisible();
            // Widgets (the file dialogs) draw with the application font.
            report["fontFamily"] = QGuiApplication::font().family();
            report["fontPointSize"] = QGuiApplication::font().pointSizeF();

            const QString enter = QCoreApplication::translate("GuideStart", "Enter");
            const QList<QQuickItem *> items = itemsWithText(window->contentItem(), enter);
            report["enterBefore"] = items.isEmpty() ? QString() : enter;
            QObject *controller = engine.rootContext()->contextProperty("firmwareManage").value<QObject *>();
            if (controller && !items.isEmpty()) {
                // Index 3 of the language list is Russian.
                QMetaObject::invokeMethod(controller, "setCurrentLanguage", Q_ARG(int, 3));
                report["enterAfter"] = items.first()->property("text").toString();
            }
        }
        QTextStream(stdout) << QJsonDocument(report).toJson(QJsonDocument::Compact) << Qt::endl;
        QCoreApplication::exit(window ? 0 : 3);
    });
}

// Runs in the started program: the controller's first catalog sync starts 100 ms after
// start-up; the store holds each request for three seconds, so this close comes in the middle.
void closeDuringSync(QQmlApplicationEngine &engine)
{
    QTimer::singleShot(400, &engine, [&engine] {
        QObject *controller = engine.rootContext()->contextProperty("firmwareManage").value<QObject *>();
        QMetaObject::invokeMethod(controller, "close");
    });
}

// A store that accepts connections and drops each one after three seconds without answering.
class SlowStore : public QObject
{
public:
    SlowStore()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QTimer::singleShot(3000, socket, [socket] { socket->abort(); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

struct Started
{
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray output;
    QByteArray errors;
};

Started startProgram(const QStringList &arguments, const QString &workingDir)
{
    QProcess program;
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments(arguments);
    program.setWorkingDirectory(workingDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The firmware store is a closed local port, so no worker is left waiting on the
    // internet when the program ends.
    environment.insert("QUORVEX_STORE_CONFIG", workingDir + "/store.json");
    if (environment.contains("DISPLAY")) {
        environment.insert("QT_QPA_PLATFORM", "xcb");
    } else {
        // The offscreen platform's screen is 100 dpi and shrinks windows under high-DPI
        // scaling, which real screens do not.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_FONT_DPI", "96");
    }
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    // Wait with a running event loop, so servers of the test keep serving the program.
    QEventLoop loop;
    QObject::connect(&program, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    program.start();
    Started started;
    loop.exec();
    if (program.state() != QProcess::NotRunning)
        return started;
    started.exitCode = program.exitCode();
    started.status = program.exitStatus();
    started.output = program.readAllStandardOutput();
    started.errors = program.readAllStandardError();
    return started;
}

QString translated(const QString &language, const char *context, const char *text)
{
    QTranslator translator;
    if (!translator.load(":/languages/client_" + language + ".qm"))
        return QString();
    return translator.translate(context, text);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void failingMainPageEndsWithMinusOne_data();
    void failingMainPageEndsWithMinusOne();
    void mainWindowAndLanguageSwitch();
    void closeWhileStoreRequestIsPendingEndsProcess();
    void anotherLaunchShowsTranslatedMessage_data();
    void anotherLaunchShowsTranslatedMessage();

private:
    QScopedPointer<QTemporaryDir> m_dir;
};

void TestStartup::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QFile settings(m_dir->filePath("configs.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nLanguage=31\n");
    QFile store(m_dir->filePath("store.json"));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(R"({"regions": [{"endpoint": "http://127.0.0.1:9", "region": "cn-north-1",
        "addressing": "path", "bucket": "quorvex", "dir": "firmware",
        "accessKeyId": "AKIDLOCAL", "secretAccessKey": "local"}]})");
}

void TestStartup::failingMainPageEndsWithMinusOne_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("missing page") << "qrc:/NoSuchPage.qml" << QByteArray();
    QTest::newRow("syntax error") << "Broken.qml" << QByteArray("import QtQuick 2.15\nItem { width: }\n");
    QTest::newRow("unknown type") << "Unknown.qml" << QByteArray("import QtQuick 2.15\nNoSuchType { }\n");
}

void TestStartup::failingMainPageEndsWithMinusOne()
{
    QFETCH(QString, page);
    QFETCH(QByteArray, content);
    QString url = page;
    if (!content.isEmpty()) {
        QFile file(m_dir->filePath(page));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        url = QUrl::fromLocalFile(file.fileName()).toString();
    }
    const Started started = startProgram({ kRun, url }, m_dir->path());
    QCOMPARE(started.status, QProcess::NormalExit);
    QCOMPARE(started.exitCode, 255); // -1 as a process exit status
}

void TestStartup::mainWindowAndLanguageSwitch()
{
    const Started started = startProgram({ kInspect }, m_dir->path());
    QCOMPARE(started.status, QProcess::NormalExit);
    QVERIFY2(started.exitCode == 0, (started.output + started.errors.right(2000)).constData());
    const QJsonObject report = QJsonDocument::fromJson(started.output.trimmed().split('\n').last()).object();

    QCOMPARE(report["title"].toString(), QStringLiteral("Quorvex Firmware Tool v3.4.2"));
    QCOMPARE(report["width"].toInt(), 550);
    QCOMPARE(report["height"].toInt(), 720);
    QCOMPARE(report["minimumWidth"].toInt(), 550);
    QCOMPARE(report["maximumWidth"].toInt(), 550);
    QCOMPARE(report["frameless"].toBool(), true);
    QCOMPARE(report["visible"].toBool(), true);
    QVERIFY2(!report["fontFamily"].toString().isEmpty() && report["fontPointSize"].toDouble() > 0,
             started.output.constData());

    // Switching the language through the controller changes the page's texts at once.
    QCOMPARE(report["enterBefore"].toString(), translated("en_EN", "GuideStart", "Enter"));
    const QString russian = translated("ru_RU", "GuideStart", "Enter");
    QVERIFY(russian != report["enterBefore"].toString());
    QCOMPARE(report["enterAfter"].toString(), russian);
}

void TestStartup::closeWhileStoreRequestIsPendingEndsProcess()
{
    // The process must end, and soon: before, requests made after the event loop had ended
    // were made while the application object was being destroyed and never finished; then the
    // catalog download still ran all its attempts and a region ping after the window had gone.
    SlowStore store;
    QVERIFY(store.port() != 0);
    QFile config(m_dir->filePath("store.json"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"regions": [{"endpoint": "http://127.0.0.1:%1", "region": "cn-north-1",
        "addressing": "path", "bucket": "quorvex", "dir": "firmware",
        "accessKeyId": "AKIDLOCAL", "secretAccessKey": "local"}]})")
                     .arg(store.port())
                     .toUtf8());
    config.close();

    const Started started = startProgram({ kCloseDuringSync }, m_dir->path());
    QCOMPARE(started.status, QProcess::NormalExit);
    QVERIFY2(started.exitCode == 0, started.errors.right(2000).constData());
    // The request pending at the close was cut short, and none followed it.
    QVERIFY2(store.connections() <= 1, qPrintable(QString::number(store.connections())));
}

void TestStartup::anotherLaunchShowsTranslatedMessage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::newRow("English") << int(QLocale::English) << "en_EN";
    QTest::newRow("Japanese") << int(QLocale::Japanese) << "ja_JP";
}

void TestStartup::anotherLaunchShowsTranslatedMessage()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    const QString oldDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    Global::instance()->setLanguage(language);
    QSignalSpy shown(Global::instance(), &Global::showMessage);

    AppStartup::onInstanceStarted();
    QDir::setCurrent(oldDir);

    QCOMPARE(shown.count(), 1);
    const char *source = "Quorvex Firmware is already running!";
    const QString expected = translated(file, "QObject", source);
    QVERIFY(expected != QLatin1String(source));
    QCOMPARE(shown.first().first().toString(), expected);
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], kRun) == 0) {
        const QUrl page(QString::fromLocal8Bit(argv[2]));
        int childArgc = 1;
        return AppStartup::run(childArgc, argv, page);
    }
    if (argc >= 2 && qstrcmp(argv[1], kInspect) == 0) {
        int childArgc = 1;
        return AppStartup::run(childArgc, argv, AppStartup::mainPage(), inspect);
    }
    if (argc >= 2 && qstrcmp(argv[1], kCloseDuringSync) == 0) {
        int childArgc = 1;
        return AppStartup::run(childArgc, argv, AppStartup::mainPage(), closeDuringSync);
    }
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
