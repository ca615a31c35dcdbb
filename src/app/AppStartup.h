#pragma once

#include <QUrl>

#include <functional>

class QQmlApplicationEngine;

// The program's start-up sequence: process-wide display settings, the application object
// and its identity, the shared services, the controller, the QML engine and the main page,
// then the event loop.
class AppStartup
{
public:
    // Called once the main page has been loaded, before the event loop starts. Only tests
    // pass one, to look at the started program from inside.
    using LoadedHook = std::function<void(QQmlApplicationEngine &engine)>;

    // Runs the program with the given main page; returns the process exit status
    // (-1 when the main page cannot create its root object).
    static int run(int &argc, char **argv, const QUrl &mainPage, const LoadedHook &loaded = {});

    static QUrl mainPage();

    // High-DPI policy; before the application object.
    static void configureDisplay();
    // The application-wide default font, from the platform's; after the application object.
    static void configureFont();
    // Name, version and organization, which also decide the per-user folders.
    static void setIdentity();

    // Extra text for the single-instance guard's name, from QUORVEX_INSTANCE_SCOPE (empty when
    // unset): launches with different scopes do not meet. Lets tests run the program side by side.
    static QString instanceScope();

    // Another launch of the program was attempted while this one runs.
    static void onInstanceStarted();
    // A message from another launch of the program.
    static void onReceivedMessage(quint32 instanceId, const QByteArray &message);
};
