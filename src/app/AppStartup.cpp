#include "AppStartup.h"

#include "BridgeUSB.h"
#include "FirmwareManage.h"
#include "Global.h"
#include "SingleInstanceApp.h"

#include <QDebug>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QWindow>

#include <memory>

QUrl AppStartup::mainPage()
{
    return QUrl(QStringLiteral("qrc:/Main.qml"));
}

void AppStartup::configureDisplay()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void AppStartup::configureFont()
{
    // Only the application object knows the platform's default font: one made before it has no
    // family and no size, and the widgets (the file dialogs) would draw no text at all.
    QFont font = QGuiApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    QGuiApplication::setFont(font);
}

void AppStartup::setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex Firmware Tool"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvex"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvex.example"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4.2"));
}

QString AppStartup::instanceScope()
{
    return qEnvironmentVariable("QUORVEX_INSTANCE_SCOPE");
}

void AppStartup::onInstanceStarted()
{
    qDebug() << "Quorvex Firmware is instanceStarted!";
    emit Global::instance()->showMessage(
        QCoreApplication::translate("QObject", "Quorvex Firmware is already running!"));
}

void AppStartup::onReceivedMessage(quint32 instanceId, const QByteArray &message)
{
    qDebug() << "App receivedMessage:" << instanceId << message;
}

int AppStartup::run(int &argc, char **argv, const QUrl &mainPage, const LoadedHook &loaded)
{
    configureDisplay();

    // A second launch for the same user tells the running instance and ends here, with status 0.
    SingleInstanceApp app(argc, argv, false, SingleInstanceApp::PerUser, 1000, instanceScope());
    configureFont();
    setIdentity();

    Global *global = Global::instance();
    BridgeUSB *bridge = BridgeUSB::instance();

    auto engine = std::make_unique<QQmlApplicationEngine>();
    // Lives until the process ends, like the two singletons.
    auto *firmwareManage = new FirmwareManage;
    engine->rootContext()->setContextProperty(QStringLiteral("global"), global);
    engine->rootContext()->setContextProperty(QStringLiteral("firmwareManage"), firmwareManage);
    global->loadFonts();

    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreated, &app,
        [mainPage, bridge](QObject *object, const QUrl &url) {
            if (!object && url == mainPage) {
                qWarning().noquote() << "AppStartup: main page" << url.toString() << "could not be created";
                QCoreApplication::exit(-1);
                return;
            }
            if (auto *window = qobject_cast<QWindow *>(object))
                bridge->registerDevice(window->winId());
        },
        Qt::QueuedConnection);
    engine->load(mainPage);
    QObject::connect(firmwareManage, &FirmwareManage::currentLanguageChanged, engine.get(),
                     &QQmlApplicationEngine::retranslate);

    QObject::connect(&app, &SingleInstanceApp::instanceStarted, &app, &AppStartup::onInstanceStarted,
                     Qt::DirectConnection);
    QObject::connect(&app, &SingleInstanceApp::receivedMessage, &app, &AppStartup::onReceivedMessage,
                     Qt::DirectConnection);

    if (loaded)
        loaded(*engine);
    const int status = app.exec();

    // The window goes with the engine. Operations not started yet are dropped and store
    // requests cut short, however the loop ended; a device operation still running finishes
    // while the application object exists: a flash must not be cut off, and a network request
    // made during the application's destruction never completes, which would leave the
    // process hanging on the thread pool.
    engine.reset();
    firmwareManage->shutDown();
    firmwareManage->waitForOperations();
    return status;
}
