// The controller with the real T8 model and a simulated T8: Enter connects it from normal
// operation or upgrade mode, an update from the catalog or from a local file lands in its flash,
// and the K3-only flows leave it alone.
#include "AdapterControllerRig.h"
#include "M5TestFile.h"
#include "T8Application.h"
#include "T8Bootloader.h"
#include "T8Device.h"

#include <QStandardPaths>
#include <QtTest>

namespace {
QByteArray t8File(const QString &version, const QByteArray &app)
{
    return M5TestFile::encrypt(M5TestFile::plainText("Quorvex_T8", version, app));
}

// The real controller and T8 model on an in-memory store whose catalog offers T8 2.4.0; the
// adapter starts in normal operation or in upgrade mode.
class T8ControllerRig : public AdapterControllerRig
{
public:
    explicit T8ControllerRig(bool normalOperation = true, quint16 bootProduct = T8Bootloader::BootProductId)
        : AdapterControllerRig("T8", "2.4.0", firmwareImage(), t8File("2.4.0", firmwareImage()), "Steadier sticks")
    {
        T8Bootloader::Profile profile;
        profile.productId = bootProduct;
        adapter = std::make_shared<T8Bootloader>(profile);
        if (normalOperation)
            bus.plug(std::make_shared<T8Application>(&bus, adapter, 50));
        else
            bus.plug(adapter);
    }

    static QByteArray firmwareImage() { return M5TestFile::application(40000, 0x27); }

    std::shared_ptr<T8Bootloader> adapter;
};
} // namespace

class TestT8Controller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void enterConnectsTheT8_data();
    void enterConnectsTheT8();
    void updateFromCatalog();
    void updateFromLocalFile_data();
    void updateFromLocalFile();
    void k3OnlyFlowsLeaveTheT8Alone();
};

void TestT8Controller::enterConnectsTheT8_data()
{
    QTest::addColumn<bool>("normalOperation");
    QTest::addColumn<int>("bootProduct");

    QTest::newRow("normal operation") << true << int(T8Bootloader::BootProductId);
    QTest::newRow("upgrade mode") << false << int(T8Bootloader::BootProductId);
    QTest::newRow("upgrade mode, first generation") << false << int(T8Bootloader::BootV1ProductId);
}

void TestT8Controller::enterConnectsTheT8()
{
    QFETCH(bool, normalOperation);
    QFETCH(int, bootProduct);

    T8ControllerRig rig(normalOperation, quint16(bootProduct));
    QVERIFY(rig.enter(3));
    auto *device = qobject_cast<T8Device *>(rig.controller->currentDevice());
    QVERIFY(device);
    QCOMPARE(device->version(), T8Bootloader::Profile().version);
    QVERIFY(!device->serialNumber().isEmpty());
    QCOMPARE(device->pid(), double(bootProduct));
    const QJsonArray list = rig.controller->firmwareInformation().toJsonArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("version").toString(), QString("2.4.0"));
    // The restart's leaving and coming back are not T8 events for the controller: the page stays.
    rig.run();
    QCOMPARE(rig.controller->currentDeviceIndex(), 3);
    rig.controller->disconectCurrentDevice();
    QCOMPARE(rig.controller->currentDeviceIndex(), 0);
    QVERIFY(!rig.controller->currentDevice());
}

void TestT8Controller::updateFromCatalog()
{
    T8ControllerRig rig;
    QVERIFY(rig.enter(3));
    // Cached under the upgrade-mode identifiers the T8 was found under, and reused.
    rig.checkCatalogUpdates(*rig.adapter, "/3642/45685/2.4.0.rfw");
}

void TestT8Controller::updateFromLocalFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("written");

    const QByteArray app = M5TestFile::application(2000, 0x44);
    QTest::newRow("T8 firmware") << t8File("3.1.0", app) << true;
    QTest::newRow("M5 firmware") << M5TestFile::make("3.1.0", app) << false;
    QTest::newRow("T8 firmware of major 1") << t8File("1.1.0", app) << false;
}

void TestT8Controller::updateFromLocalFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, written);

    T8ControllerRig rig(false);
    QVERIFY(rig.enter(3));
    rig.chooseLocalFile("T8_v3.1.0.bin", content);
    rig.checkLocalUpdate(*rig.adapter, written, "3.1.0", M5TestFile::application(2000, 0x44));
}

void TestT8Controller::k3OnlyFlowsLeaveTheT8Alone()
{
    T8ControllerRig rig(false);
    QVERIFY(rig.enter(3));
    QCOMPARE(rig.k3OnlyFlowsChanges(*rig.adapter), QStringList());
}

QTEST_MAIN(TestT8Controller)
#include "tst_t8controller.moc"
