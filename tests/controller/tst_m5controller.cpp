// The controller with the real M5 model and a simulated M5 adapter: Enter connects it, an update
// from the catalog or from a local file lands in its flash, and the K3-only flows leave it alone.
#include "AdapterControllerRig.h"
#include "M5Bootloader.h"
#include "M5Device.h"
#include "M5TestFile.h"

#include <QStandardPaths>
#include <QtTest>

namespace {
// The real controller and M5 model on an in-memory store whose catalog offers M5 1.5.0.
class M5ControllerRig : public AdapterControllerRig
{
public:
    M5ControllerRig()
        : AdapterControllerRig("M5", "1.5.0", firmwareImage(), M5TestFile::make("1.5.0", firmwareImage()),
                               "Quicker pairing"),
          adapter(std::make_shared<M5Bootloader>())
    {
        adapterId = bus.plug(adapter);
    }

    bool enter() { return AdapterControllerRig::enter(2); }

    static QByteArray firmwareImage() { return M5TestFile::application(90000, 0x33); }

    std::shared_ptr<M5Bootloader> adapter;
    quint64 adapterId = 0;
};
} // namespace

class TestM5Controller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void enterConnectsTheM5();
    void updateFromCatalog();
    void updateFromLocalFile_data();
    void updateFromLocalFile();
    void k3OnlyFlowsLeaveTheM5Alone();
};

void TestM5Controller::enterConnectsTheM5()
{
    M5ControllerRig rig;
    QVERIFY(rig.enter());
    auto *device = qobject_cast<M5Device *>(rig.controller->currentDevice());
    QVERIFY(device);
    QCOMPARE(device->serialNumber(), QString::fromLatin1(M5Bootloader::Profile().uniqueId.toHex()));
    QCOMPARE(device->version(), M5Bootloader::Profile().version);
    const QJsonArray list = rig.controller->firmwareInformation().toJsonArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("version").toString(), QString("1.5.0"));

    // Unplugged: M5 removals are not classified, the page stays until Back.
    rig.bus.unplug(rig.adapterId);
    rig.controller->onDeviceConnectedChanged(false, 3642, 46193);
    QCOMPARE(rig.controller->currentDeviceIndex(), 2);
    rig.controller->disconectCurrentDevice();
    QCOMPARE(rig.controller->currentDeviceIndex(), 0);
    QVERIFY(!rig.controller->currentDevice());
}

void TestM5Controller::updateFromCatalog()
{
    M5ControllerRig rig;
    QVERIFY(rig.enter());
    // The downloaded file is kept under the M5's identifiers, and reused the next time.
    rig.checkCatalogUpdates(*rig.adapter, "/3642/46193/1.5.0.rfw");
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig.adapter->eraseHistory().size(), 2);
}

void TestM5Controller::updateFromLocalFile_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("written");

    QTest::newRow("M5 firmware") << "Quorvex_M5" << true;
    QTest::newRow("T8 firmware") << "Quorvex_T8" << false;
}

void TestM5Controller::updateFromLocalFile()
{
    QFETCH(QString, marker);
    QFETCH(bool, written);

    M5ControllerRig rig;
    QVERIFY(rig.enter());
    const QByteArray app = M5TestFile::application(2000, 0x44);
    rig.chooseLocalFile("M5_v2.1.0.bin", M5TestFile::encrypt(M5TestFile::plainText(marker.toLatin1(), "2.1.0", app)));
    QCOMPARE(rig.controller->localFirmwareVersion(), QString("2.1.0"));
    rig.checkLocalUpdate(*rig.adapter, written, "2.1.0", app);
}

void TestM5Controller::k3OnlyFlowsLeaveTheM5Alone()
{
    M5ControllerRig rig;
    QVERIFY(rig.enter());
    QCOMPARE(rig.k3OnlyFlowsChanges(*rig.adapter), QStringList());
}

QTEST_MAIN(TestM5Controller)
#include "tst_m5controller.moc"
