// K3 data backup and data restore against the simulated bootloader: the backup file, the
// restore in both source layouts with and without entry conversion, and every refusal.
#include "K3BackupContent.h"
#include "K3TestRig.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {
// Flash address where the backup content starts. 0x08008000, 0x08010000 and 0x08020000 are Info
// plus 0x4000, 0xC000 and 0x1C000, the content offsets of the records.
constexpr quint32 Info = 0x08004000;
// Holds the same characters as SerialText, read as hex, so files scrambled with SerialText match
// rigs built with this serial.
const QByteArray Serial = QByteArray::fromHex("a1b2c3d4e5f6071829304a5b");

// The sector 5 record a restore writes: header, entries, count, entry end, 64 spare bytes when
// converted, and the 0x55AA end mark.
QByteArray expectedRecord5(const QByteArray &header, const QByteArray &body, bool converted)
{
    // The header's first five bytes are overwritten: total length at 0, the count 3 at 2, and the
    // entry end at 3. For old entries (268 bytes: 95 + 88 + 85) the unconverted record is 64 + 268
    // + 2 = 334 bytes with entry end 268. Converted, it is 64 + 409 + 64 + 2 = 539 bytes with
    // entry end 473.
    QByteArray r = header.left(64) + body;
    const int entriesEnd = converted ? r.size() : body.size();
    if (converted)
        r.append(QByteArray(64, '\0'));
    r.append(le16(0x55AA));
    put16(r, 0, quint16(r.size()));
    r[2] = 3;
    put16(r, 3, quint16(entriesEnd));
    return r;
}
} // namespace

class TestK3Backup : public QObject
{
    Q_OBJECT
private slots:
    void backupFile_data();
    void backupFile();
    void backupRestoresOnlyOnSameAdapter();
    void backupReadFailureKeepsOldFile();
    void restoreConversions_data();
    void restoreConversions();
    void refusedRestores_data();
    void refusedRestores();
};

void TestK3Backup::backupFile_data()
{
    // saved is how many content bytes from Info the file must carry. The rest of the 0x3C400-byte
    // content must be zero.
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("saved");

    QTest::newRow("new layout: sectors 1 to 5") << "5.6.0" << 0x3C000;
    QTest::newRow("old layout: sectors 1 to 4") << "5.4.0" << 0x1C000;
    QTest::newRow("firmware lost, new layout settings") << "5.6.0 lost" << 0x3C000;
}

void TestK3Backup::backupFile()
{
    QFETCH(QString, version);
    QFETCH(int, saved);

    // The version text of a lost row ends in " lost"; only its first word goes into the profile.
    const bool lost = version.endsWith(QLatin1String(" lost"));
    K3TestRig rig(K3TestRig::profile(version.section(' ', 0, 0), 3, Serial));
    // Puts a 300-byte record at content offset 0x4000, so the backup carries a non-empty record.
    rig.adapter->setFlash(0x08008000, record(300, 0x55AA, 0x40));
    if (lost)
        rig.adapter->setFlash(0x08040000 + 4096, QByteArray(2, '\0')); // no firmware end mark
    QVERIFY(rig.connect());
    QCOMPARE(rig.device->version().isEmpty(), lost);
    rig.clearSpies();
    // A separate spy started after clearSpies. Two signals mean busy was raised and then dropped.
    QSignalSpy busy(rig.device, &BaseDevice::busyingChanged);
    const QString path = rig.path("data.bkp");
    rig.device->dataBackupFile(path);

    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.messageTexts(), QStringList{K3TestRig::tr("Data backup saved!")});
    QCOMPARE(busy.size(), 2);
    QVERIFY(!rig.device->busying());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Undoes the XOR with the MD5 of the serial text, as scrambledBackup applies it. What remains
    // is the content followed by its own 16-byte MD5.
    const QByteArray plain = xorWith(file.readAll(), md5(SerialText.toLatin1()));
    QCOMPARE(plain.size(), ContentSize + 16);
    QVERIFY(plain.left(saved) == rig.flash(Info, saved));
    QVERIFY(plain.mid(saved, ContentSize - saved) == QByteArray(ContentSize - saved, '\0'));
    QCOMPARE(plain.right(16), md5(plain.left(ContentSize)));
    // Making a backup only reads, so nothing is erased.
    QVERIFY(rig.adapter->eraseHistory().isEmpty());
}

void TestK3Backup::backupRestoresOnlyOnSameAdapter()
{
    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.6.0"), 2, Serial));
    rig.adapter->setFlash(0x08008000, record(300, 0x55AA, 0x40));
    // Marks settings bytes 0x42 to 0xE1, so the restore has something to bring back.
    rig.adapter->setFlash(Info + 0x42, QByteArray(0xA0, '\x5E'));
    QVERIFY(rig.connect());
    const QString path = rig.path("data.bkp");
    rig.device->dataBackupFile(path);
    // Taken after the backup, this is the state the restore must reproduce.
    const QByteArray original = rig.flash(Info, 0x3C000);

    // The user changes settings and records; the restore brings them back.
    rig.adapter->setFlash(Info + 0x42, QByteArray(0xA0, '\0'));
    rig.adapter->setFlash(0x08008000, QByteArray(300, '\0'));
    rig.adapter->clearHistory();
    rig.device->dataRestoreFile(path);
    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.messageTexts().last(), K3TestRig::tr("Data restored!"));
    // A single erase command, recorded with the bytes 1 to 5.
    QCOMPARE(rig.adapter->eraseHistory(), QList<QByteArray>{QByteArray("\x01\x02\x03\x04\x05", 5)});
    QVERIFY(rig.flash(Info, 0x4000) == original.left(0x4000));
    QVERIFY(rig.flash(0x08008000, 300) == original.mid(0x4000, 300));
    QVERIFY(rig.flash(0x08010000, 66) == original.mid(0xC000, 66));
    QVERIFY(rig.flash(0x08020000, 66) == original.mid(0x1C000, 66));
    QVERIFY(!rig.device->busying());

    // A boot-mode change after the restore keeps the restored settings.
    rig.device->setBootMode(BaseDevice::PS5_M5);
    // The boot-mode change runs on the global pool, so the flash is read only after it ends.
    QThreadPool::globalInstance()->waitForDone();
    QByteArray expectedInfo = original.left(0x4000);
    // PS5_M5 appears as 4 at offset 0x82, where backupContent keeps the boot mode. Nothing else in
    // the info area changes.
    expectedInfo[0x82] = 4;
    QVERIFY(rig.flash(Info, 0x4000) == expectedInfo);

    // The same file on an adapter with another serial number.
    K3TestRig other(K3TestRig::profile(QStringLiteral("5.6.0"), 2, QByteArray::fromHex("ffeeddccbbaa998877665544")));
    QVERIFY(other.connect());
    other.adapter->clearHistory();
    other.device->dataRestoreFile(path);
    QCOMPARE(other.errorTexts(), QStringList{K3TestRig::tr("Corrupted file unauthorized!")});
    // The serial check refuses the file before any erase is sent.
    QVERIFY(other.adapter->eraseHistory().isEmpty());
    QVERIFY(!other.device->busying());
}

void TestK3Backup::backupReadFailureKeepsOldFile()
{
    K3TestRig rig;
    QVERIFY(rig.connect());
    const QString path = rig.writeFile("data.bkp", QByteArray("a good old backup"));
    // With replies dropped the backup read fails. The existing file must keep its old bytes.
    rig.transport->setDropReplies(-1);
    rig.device->dataBackupFile(path);
    rig.transport->clearFaults();

    QCOMPARE(rig.errorTexts(), QStringList{K3TestRig::tr("Data backup error!")});
    QVERIFY(rig.messageTexts().isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a good old backup"));
    QVERIFY(!rig.device->busying());
    QCOMPARE(rig.device->progress(), 0.0);

    // A path that cannot be written (a folder) is reported, not reported as saved.
    QDir(rig.workDir.path()).mkdir(QStringLiteral("folder.bkp"));
    rig.device->dataBackupFile(rig.path("folder.bkp"));
    QCOMPARE(rig.errorTexts().last(), K3TestRig::tr("Data backup could not be saved!"));
    QVERIFY(rig.messageTexts().isEmpty());
}

void TestK3Backup::restoreConversions_data()
{
    QTest::addColumn<QString>("backupVersion");
    QTest::addColumn<QString>("adapterVersion");
    QTest::addColumn<bool>("converted");

    // In these rows converted is true exactly when the backup predates 5.6 and the adapter runs
    // 5.6 or later.
    QTest::newRow("5.4.0 onto 5.6.1: entries converted") << "5.4.0" << "5.6.1" << true;
    QTest::newRow("5.4.0 onto 5.5.1: entries kept") << "5.4.0" << "5.5.1" << false;
    QTest::newRow("5.5.2 onto 5.5.9: same major.minor") << "5.5.2" << "5.5.9" << false;
    QTest::newRow("5.5.2 onto 5.6.1: entries converted") << "5.5.2" << "5.6.1" << true;
    QTest::newRow("5.6.0 onto 5.7.0: entries already current") << "5.6.0" << "5.7.0" << false;
}

void TestK3Backup::restoreConversions()
{
    QFETCH(QString, backupVersion);
    QFETCH(QString, adapterVersion);
    QFETCH(bool, converted);

    // The adapter starts in boot mode 1, so the mode 2 shown after the restore can only come from
    // the backup's byte 0x82.
    K3TestRig rig(K3TestRig::profile(adapterVersion, 1, Serial));
    QVERIFY(rig.connect());
    const QByteArray adapterInfo = rig.flash(Info, 0x4000);
    rig.adapter->clearHistory();
    const QByteArray content = backupContent(backupVersion);
    rig.device->dataRestoreFile(rig.writeFile("data.bkp", scrambledBackup(content)));

    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.messageTexts(), QStringList{K3TestRig::tr("Data restored!")});
    QCOMPARE(rig.adapter->eraseHistory(), QList<QByteArray>{QByteArray("\x01\x02\x03\x04\x05", 5)});
    QVERIFY(!rig.device->busying());
    QCOMPARE(rig.device->bootMode(), 2); // the restored mode is shown

    const bool oldBackup = !K3Bootloader::isNewLayout(backupVersion);
    // Expected info area: zeros for an old-layout backup, else the backup's first 0x4000 bytes.
    // Byte 0 is 0x55. Bytes 1 to 0x41 stay as the adapter had them, which keeps its version. Bytes
    // 0x42 to 0xE3 and 0x3F1D to 0x3FFE come from the backup, and 0x3FFF is 0xAA.
    QByteArray info = oldBackup ? QByteArray(0x4000, '\0') : content.left(0x4000);
    info[0] = char(0x55);
    info.replace(1, 0x41, adapterInfo.mid(1, 0x41));
    info.replace(0x42, 0xA2, content.mid(0x42, 0xA2));
    info.replace(0x3F1D, 0xE2, content.mid(0x3F1D, 0xE2));
    info[0x3FFF] = char(0xAA);
    QVERIFY(rig.flash(Info, 0x4000) == info);
    QCOMPARE(rig.device->version(), adapterVersion);

    // The records come back with the 0x55AA end mark even when the backup had 0xAA55. A record of
    // 70 bytes has its mark at 68.
    QByteArray record2 = content.mid(0x4000, 70);
    QByteArray record4 = content.mid(0xC000, 80);
    put16(record2, 68, 0x55AA);
    put16(record4, 78, 0x55AA);
    QCOMPARE(rig.flash(0x08008000, 70), record2);
    QCOMPARE(rig.flash(0x08010000, 80), record4);

    QByteArray record5;
    if (oldBackup)
        record5 = expectedRecord5(QByteArray(64, '\0'), converted ? convertedEntries() : entries(), converted);
    else if (converted)
        record5 = expectedRecord5(content.mid(0x1C000, 64), convertedEntries(), true);
    else
        record5 = content.mid(0x1C000, qFromLittleEndian<quint16>(content.constData() + 0x1C000));
    const QByteArray written = rig.flash(0x08020000, record5.size());
    // Comparing byte by byte makes a failure name the first differing byte and both values.
    for (int i = 0; i < record5.size(); ++i)
        QVERIFY2(written.at(i) == record5.at(i), qPrintable(QStringLiteral("record byte %1: %2 != %3").arg(i).arg(quint8(written.at(i))).arg(quint8(record5.at(i)))));
    // The 8 bytes after the record must still be erased (0xFF), so nothing was written past it.
    QCOMPARE(rig.flash(0x08020000 + quint32(record5.size()), 8), QByteArray(8, '\xFF'));
    // Each converted entry grew by 47 bytes.
    if (converted)
        QCOMPARE(qFromLittleEndian<quint16>(record5.constData()), quint16(64 + entries().size() + 3 * 47 + 64 + 2));
}

void TestK3Backup::refusedRestores_data()
{
    QTest::addColumn<QString>("backupVersion");
    QTest::addColumn<QString>("adapterVersion");
    QTest::addColumn<int>("patchAt");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("file"); // replaces the whole file when not empty
    QTest::addColumn<QString>("expectedError");

    const QString corrupted = QStringLiteral("Corrupted file unauthorized!");
    const QByteArray none;
    // patchAt -1 means no patch. -2 flips one bit at 0x5000 of the scrambled file, so the digest
    // no longer matches.
    QTest::newRow("file shorter than its digest") << "5.6.0" << "5.6.0" << -1 << none << QByteArray(10, 'x') << corrupted;
    QTest::newRow("damaged byte") << "5.6.0" << "5.6.0" << -2 << none << none << corrupted;
    QTest::newRow("backup newer than the adapter") << "5.6.0" << "5.5.3" << -1 << none << none
                                                   << "Firmware data restore error!";
    QTest::newRow("adapter in the old layout") << "5.4.0" << "5.4.0" << -1 << none << none
                                               << "Data restore needs firmware 5.5.0 or later!";
    QTest::newRow("sector 2 record past its area") << "5.6.0" << "5.6.0" << 0x4000 << le16(0x8001) << none << corrupted;
    QTest::newRow("sector 2 record erased") << "5.6.0" << "5.6.0" << 0x4000 << le16(0xFFFF) << none << corrupted;
    QTest::newRow("sector 4 record shorter than empty") << "5.6.0" << "5.6.0" << 0xC000 << le16(10) << none << corrupted;
    QTest::newRow("sector 5 record shorter than empty") << "5.6.0" << "5.6.0" << 0x1C000 << le16(20) << none << corrupted;
    QTest::newRow("old entries: count past the entries") << "5.4.0" << "5.6.1" << 0x124 << QByteArray(1, '\x04') << none << corrupted;
    QTest::newRow("old entries: count past them, kept") << "5.4.0" << "5.5.1" << 0x124 << QByteArray(1, '\xFF') << none << corrupted;
    QTest::newRow("old entry running into the settings") << "5.4.0" << "5.5.1" << 0x164 << le16(0x3F00) << none << corrupted;
    QTest::newRow("old entry shorter than its header") << "5.4.0" << "5.6.1" << 0x164 << le16(84) << none << corrupted;
    QTest::newRow("new entry past its record") << "5.5.2" << "5.6.1" << 0x1C000 + 64 << le16(0x900) << none << corrupted;
    QTest::newRow("new entries: count past them") << "5.5.2" << "5.6.1" << 0x1C002 << QByteArray(1, '\x09') << none << corrupted;
}

void TestK3Backup::refusedRestores()
{
    QFETCH(QString, backupVersion);
    QFETCH(QString, adapterVersion);
    QFETCH(int, patchAt);
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, file);
    QFETCH(QString, expectedError);

    K3TestRig rig(K3TestRig::profile(adapterVersion, 0, Serial));
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    rig.adapter->clearHistory();
    QByteArray content = backupContent(backupVersion);
    if (patchAt >= 0)
        content.replace(patchAt, patch.size(), patch);
    // A non-empty file column replaces the scrambled content entirely.
    QByteArray bytes = file.isEmpty() ? scrambledBackup(content) : file;
    if (patchAt == -2)
        bytes[0x5000] = char(bytes.at(0x5000) ^ 0x40);
    rig.device->dataRestoreFile(rig.writeFile("data.bkp", bytes));

    QCOMPARE(rig.errorTexts(), QStringList{K3TestRig::tr(expectedError.toUtf8().constData())});
    QVERIFY(rig.messageTexts().isEmpty());
    // Every refusal must come before any erase and leave the whole flash as it was.
    QVERIFY(rig.adapter->eraseHistory().isEmpty());
    QVERIFY(rig.adapter->dump() == before);
    QVERIFY(!rig.device->busying());
}

QTEST_MAIN(TestK3Backup)
#include "tst_k3backup.moc"
