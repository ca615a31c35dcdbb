/*
 * Tests HidInterfaceMatcher::select, which picks from an enumerated HID list the index of the
 * entry for vid 0x0E3A, pid 0xB373 and a requested interface number, or gives -1. A request of -1
 * takes the device's one interface whether the platform reports it as 0 or -1. It refuses a
 * composite device whose entries carry different numbers. A request of a number takes the entry
 * with that number. Entries with another vendor or product are skipped, but the returned index
 * still counts them.
 */
#include "HidInterfaceMatcher.h"

#include <QTest>

Q_DECLARE_METATYPE(QVector<HidInterfaceInfo>)

namespace {
// Fills HidInterfaceInfo's members in declaration order from the path, the two ids and the
// interface number.
HidInterfaceInfo record(const char *path, quint16 vid, quint16 pid, int number)
{
    return {QByteArray(path), vid, pid, number};
}
} // namespace

class TestHidInterfaceMatcher : public QObject
{
    Q_OBJECT
private slots:
    void select_data()
    {
        QTest::addColumn<QVector<HidInterfaceInfo>>("interfaces");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");

        // The mouse sits first, so the expected index 1 shows that select returns a position in
        // the whole list.
        const HidInterfaceInfo mouse = record("mouse", 0x046D, 0xC077, 0);
        QTest::newRow("Linux reports 0 for the one interface")
            << QVector<HidInterfaceInfo>{mouse, record("k3", 0x0E3A, 0xB373, 0)} << -1 << 1;
        QTest::newRow("Windows reports -1 for the one interface")
            << QVector<HidInterfaceInfo>{mouse, record("k3", 0x0E3A, 0xB373, -1)} << -1 << 1;
        // Two entries with the same interface number are collections of one interface, and the
        // first one, index 0, is taken.
        QTest::newRow("one interface with two collections")
            << QVector<HidInterfaceInfo>{record("c1", 0x0E3A, 0xB373, 0), record("c2", 0x0E3A, 0xB373, 0)} << -1 << 0;
        QTest::newRow("composite device is not the one interface")
            << QVector<HidInterfaceInfo>{record("i0", 0x0E3A, 0xB373, 0), record("i1", 0x0E3A, 0xB373, 1)} << -1 << -1;
        QTest::newRow("composite device, explicit interface")
            << QVector<HidInterfaceInfo>{record("i0", 0x0E3A, 0xB373, 0), record("i1", 0x0E3A, 0xB373, 1)} << 1 << 1;
        QTest::newRow("explicit interface absent")
            << QVector<HidInterfaceInfo>{record("k3", 0x0E3A, 0xB373, 0)} << 2 << -1;
        QTest::newRow("other product ignored")
            << QVector<HidInterfaceInfo>{record("m5", 0x0E3A, 0xB471, 0)} << -1 << -1;
        QTest::newRow("other vendor ignored")
            << QVector<HidInterfaceInfo>{record("x", 0x1234, 0xB373, 0), record("k3", 0x0E3A, 0xB373, 0)} << -1 << 1;
        QTest::newRow("nothing enumerated") << QVector<HidInterfaceInfo>{} << -1 << -1;
    }
    void select()
    {
        QFETCH(QVector<HidInterfaceInfo>, interfaces);
        QFETCH(int, requested);
        QFETCH(int, expected);
        QCOMPARE(HidInterfaceMatcher::select(interfaces, 0x0E3A, 0xB373, requested), expected);
    }
};

QTEST_MAIN(TestHidInterfaceMatcher)
#include "tst_hidinterfacematcher.moc"
