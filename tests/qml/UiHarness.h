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

// A store holding a small catalog (K3 unless an entry names another model) and its firmware
// files. The catalog download can be held back to keep the controller busy; uploads are kept.
class CatalogStore : public FirmwareStore
{
public:
    struct Entry
    {
        QString version;
        QString info;
        QString model = QStringLiteral("K3");
    };

    explicit CatalogStore(const QList<Entry> &entries)
    {
        QJsonObject catalog{{"K3", QJsonArray()}};
        for (const Entry &entry : entries) {
            const QString name = QStringLiteral("%1_v%2.bin").arg(entry.model, entry.version);
            const QByteArray firmware = firmwareBytes(entry.version);
            m_objects.insert(name, firmware);
            QJsonArray list = catalog.value(entry.model).toArray();
            list.append(QJsonObject{
                {"version", entry.version},
                {"info", entry.info},
                {"datetime", "2026-01-02 03:04:05"},
                {"checksum", checksumOf(firmware)},
                {"download", name},
                {"url", ""}});
            catalog.insert(entry.model, list);
        }
        m_objects.insert("index.json", QJsonDocument(catalog).toJson(QJsonDocument::Compact));
    }

    static QString checksumOf(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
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
    // Keeps what is stored, so a later download gets it, and records every upload.
    bool upload(const QString &name, const QByteArray &data, const QStringList &) override
    {
        if (m_holdUploads) {
            m_uploadGate.acquire();
            m_uploadGate.release();
        }
        QMutexLocker lock(&m_mutex);
        m_uploads.append(name);
        if (m_refuseUploads)
            return false;
        m_objects.insert(name, data);
        return true;
    }
    void ping() override {}

    // The catalog download waits until releaseCatalog().
    void holdCatalog() { m_holdCatalog = true; }
    void releaseCatalog() { m_catalogGate.release(); }
    // Uploads wait until releaseUploads().
    void holdUploads() { m_holdUploads = true; }
    void releaseUploads() { m_uploadGate.release(); }
    // Uploads are recorded but fail, as with an unreachable store.
    void refuseUploads(bool refuse)
    {
        QMutexLocker lock(&m_mutex);
        m_refuseUploads = refuse;
    }

    // The names of all uploads so far, in order.
    QStringList uploads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_uploads;
    }
    QByteArray object(const QString &name) const
    {
        QMutexLocker lock(&m_mutex);
        return m_objects.value(name);
    }
    // The stored catalog.
    QJsonObject catalog() const { return QJsonDocument::fromJson(object("index.json")).object(); }

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_objects;
    QStringList m_uploads;
    bool m_refuseUploads = false;
    bool m_holdCatalog = false;
    QSemaphore m_catalogGate;
    bool m_holdUploads = false;
    QSemaphore m_uploadGate;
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
        if (store) {
            store->releaseCatalog();
            store->releaseUploads();
        }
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
    // The item named name at or below root (for items of one list row, say).
    static QQuickItem *itemIn(QQuickItem *root, const QString &name)
    {
        return root ? qobject_cast<QQuickItem *>(find(root, name)) : nullptr;
    }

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

    // Waits for the first catalog sync, then opens the administration page the way its hidden
    // button does (the button's loader is activated and the button clicked); returns the page.
    QQuickItem *openAdminPage()
    {
        // Generous bounds: they only catch a hang, on a machine that may be very busy.
        if (!QTest::qWaitFor([&] { return ready() && !controller->busying()
                                          && !controller->allFirmwareInformation().toJsonObject().isEmpty(); },
                             30000))
            return nullptr;
        QObject *loader = object(QStringLiteral("adminButtonLoader"));
        if (!loader || !loader->setProperty("active", true))
            return nullptr;
        QObject *button = object(QStringLiteral("adminButton"));
        if (!button || !QMetaObject::invokeMethod(button, "clicked"))
            return nullptr;
        if (!QTest::qWaitFor([&] { return depth() == 2 && stackIdle() && item(QStringLiteral("adminPage")); }, 30000))
            return nullptr;
        return item(QStringLiteral("adminPage"));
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
