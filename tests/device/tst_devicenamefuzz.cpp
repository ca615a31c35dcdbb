// Damaged device-interface names: seeded mutations of real names give either an invalid
// result or ids read from the name's own fields.
#include "ByteMutator.h"
#include "DeviceInterfaceName.h"

#include <QtTest>

// The seed is fixed, and c.what is the message QVERIFY2 prints on failure, so a failing check
// names the mutation that caused it.
class TestDeviceNameFuzz : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
};

void TestDeviceNameFuzz::names_data()
{
    QTest::addColumn<QByteArray>("valid");
    QTest::newRow("usb device") << QByteArray("\\\\?\\USB#VID_0E3A&PID_B373#6&1a2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    QTest::newRow("mass storage") << QByteArray("\\\\?\\USBSTOR#Disk&Ven_1234&Prod_ABCD&Rev_1.00#7&2c3d&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
    QTest::newRow("hid") << QByteArray("\\\\?\\HID#VID_0E3A&PID_B375&MI_00#8&1f&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
}

void TestDeviceNameFuzz::names()
{
    QFETCH(QByteArray, valid);
    ByteMutator mutator(0xD1);
    int readable = 0;
    for (const ByteMutator::Case &c : mutator.all(valid, 3000)) {
        // fromLatin1 turns each byte into one character, so every mutated byte, including 0x00 and
        // bytes above 0x7F, reaches the parser.
        const QString name = QString::fromLatin1(c.bytes);
        const UsbIds ids = DeviceInterfaceName::parse(name);
        if (!ids.valid) {
            // A rejected name must not leak partly parsed ids.
            QVERIFY2(ids.vid == 0 && ids.pid == 0, qPrintable(c.what));
            continue;
        }
        ++readable;
        // A name the parser accepts must still have a field after the first '#' that holds an '&',
        // the shape every accepted row of the name tests has.
        QVERIFY2(name.contains('#') && name.section('#', 1, 1).contains('&'), qPrintable(c.what));
        // Ids come back as doubles, and each must be a whole number from 0 to 4294967295. For
        // example, 3642.5 fails because quint32 truncates it to 3642.
        for (double id : {ids.vid, ids.pid})
            QVERIFY2(id >= 0 && id <= 4294967295.0 && id == double(quint32(id)), qPrintable(c.what));
    }
    // Fails if the parser rejects every mutation, which would leave the loop checking nothing.
    QVERIFY(readable > 0);
}

QTEST_MAIN(TestDeviceNameFuzz)
#include "tst_devicenamefuzz.moc"
