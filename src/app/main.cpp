/*
 * Starts the Qt application, sets its names and runs the QML interface loaded from resources.
 */
#include <QApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex Firmware Tool"));
    QApplication::setApplicationVersion(QStringLiteral("3.4.2"));
    QApplication::setOrganizationName(QStringLiteral("Quorvex"));

    QQmlApplicationEngine engine;
    const QUrl url(QStringLiteral("qrc:/Main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [url](QObject *obj, const QUrl &objUrl) {
            // Only a failed load of this same URL ends the app; the connection is queued, so the
            // exit takes effect once app.exec() runs.
            if (!obj && url == objUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(url);
    return app.exec();
}
