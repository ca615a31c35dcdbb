/*
 * Table-driven tests of the two parsers that turn device notification text into USB ids, and of
 * the udev notifier's event filtering. DeviceInterfaceName::parse reads Windows interface names
 * and UdevDeviceNotifier::parseProduct reads the udev PRODUCT value. Both return UsbIds, whose vid
 * and pid are compared as doubles only when the row expects a valid result. udevEvents feeds
 * action and product pairs to handleUevent in order and compares every deviceChanged emission with
 * a list of connected, vid and pid.
 */
#include "DeviceInterfaceName.h"
#include "UdevDeviceNotifier.h"

#include <QSignalSpy>
#include <QTest>

// The texts device notifications carry, on Windows (interface names) and Linux (udev PRODUCT).
class TestDeviceNames : public QObject
{
    Q_OBJECT
private slots:
    void interfaceName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("vid");
        QTest::addColumn<double>("pid");
        const QString guid = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
        // Ids are the hex digits after VID_ and PID_: 0E3A gives 3642 and B373 gives 45939.
        QTest::newRow("K3 adapter") << "\\\\?\\USB#VID_0E3A&PID_B373#6&1a2b3c4d&0&2#" + guid << true << 3642.0 << 45939.0;
        QTest::newRow("lower-case hex") << "\\\\?\\USB#VID_0e3a&PID_b471#5&abc&0&1#" + guid << true << 3642.0 << 46193.0;
        // Text after the pid, such as &MI_00, does not change the result: B270 gives 45680.
        QTest::newRow("interface suffix after pid") << "\\\\?\\USB#VID_0E3A&PID_B270&MI_00#7&1&0&0000#" + guid << true << 3642.0 << 45680.0;
        // USBSTOR names take the ids from Ven_ and Prod_ read as hex: 1234 gives 4660 and 5678
        // gives 22136.
        QTest::newRow("flash drive with hex vendor")
            << "\\\\?\\USBSTOR#Disk&Ven_1234&Prod_5678&Rev_1.00#0123456789&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"
            << true << 4660.0 << 22136.0;
        // A vendor that is not hex still gives a valid result, with both ids 0.
        QTest::newRow("flash drive with named vendor")
            << "\\\\?\\USBSTOR#Disk&Ven_Kingston&Prod_DataTraveler&Rev_PMAP#0011&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"
            << true << 0.0 << 0.0;
        QTest::newRow("non-hex ids give 0") << "\\\\?\\USB#VID_XYZ&PID_#1#" + guid << true << 0.0 << 0.0;
        QTest::newRow("empty") << "" << false << 0.0 << 0.0;
        QTest::newRow("no # fields") << "garbage" << false << 0.0 << 0.0;
        // Without an '&' in the field after the first '#', the name is rejected rather than read
        // as ids 0.
        QTest::newRow("no & fields") << "\\\\?\\USB#VID_0E3A#1#" + guid << false << 0.0 << 0.0;
        QTest::newRow("USBSTOR with too few & fields") << "\\\\?\\USBSTOR#Disk&Ven_12#1#x" << false << 0.0 << 0.0;
        QTest::newRow("trailing #") << "\\\\?\\USB#" << false << 0.0 << 0.0;
    }
    void interfaceName()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(double, vid);
        QFETCH(double, pid);
        const UsbIds ids = DeviceInterfaceName::parse(name);
        QCOMPARE(ids.valid, valid);
        // For rows expected to be invalid, the id columns are not checked.
        if (valid) {
            QCOMPARE(ids.vid, vid);
            QCOMPARE(ids.pid, pid);
        }
    }

    void udevProduct_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("vid");
        QTest::addColumn<double>("pid");
        // PRODUCT is vid/pid/release in hex with no fixed width: e3a gives 3642 and b373 gives
        // 45939. Leading zeros, as in the next row, read the same.
        QTest::newRow("K3") << "e3a/b373/100" << true << 3642.0 << 45939.0;
        QTest::newRow("leading zeros") << "0e3a/b471/0200" << true << 3642.0 << 46193.0;
        // A one-digit pid is accepted: 1d6b gives 7531 and 2 gives 2.
        QTest::newRow("hub") << "1d6b/2/606" << true << 7531.0 << 2.0;
        QTest::newRow("missing") << "" << false << 0.0 << 0.0;
        QTest::newRow("two fields") << "e3a/b373" << false << 0.0 << 0.0;
        QTest::newRow("not hex") << "e3a/zz/100" << false << 0.0 << 0.0;
        // 10e3a is 69178, more than 16 bits hold, so the product is rejected.
        QTest::newRow("beyond 16 bits") << "10e3a/b373/100" << false << 0.0 << 0.0;
    }
    void udevProduct()
    {
        QFETCH(QString, product);
        QFETCH(bool, valid);
        QFETCH(double, vid);
        QFETCH(double, pid);
        const UsbIds ids = UdevDeviceNotifier::parseProduct(product);
        QCOMPARE(ids.valid, valid);
        if (valid) {
            QCOMPARE(ids.vid, vid);
            QCOMPARE(ids.pid, pid);
        }
    }

    void udevEvents_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("products");
        QTest::addColumn<QVariantList>("expected");
        // A plug arrives as add and then bind for the same product, yet only one arrival may be
        // signalled; an unplug likewise gives one removal.
        QTest::newRow("plug: add then bind gives one arrival")
            << QStringList{"add", "bind"} << QStringList{"e3a/b373/100", "e3a/b373/100"}
            << QVariantList{QVariantList{true, 3642.0, 45939.0}};
        QTest::newRow("unplug: unbind then remove gives one removal")
            << QStringList{"unbind", "remove"} << QStringList{"e3a/b373/100", "e3a/b373/100"}
            << QVariantList{QVariantList{false, 3642.0, 45939.0}};
        // An event whose action is neither a plug nor an unplug, or that carries no PRODUCT, emits
        // nothing.
        QTest::newRow("change is not a plug") << QStringList{"change"} << QStringList{"e3a/b373/100"} << QVariantList{};
        QTest::newRow("no PRODUCT") << QStringList{"add"} << QStringList{""} << QVariantList{};
    }
    void udevEvents()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, products);
        QFETCH(QVariantList, expected);
        UdevDeviceNotifier notifier;
        QSignalSpy events(&notifier, &DeviceNotifier::deviceChanged);
        for (int i = 0; i < actions.size(); ++i)
            notifier.handleUevent(actions.at(i), products.at(i));
        QCOMPARE(events.count(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(QVariantList(events.at(i)), expected.at(i).toList());
    }
};

QTEST_MAIN(TestDeviceNames)
#include "tst_devicenames.moc"
