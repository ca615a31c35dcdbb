#pragma once

#include "BridgeUSB.h"
#include "FileDialogs.h"
#include "FirmwareManage.h"
#include "FirmwareStore.h"
#include "Global.h"
#include "K3Bootloader.h"
#include "SimulatedHidTransport.h"
#include "TestAdapter.h"
#include "VirtualBus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A store holding a small K3 catalog and its firmware files. The catalog download can be
// held back to keep the controller busy.
class CatalogStore : public FirmwareStore
{
public:
    struct Entry
    {
        QString version;
        QString info;
    };

    explicit CatalogStore(const QList<Entry> &entries)
    {
        QJsonArray k3;
        for (const Entry &entry : entries) {
            const QString name = QStringLiteral("K3_v%1.bin").arg(entry.version);
            const QByteArray firmware = firmwareBytes(entry.version);
            m_objects.insert(name, firmware);
            k3.append(QJsonObject{
                {"version", entry.version},
                {"info", entry.info},
                {"datetime", "2026-01-02 03:04:05"},
                {"checksum", QString(QCryptographicHash::hash(firmware, QCryptographicHash::Md5).toHex())},
                {"download", name},
                {"url", ""}});
        }
        m_objects.insert("index.json", QJsonDocument(QJsonObject{{"K3", k3}}).toJson(QJsonDocument::Compact));
    }

    // A firmware image of a few kilobytes whose bytes depend on the version.
    static QByteArray firmwareBytes(const QString &version)
    {
        QByteArray bytes(6000, '\0');
        uint seed = 0;
        for (const QChar c : version)
            seed = seed * 31 + c.unicode();
        char *data = bytes.data();
        for (int i = 0; i < bytes.size(); ++i)
            data[i] = char((i * 31 + seed) & 0xFF);
        return bytes;
    }

    int currentIndex() const override { return 0; }
    QByteArray download(const QString &name) override
    {
        if (name == QLatin1String("index.json") && m_holdCatalog) {
            m_catalogGate.acquire();
            m_catalogGate.release();
        }
        QMutexLocker lock(&m_mutex);
        return m_objects.value(name);
    }
    bool upload(const QString &, const QByteArray &, const QStringList &) override { return false; }
    void ping() override {}

    // The catalog download waits until releaseCatalog().
    void holdCatalog() { m_holdCatalog = true; }
    void releaseCatalog() { m_catalogGate.release(); }

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_objects;
    bool m_holdCatalog = false;
    QSemaphore m_catalogGate;
};

// File dialogs that "choose" the path the test set.
class ChosenFileDialogs : public FileDialogs
{
public:
    explicit ChosenFileDialogs(QString *choice) : m_choice(choice) {}
    QString openFile(const QString &, const QString &, const QString &) override { return *m_choice; }
    QString saveFile(const QString &, const QString &, const QString &) override { return *m_choice; }

private:
    QString *m_choice;
};

// What the harness prepares: the adapter that answers Enter, the catalog, gates.
struct UiOptions
{
    TestAdapter::Identity identity{"5.2.44", "a1b2c3d4e5f60718", 0};
    QList<CatalogStore::Entry> catalog{{"5.2.50", "Faster pairing;Fixes for PS5 pads"},
                                       {"5.3.0", "New layout;;Needs a data reset"},
                                       {"5.2.44", "First release"}};
    bool holdCatalog = false;
    bool holdFlashing = false;
    // Connect a real K3 model to a simulated K3 adapter with this profile instead of the test adapter.
    bool simulatedK3 = false;
    K3Bootloader::Profile profile;
    // Load the main window at once; otherwise the test calls load().
    bool loadWindow = true;
    // Point HOME at the private folder, so the firmware cache (and the engine's compiled-QML
    // cache) start empty and are not shared with tests running at the same time.
    bool privateHome = true;
};

// The real main window over the real controller, with a test adapter model, a canned
// catalog and a private working folder (settings file, firmware cache).
class UiHarness
{
public:
    using Options = UiOptions;

    explicit UiHarness(const Options &options = Options())
        : m_identity(options.identity)
        , m_hold(options.holdFlashing)
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("Quorvex Firmware Tool"));
        QCoreApplication::setApplicationVersion(QStringLiteral("3.4.2"));
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_workDir.path());
        m_previousHome = qgetenv("HOME");
        if (options.privateHome)
            qputenv("HOME", QFile::encodeName(m_workDir.path()));

        static bool prepared = false;
        if (!prepared) {
            prepared = true;
            Global::instance()->loadFonts();
            QQuickWindow::setTextRenderType(QQuickWindow::QtTextRendering);
        }
        // No real USB access from the tests.
        transport = std::make_shared<SimulatedHidTransport>(&simulatedBus());
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setRetryDelay(10);
        if (options.simulatedK3) {
            k3 = std::make_shared<K3Bootloader>(options.profile);
            m_adapterId = simulatedBus().plug(k3);
        }
        Global::instance()->setLanguage(31);

        store = new CatalogStore(options.catalog);
        if (options.holdCatalog)
            store->holdCatalog();
        std::unique_ptr<DeviceFactory> factory;
        if (options.simulatedK3) {
            factory = std::make_unique<DeviceFactory>();
        } else {
            auto adapters = std::make_unique<TestAdapterFactory>();
            adapters->identity = &m_identity;
            adapters->hold = &m_hold;
            adapters->created = &this->adapters;
            factory = std::move(adapters);
        }
        controller = new FirmwareManage(store, std::make_unique<ChosenFileDialogs>(&fileChoice), std::move(factory));

        engine.rootContext()->setContextProperty("global", Global::instance());
        engine.rootContext()->setContextProperty("firmwareManage", controller);
        QObject::connect(controller, &FirmwareManage::currentLanguageChanged, &engine, &QQmlEngine::retranslate);
        if (options.loadWindow)
            load();
    }

    // Loads the main window and waits until it has built its content.
    void load()
    {
        loadFrame();
        // A generous bound: it only catches a hang, on a machine that may be very busy.
        if (window && !QTest::qWaitFor([&] { return ready(); }, 30000))
            qWarning("the main window did not build its content");
    }

    // Loads the main window; its content is built after its first frame.
    void loadFrame()
    {
        engine.load(QUrl(QStringLiteral("qrc:/Main.qml")));
        window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }
    bool ready() const { return window && window->property("ready").toBool(); }

    QString workDir() const { return m_workDir.path(); }

    ~UiHarness()
    {
        if (store)
            store->releaseCatalog();
        for (const auto &adapter : adapters)
            if (adapter)
                adapter->release.release(100);
        controller->waitForOperations();
        for (QObject *root : engine.rootObjects())
            delete root;
        delete controller;
        if (m_adapterId)
            simulatedBus().unplug(m_adapterId);
        QDir::setCurrent(m_previousDir);
        qputenv("HOME", m_previousHome);
    }

    // Finds an object of the window (pages, popups and their items) by object name.
    QObject *object(const QString &name) const
    {
        if (QObject *found = window->findChild<QObject *>(name))
            return found;
        return find(window->contentItem(), name);
    }
    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(object(name)); }

    QQuickItem *stack() const { return item("stack"); }
    int depth() const { return stack()->property("depth").toInt(); }
    bool stackIdle() const { return !stack()->property("busy").toBool(); }

    QPoint centre(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(QQuickItem *target) const { QTest::mouseClick(window, Qt::LeftButton, {}, centre(target)); }
    // Gives target the keyboard focus and presses key count times (Down steps through a list).
    void pressKeys(QQuickItem *target, int count, Qt::Key key = Qt::Key_Down) const
    {
        target->forceActiveFocus();
        for (int i = 0; i < count; ++i)
            QTest::keyClick(window, key);
    }

    // The adapter model the controller created last.
    TestAdapter *current() const { return adapters.isEmpty() ? nullptr : adapters.last().data(); }

    // Waits for the first catalog sync, presses Enter and waits for the upgrader page.
    bool enterK3()
    {
        QQuickItem *enter = item("enterButton");
        // Generous bounds: they only catch a hang, on a machine that may be very busy.
        if (!enter || !QTest::qWaitFor([&] { return enter->isEnabled(); }, 30000))
            return false;
        click(enter);
        return QTest::qWaitFor([&] { return depth() == 2 && stackIdle() && controller->synced()
                                            && !controller->busying() && item("upgraderPage"); },
                               30000);
    }

    QQmlApplicationEngine engine;
    CatalogStore *store = nullptr;
    FirmwareManage *controller = nullptr;
    QQuickWindow *window = nullptr;
    QList<QPointer<TestAdapter>> adapters;
    std::shared_ptr<SimulatedHidTransport> transport;
    std::shared_ptr<K3Bootloader> k3;
    QString fileChoice;

private:
    // One bus for the whole test program; the bridge's transport refers to it.
    static VirtualBus &simulatedBus()
    {
        static VirtualBus bus;
        return bus;
    }

    static QObject *find(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        const auto children = root->childItems();
        for (QQuickItem *child : children)
            if (QObject *found = find(child, name))
                return found;
        return nullptr;
    }

    QTemporaryDir m_workDir;
    QString m_previousDir;
    QByteArray m_previousHome;
    TestAdapter::Identity m_identity;
    bool m_hold;
    quint64 m_adapterId = 0;
};
