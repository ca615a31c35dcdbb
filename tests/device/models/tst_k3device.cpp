// The K3 adapter model against the simulated bootloader, through the real bridge: what the
// connection publishes and what lands in flash for updates, boot-mode changes and factory restores.
#include "K3TestRig.h"

#include <QtTest>

namespace {
// Flash address of the information sector. Every field offset in these tests is added to it, and
// bootMode turns it into a dump offset by subtracting FlashBase.
constexpr quint32 Info = 0x08004000;

// Lays out a 16-bit value low byte first, so 0x1245 becomes the bytes 45 12. The expected default
// words and record lengths below are built from it.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(value, bytes.data());
    return bytes;
}

// Packs sector indices one byte each, in the form eraseHistory entries are compared in. For
// example, sectors({1, 5, 6}) gives the bytes 01 05 06.
QByteArray sectors(std::initializer_list<int> list)
{
    QByteArray bytes;
    for (int s : list)
        bytes.append(char(s));
    return bytes;
}
} // namespace

class TestK3Device : public QObject
{
    Q_OBJECT
private slots:
    void connection_data();
    void connection();
    void readFlashProgress();
    void update_data();
    void update();
    void updateRefusesUnusableInput_data();
    void updateRefusesUnusableInput();
    void afterUpdate_data();
    void afterUpdate();
    void bootMode_data();
    void bootMode();
    void factoryRestore_data();
    void factoryRestore();
    void tasksRunInOrder();
    void retiredDuringInformationRead();
};

void TestK3Device::connection_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("bootByte");
    QTest::addColumn<quint32>("damageAt");
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QString>("expectedVersion");
    QTest::addColumn<bool>("serialPublished");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<QStringList>("expectedErrors");

    // A damageAt of 0 means the flash is left as the profile built it. A non-zero damageAt
    // overwrites the flash there with the damage bytes before connecting.
    const QStringList none;
    const QStringList lost{QStringLiteral("Firmware lost!")};
    QTest::newRow("new layout") << "5.6.0" << 3 << 0u << QByteArray() << "5.6.0" << true << 3 << none;
    QTest::newRow("old layout") << "5.4.2" << 1 << 0u << QByteArray() << "5.4.2" << true << 1 << none;
    // A stored boot byte of 7 is reported as mode 0, while the version and serial are still
    // published.
    QTest::newRow("boot byte past the list") << "5.6.0" << 7 << 0u << QByteArray() << "5.6.0" << true << 0 << none;
    // Zeroing the two bytes at Info + 0x40 removes the validity mark. The version is then not
    // published and "Firmware lost!" is reported, but the serial and the stored mode 2 still are.
    QTest::newRow("no validity mark") << "5.6.0" << 2 << Info + 0x40 << QByteArray(2, '\0') << "" << true << 2 << lost;
    // The new and old layout rows damage different places: 4096 bytes past 0x08040000 and past
    // 0x08020000, with 00 00 and FF FF respectively. Both lose the version and report the firmware
    // as lost.
    QTest::newRow("firmware end mark missing, new layout")
        << "5.6.0" << 0 << 0x08040000u + 4096 << QByteArray(2, '\0') << "" << true << 0 << lost;
    QTest::newRow("firmware end mark missing, old layout")
        << "5.2.44" << 0 << 0x08020000u + 4096 << QByteArray(2, '\xFF') << "" << true << 0 << lost;
    // One zero byte just below the information sector hides the serial and resets the mode to 0.
    // The version stays published and no error text appears.
    QTest::newRow("hardware block invalid")
        << "5.6.0" << 4 << 0x08003FC0u << QByteArray(1, '\0') << "5.6.0" << false << 0 << none;
}

void TestK3Device::connection()
{
    QFETCH(QString, version);
    QFETCH(int, bootByte);
    QFETCH(quint32, damageAt);
    QFETCH(QByteArray, damage);
    QFETCH(QString, expectedVersion);
    QFETCH(bool, serialPublished);
    QFETCH(int, expectedMode);
    QFETCH(QStringList, expectedErrors);

    // The damage is applied before connect so the information read sees it.
    K3TestRig rig(K3TestRig::profile(version, bootByte));
    if (damageAt)
        rig.adapter->setFlash(damageAt, damage);
    // The spy exists before connect, so any busying change raised by the information read is
    // caught.
    QSignalSpy busy(rig.device, &BaseDevice::busyingChanged);
    QVERIFY(rig.connect());

    QCOMPARE(rig.device->version(), expectedVersion);
    QCOMPARE(rig.device->serialNumber(), serialPublished ? QStringLiteral("a1b2c3d4e5f6071829304a5b") : QString());
    QCOMPARE(rig.device->bootMode(), expectedMode);
    QCOMPARE(rig.errorTexts(), K3TestRig::tr(expectedErrors));
    // The marks are checked only when the connection is clean. The "hardware block invalid" row
    // has no errors but no serial, so it skips these checks.
    if (expectedErrors.isEmpty() && serialPublished) {
        // New-layout records end in 0x55AA and old-layout ones in 0xAA55. The firmware end mark is
        // 0xAA55 in both layouts.
        const quint16 recordMark = K3Bootloader::isNewLayout(version) ? 0x55AA : 0xAA55;
        QCOMPARE(rig.device->firmwareEndMark(), quint16(0xAA55));
        QCOMPARE(rig.device->sector2Mark(), recordMark);
        QCOMPARE(rig.device->sector4Mark(), recordMark);
    }
    // Vendor and product ids are published in every row, whatever damage was applied.
    QCOMPARE(rig.device->vid(), 3642.0);
    QCOMPARE(rig.device->pid(), 45939.0);
    // The information read does not raise busying, and writes nothing.
    QVERIFY(busy.isEmpty() || !busy.last().value(0).toBool());
    // Both checks are made because a write without an erase, or an erase without a write, would
    // each slip past the other check.
    QVERIFY(rig.adapter->eraseHistory().isEmpty());
    QVERIFY(!rig.adapter->commandLog().contains(0x57));
}

void TestK3Device::readFlashProgress()
{
    K3TestRig rig;
    QVERIFY(rig.connect());
    // History is cleared after connecting so the log holds only this read's commands.
    rig.adapter->clearHistory();
    QSignalSpy progress(rig.device, &BaseDevice::progressChanged);
    QByteArray bytes(53, '\0');
    // A report carries at most 52 data bytes, so 53 bytes take two 0x56 reports. Progress
    // therefore goes 52/53, then 1.0, then back to 0.0 when the read ends.
    QVERIFY(rig.device->readFlash(0x56, 0x08040000, 53, bytes.data()));
    QCOMPARE(bytes, rig.flash(0x08040000, 53));
    QCOMPARE(rig.adapter->commandLog(), (QList<quint32>{0x56, 0x56}));
    QCOMPARE(progress.size(), 3);
    QCOMPARE(progress.at(0).value(0).toDouble(), 52.0 / 53.0);
    QCOMPARE(progress.at(1).value(0).toDouble(), 1.0);
    QCOMPARE(progress.at(2).value(0).toDouble(), 0.0);
}

// Marks every field a migration step may reset with a value no step writes, so the test can
// see which steps ran.
static void markMigratedFields(K3Bootloader &adapter)
{
    // Three bytes at 0x124 that step A clears to zero.
    adapter.setFlash(Info + 0x124, QByteArray(3, '\x11'));
    // Bytes 0x7E and 0x7F. Step C sets 0x7E to 0x10, and steps B and C each zero 0x7F.
    adapter.setFlash(Info + 0x7E, QByteArray("\x33\x22", 2));
    // Ten bytes at 0x46 that step C replaces with five 16-bit defaults.
    adapter.setFlash(Info + 0x46, QByteArray(10, '\x44'));
    // The tail from 0x3F1D up to, but not including, the sector's last byte 0x3FFF. Steps C and D
    // rewrite parts of it.
    adapter.setFlash(Info + 0x3F1D, QByteArray(0x3FFF - 0x3F1D, '\x66'));
    // A user field no step touches; update checks that "user" survives.
    adapter.setFlash(Info + 0x90, QByteArray("user"));
}

void TestK3Device::update_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("erased");
    QTest::addColumn<quint32>("firmwareAddress");
    // Which migration steps apply: 5.2.14, 5.2.44, 5.0.0, 5.3.0.
    QTest::addColumn<QString>("steps");

    // The layout follows the target version, not the current one. Going from 5.6.0 to 5.4.9 puts
    // the firmware at 0x08020000 and erases sectors 5 and 6.
    QTest::newRow("5.6.0 to 5.4.9, old layout") << "5.6.0" << "5.4.9" << 5000 << sectors({1, 5, 6}) << 0x08020000u << "----";
    // 200000 bytes plus the 2-byte end mark fit in sectors 6 and 7.
    QTest::newRow("5.4.0 to 5.5.0, 200000 bytes") << "5.4.0" << "5.5.0" << 200000 << sectors({1, 6, 7}) << 0x08040000u << "----";
    // 262144 + 2 bytes is two bytes more than two 0x20000 sectors, so sector 8 is erased too.
    QTest::newRow("256 KiB new layout") << "5.6.0" << "5.6.1" << 262144 << sectors({1, 6, 7, 8}) << 0x08040000u << "----";
    // 262142 + 2 = 262144 fills sectors 5 and 6 exactly. One byte more is refused in
    // updateRefusesUnusableInput.
    QTest::newRow("largest old layout file") << "5.4.0" << "5.4.1" << 262142 << sectors({1, 5, 6}) << 0x08020000u << "----";
    // 786430 + 2 = 786432 = 6 × 0x20000, which fills sectors 6 to 11 exactly.
    QTest::newRow("largest new layout file") << "5.6.0" << "5.7.0" << 786430 << sectors({1, 6, 7, 8, 9, 10, 11}) << 0x08040000u << "----";
    QTest::newRow("5.3.10 to 5.4.0: no step") << "5.3.10" << "5.4.0" << 3000 << sectors({1, 5, 6}) << 0x08020000u << "----";
    // A step applies when the current version is below the step's version. 5.2.20 is below 5.2.44
    // and 5.3.0 but not below 5.2.14 or 5.0.0, which gives -B-D.
    QTest::newRow("5.2.20 to 5.4.0") << "5.2.20" << "5.4.0" << 3000 << sectors({1, 5, 6}) << 0x08020000u << "-B-D";
    QTest::newRow("5.2.10 to 5.4.0") << "5.2.10" << "5.4.0" << 3000 << sectors({1, 5, 6}) << 0x08020000u << "AB-D";
    QTest::newRow("4.9.0 to 5.4.0: every step") << "4.9.0" << "5.4.0" << 3000 << sectors({1, 5, 6}) << 0x08020000u << "ABCD";
    // With a new-layout target, step A is left out even though 4.9.0 is below 5.2.14.
    QTest::newRow("4.9.0 to 5.6.0: new layout skips 5.2.14") << "4.9.0" << "5.6.0" << 3000 << sectors({1, 6}) << 0x08040000u << "-BCD";
}

void TestK3Device::update()
{
    QFETCH(QString, current);
    QFETCH(QString, target);
    QFETCH(int, size);
    QFETCH(QByteArray, erased);
    QFETCH(quint32, firmwareAddress);
    QFETCH(QString, steps);

    // The profile stores boot mode 2, which the stamped sector must keep at 0x82.
    K3TestRig rig(K3TestRig::profile(current, 2));
    markMigratedFields(*rig.adapter);
    QVERIFY(rig.connect());
    // The dump is taken before the update so the check at the end can prove that unerased sectors
    // are byte-identical.
    const QByteArray before = rig.adapter->dump();
    rig.adapter->clearHistory();
    const QByteArray file = K3TestRig::firmware(size);
    rig.device->updateFirmwareFile(rig.writeFile("fw.bin", file), target);

    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.messageTexts(), QStringList{K3TestRig::tr("Firmware updated successfully!")});
    // All firmware and information sectors are erased in a single erase request.
    QCOMPARE(rig.adapter->eraseHistory(), QList<QByteArray>{erased});
    // The file is followed by the bytes 55 AA, which read little-endian as the 0xAA55 end mark
    // that connection expects.
    QCOMPARE(rig.flash(firmwareAddress, size + 2), file + QByteArray("\x55\xAA", 2));
    QCOMPARE(rig.device->version(), target);
    QVERIFY(!rig.device->busying());
    QCOMPARE(rig.device->progress(), 0.0);

    // The stamped information sector.
    const QStringList parts = target.split('.');
    // The header is 0x55 followed by the three version numbers, one byte each, so "5.6.1" gives 55
    // 05 06 01. After it come the 32-bit firmware address and size, the 0xAA55 validity mark at
    // 0x40, and 0xAA in the last byte.
    QCOMPARE(quint8(rig.flash(Info, 1).at(0)), quint8(0x55));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(quint8(rig.flash(Info + 1 + i, 1).at(0)), quint8(parts.at(i).toUInt()));
    QCOMPARE(rig.flash32(Info + 4), firmwareAddress);
    QCOMPARE(rig.flash32(Info + 8), quint32(size));
    QCOMPARE(rig.flash16(Info + 0x40), quint16(0xAA55));
    QCOMPARE(quint8(rig.flash(Info + 0x3FFF, 1).at(0)), quint8(0xAA));
    QCOMPARE(quint8(rig.flash(Info + 0x82, 1).at(0)), quint8(2));
    QCOMPARE(rig.flash(Info + 0x90, 4), QByteArray("user"));

    // Migration steps.
    const bool a = steps.at(0) == 'A', b = steps.at(1) == 'B', c = steps.at(2) == 'C', d = steps.at(3) == 'D';
    // Step letters are read by position, so a "-" in any column means that step did not run.
    QCOMPARE(rig.flash(Info + 0x124, 3), a ? QByteArray(3, '\0') : QByteArray(3, '\x11'));
    // Byte 0x7F is zeroed by step B or step C.
    QCOMPARE(quint8(rig.flash(Info + 0x7F, 1).at(0)), quint8(b || c ? 0 : 0x22));
    QCOMPARE(quint8(rig.flash(Info + 0x7E, 1).at(0)), quint8(c ? 0x10 : 0x33));
    const QByteArray defaults = le16(0x1245) + le16(0x1252) + le16(0x1251) + le16(0x124F) + le16(0x1250);
    QCOMPARE(rig.flash(Info + 0x46, 10), c ? defaults : QByteArray(10, '\x44'));
    // The tail spans 0x3F1D to 0x3FFE, 0xE2 bytes, and starts from the marker fill.
    QByteArray sub(0x3FFF - 0x3F1D, '\x66');
    if (c) {
        // Step C writes 1 at 0x3F1E and zeroes 0x3F1F and 0x3F20.
        sub[1] = 1;
        sub[2] = 0;
        sub[3] = 0;
    }
    if (d) {
        // Step D is applied after C and zeroes the whole tail. Its pattern is 0x55 at 0x3F1D, 1 at
        // 0x3F1E and 0xAA at 0x3FFE, so when both steps run only D's writes are visible.
        sub.fill('\0');
        sub[0] = char(0x55);
        sub[1] = 1;
        sub[sub.size() - 1] = char(0xAA);
    }
    QCOMPARE(rig.flash(Info + 0x3F1D, sub.size()), sub);

    // Only the erased sectors changed.
    const QByteArray after = rig.adapter->dump();
    // Sectors that are not in the erase list must match the pre-update dump byte for byte.
    for (int s = 0; s < K3Bootloader::SectorCount; ++s) {
        if (erased.contains(char(s)))
            continue;
        // Converts a sector's flash address into an offset in the dump, which starts at FlashBase.
        const int offset = int(K3Bootloader::sectorAddress(s) - K3Bootloader::FlashBase);
        QVERIFY2(after.mid(offset, K3Bootloader::sectorSize(s)) == before.mid(offset, K3Bootloader::sectorSize(s)),
                 qPrintable(QStringLiteral("sector %1 changed").arg(s)));
    }
}

void TestK3Device::updateRefusesUnusableInput_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expectedError");

    // A target version that is not three numbers is refused with the same text as an empty file.
    QTest::newRow("two-part version, new layout") << "5.6" << 1000 << "The firmware is empty!";
    QTest::newRow("two-part version, old layout") << "5.4" << 1000 << "The firmware is empty!";
    QTest::newRow("non-numeric part") << "5.6.x" << 1000 << "The firmware is empty!";
    QTest::newRow("empty file") << "5.6.0" << 0 << "The firmware is empty!";
    // 262143 and 786431 are one byte above the largest sizes that update accepts for the old and
    // new layouts.
    QTest::newRow("old layout one byte too large") << "5.4.0" << 262143 << "The firmware file is too large for this adapter!";
    QTest::newRow("new layout one byte too large") << "5.6.0" << 786431 << "The firmware file is too large for this adapter!";
}

void TestK3Device::updateRefusesUnusableInput()
{
    QFETCH(QString, target);
    QFETCH(int, size);
    QFETCH(QString, expectedError);

    K3TestRig rig;
    // Reboot-after-update is switched on so the test also proves that a refused update never
    // reboots the adapter.
    rig.setConfig(QStringLiteral("RebootAfterUpdate"), QStringLiteral("ON"));
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    rig.adapter->clearHistory();
    rig.device->updateFirmwareFile(rig.writeFile("fw.bin", K3TestRig::firmware(size)), target);

    QCOMPARE(rig.errorTexts(), K3TestRig::tr(QStringList{expectedError}));
    QVERIFY(rig.messageTexts().isEmpty());
    QVERIFY(rig.adapter->eraseHistory().isEmpty());
    QCOMPARE(rig.adapter->rebootCount(), 0);
    // Refusal happens before anything is written, so the whole flash equals the pre-update dump.
    QVERIFY(rig.adapter->dump() == before);
    QVERIFY(!rig.device->busying());
}

void TestK3Device::afterUpdate_data()
{
    QTest::addColumn<QString>("setBootMode");
    QTest::addColumn<QString>("bootMode");
    QTest::addColumn<QString>("reboot");
    QTest::addColumn<QList<QByteArray>>("erases");
    QTest::addColumn<int>("storedMode");
    QTest::addColumn<int>("reboots");

    // A 2000-byte 5.6.2 image erases sectors 1 and 6 once. A boot-mode rewrite afterwards adds a
    // second erase of sector 1 alone.
    const QList<QByteArray> once{sectors({1, 6})};
    const QList<QByteArray> twice{sectors({1, 6}), sectors({1})};
    // The default profile stores mode 0, which the "boot mode 0 already set" row relies on to
    // expect no rewrite.
    QTest::newRow("nothing configured") << "" << "" << "" << once << 0 << 0;
    QTest::newRow("boot mode 3") << "ON" << "3" << "OFF" << twice << 3 << 0;
    QTest::newRow("boot mode 0 already set") << "ON" << "0" << "" << once << 0 << 0;
    // Mode 5 is not taken from this setting, although setBootMode itself accepts 5 (see
    // bootMode_data).
    QTest::newRow("boot mode 5 cannot be configured") << "ON" << "5" << "" << once << 0 << 0;
    QTest::newRow("boot mode not a number") << "ON" << "two" << "" << once << 0 << 0;
    // The switch must be exactly "ON"; "on" is ignored.
    QTest::newRow("switch not exactly ON") << "on" << "3" << "" << once << 0 << 0;
    // Rebooting does not depend on the boot-mode switch. Here the switch is OFF, nothing is
    // rewritten, and there is one reboot.
    QTest::newRow("reboot") << "OFF" << "3" << "ON" << once << 0 << 1;
    QTest::newRow("boot mode and reboot") << "ON" << "4" << "ON" << twice << 4 << 1;
}

void TestK3Device::afterUpdate()
{
    QFETCH(QString, setBootMode);
    QFETCH(QString, bootMode);
    QFETCH(QString, reboot);
    QFETCH(QList<QByteArray>, erases);
    QFETCH(int, storedMode);
    QFETCH(int, reboots);

    K3TestRig rig;
    if (!setBootMode.isEmpty())
        rig.setConfig(QStringLiteral("SetBootModeAfterUpdate"), setBootMode);
    if (!bootMode.isEmpty())
        rig.setConfig(QStringLiteral("BootMode"), bootMode);
    if (!reboot.isEmpty())
        rig.setConfig(QStringLiteral("RebootAfterUpdate"), reboot);
    QVERIFY(rig.connect());
    rig.adapter->clearHistory();
    rig.device->updateFirmwareFile(rig.writeFile("fw.bin", K3TestRig::firmware(2000)), QStringLiteral("5.6.2"));

    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.adapter->eraseHistory(), erases);
    // The stored byte and the published mode must agree after the update.
    QCOMPARE(int(quint8(rig.flash(Info + 0x82, 1).at(0))), storedMode);
    QCOMPARE(rig.device->bootMode(), storedMode);
    QCOMPARE(rig.adapter->rebootCount(), reboots);
    // The reboot command is the last one sent, after every erase and write.
    if (reboots)
        QCOMPARE(rig.adapter->commandLog().last(), quint32(0x61));
    // The rest of the information sector survives the boot-mode rewrite.
    QCOMPARE(rig.flash(Info + 1, 3), QByteArray("\x05\x06\x02", 3));
    // The validity mark must still be 0xAA55 after the second erase and rewrite of sector 1.
    QCOMPARE(rig.flash16(Info + 0x40), quint16(0xAA55));
    QVERIFY(!rig.device->busying());
}

void TestK3Device::bootMode_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("requested");
    QTest::addColumn<bool>("written");

    // Asking for the stored mode sends nothing. Modes 0 to 5 are written, while 6 and -1 are
    // dropped without an error text.
    QTest::newRow("same mode sends nothing") << 2 << 2 << false;
    QTest::newRow("another mode") << 0 << 3 << true;
    QTest::newRow("voxlet") << 1 << 5 << true;
    QTest::newRow("out of range") << 1 << 6 << false;
    QTest::newRow("negative") << 1 << -1 << false;
}

void TestK3Device::bootMode()
{
    QFETCH(int, initial);
    QFETCH(int, requested);
    QFETCH(bool, written);

    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.6.0"), initial));
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    rig.adapter->clearHistory();
    // Out-of-range ints are cast into the enum on purpose, to reach setBootMode's range check.
    rig.device->setBootMode(BaseDevice::BootMode(requested));
    // setBootMode runs on the global thread pool, so the test waits for it before inspecting
    // flash.
    QThreadPool::globalInstance()->waitForDone();

    QByteArray expected = before;
    if (written)
        expected[int(Info - K3Bootloader::FlashBase) + 0x82] = char(requested);
    QVERIFY(rig.adapter->dump() == expected);
    QCOMPARE(rig.adapter->eraseHistory(), written ? QList<QByteArray>{sectors({1})} : QList<QByteArray>());
    QCOMPARE(rig.device->bootMode(), written ? requested : initial);
    QCOMPARE(rig.errorTexts(), QStringList());
    QVERIFY(!rig.device->busying());
}

void TestK3Device::factoryRestore_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("erased");
    QTest::addColumn<quint32>("firmwareAddress");
    QTest::addColumn<quint16>("mark");

    // 300000 + 2 bytes need sectors 6, 7 and 8 in the new layout. Sectors 1, 2, 4 and 5 hold the
    // information sector and the records. In the old layout, 0x08020000 (sector 5) is firmware
    // instead of a record.
    QTest::newRow("5.6.0, 300000 bytes") << "5.6.0" << 300000 << sectors({1, 2, 4, 5, 6, 7, 8}) << 0x08040000u << quint16(0x55AA);
    QTest::newRow("5.4.0, old layout") << "5.4.0" << 100000 << sectors({1, 2, 4, 5, 6}) << 0x08020000u << quint16(0xAA55);
}

void TestK3Device::factoryRestore()
{
    QFETCH(QString, version);
    QFETCH(int, size);
    QFETCH(QByteArray, erased);
    QFETCH(quint32, firmwareAddress);
    QFETCH(quint16, mark);

    // The adapter starts at 5.5.3 in mode 3. Information fields from 0x46 are filled with 0x77,
    // and an 80-byte record is placed at 0x08008000: a length of 0x0050 plus 0x4E bytes of 0x12.
    // The restore must replace all of these.
    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.5.3"), 3));
    rig.adapter->setFlash(Info + 0x46, QByteArray(0x90, '\x77'));
    rig.adapter->setFlash(0x08008000, QByteArray::fromHex("5000") + QByteArray(0x4E, '\x12'));
    QVERIFY(rig.connect());
    rig.adapter->clearHistory();
    const QByteArray file = K3TestRig::firmware(size, 99);
    rig.device->restoreFirmwareFile(rig.writeFile("fw.bin", file), version);

    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.messageTexts(), QStringList{K3TestRig::tr("Default settings restored!")});
    QCOMPARE(rig.adapter->eraseHistory(), QList<QByteArray>{erased});
    // A factory restore drops the old mode 3 back to 0.
    QCOMPARE(rig.device->bootMode(), 0);
    QCOMPARE(rig.device->version(), version);
    QVERIFY(!rig.device->busying());

    // The expected sector is built from zeros. Everything not set here, including the 0x77 fill
    // and the old mode, must be gone after the restore.
    QByteArray info(0x4000, '\0');
    const QStringList parts = version.split('.');
    info[0] = char(0x55);
    for (int i = 0; i < 3; ++i)
        info[1 + i] = char(parts.at(i).toUInt());
    qToLittleEndian<quint32>(firmwareAddress, info.data() + 4);
    qToLittleEndian<quint32>(quint32(size), info.data() + 8);
    info.replace(0x40, 2, le16(0xAA55));
    info.replace(0x46, 10, le16(0x1245) + le16(0x1252) + le16(0x1251) + le16(0x124F) + le16(0x1250));
    info[0x7E] = char(0x10);
    info[0x3F1D] = char(0x55);
    info[0x3F1E] = 1;
    info[0x3FFE] = char(0xAA);
    info[0x3FFF] = char(0xAA);
    QVERIFY(rig.flash(Info, 0x4000) == info);

    // A record is 66 bytes: a length of 66, 62 zero bytes and the layout's mark at offset 64. The
    // record at 0x08008000 keeps bytes 3 to 8 as erased 0xFF.
    QByteArray record2 = le16(66) + QByteArray(62, '\0') + le16(mark);
    record2.replace(3, 6, QByteArray(6, '\xFF'));
    const QByteArray record = le16(66) + QByteArray(62, '\0') + le16(mark);
    QCOMPARE(rig.flash(0x08008000, 66), record2);
    // The 16 bytes past the new 66-byte record lie inside the old 80-byte record, and they must
    // read as erased.
    QCOMPARE(rig.flash(0x08008000 + 66, 16), QByteArray(16, '\xFF'));
    QCOMPARE(rig.flash(0x08010000, 66), record);
    // Only the new layout puts a record at 0x08020000, since the old layout keeps firmware there.
    if (firmwareAddress == 0x08040000)
        QCOMPARE(rig.flash(0x08020000, 66), record);
    QCOMPARE(rig.flash(firmwareAddress, size + 2), file + QByteArray("\x55\xAA", 2));
    // The flash after the firmware's end mark stays erased.
    QCOMPARE(rig.flash(firmwareAddress + quint32(size) + 2, 16), QByteArray(16, '\xFF'));
}

void TestK3Device::tasksRunInOrder()
{
    // A boot-mode change asked for while the information is still being read waits for it,
    // and then writes the adapter's own information sector with the new mode.
    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.6.0"), 1));
    // A field the boot-mode rewrite must carry over from the sector as it was read.
    rig.adapter->setFlash(Info + 0x90, QByteArray("settings"));
    // A 100 µs delay per report keeps the information read running while setBootMode is issued.
    rig.transport->setReportDelayUs(100);
    // tryConnected returns while the read is still in progress, unlike rig.connect.
    QVERIFY(rig.device->tryConnected());
    rig.device->setBootMode(BaseDevice::SWITCH);
    QThreadPool::globalInstance()->waitForDone();

    QCOMPARE(rig.errorTexts(), QStringList());
    // The SWITCH request is stored and published as mode 3.
    QCOMPARE(rig.device->bootMode(), 3);
    QCOMPARE(int(rig.flash(Info + 0x82, 1).at(0)), 3);
    // "settings" survives, so the rewrite used the sector that was read and not a default one.
    QCOMPARE(rig.flash(Info + 0x90, 8), QByteArray("settings"));
    QCOMPARE(rig.adapter->eraseHistory(), QList<QByteArray>{sectors({1})});
}

void TestK3Device::retiredDuringInformationRead()
{
    K3TestRig rig;
    // A 200 µs delay per report makes sure retire lands in the middle of the read.
    rig.transport->setReportDelayUs(200);
    // The QPointer turns null once the object is really deleted, which is how the test sees when
    // that happens.
    QPointer<K3Device> device = rig.device;
    QVERIFY(device->tryConnected());
    device->retire(); // as the controller does on unplug or Back, while the read runs
    // The rig stops referring to the retired device.
    rig.device = nullptr;
    // retire does not delete the object immediately.
    QVERIFY(!device.isNull());
    QThreadPool::globalInstance()->waitForDone();
    // Deferred deletions are only delivered by event processing, so they are flushed here after
    // the pool has finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(device.isNull());
    // The read ran to its end on a live object: the whole information sector and the rest.
    QVERIFY(rig.adapter->commandCount() > 316);
    QCOMPARE(rig.adapter->commandLog().count(0x5D), 1);
}

QTEST_MAIN(TestK3Device)
#include "tst_k3device.moc"
