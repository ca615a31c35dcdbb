/*
 * Checks how FirmwareCache lays out and fills its folder of downloaded firmware. pathFor maps two
 * numeric ids and a version to folder/id/id/version.rfw, or returns an empty string when any part
 * is malformed or could leave the folder. fetch takes a catalog entry with a version, a download
 * name and an md5 checksum. It reuses a cached file whose checksum matches, otherwise downloads
 * from a FakeFirmwareStore, and reports one of five outcomes. Each fetch case also counts the
 * store's downloads and checks that no file but the target is left behind.
 */
#include "FakeFirmwareStore.h"
#include "FirmwareCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Gives the lower-case hex digest, the form the catalog's checksum field must take.
QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QJsonObject entry(const QString &version, const QString &download, const QString &checksum)
{
    return QJsonObject{{"version", version}, {"download", download}, {"checksum", checksum}};
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as the sentinel <missing>, which fetch_data expects
    // whenever no file should remain at the target.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are created first because cached files sit two folders deep.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}
}

class TestFirmwareCache : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test-only locations, so the default cache folder used
    // below never touches the user's real cache.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void defaultPathOfK3()
    {
        const FirmwareCache cache;
        const QString path = cache.pathFor(3642, 45939, "5.2.44");
        QVERIFY(path.endsWith("/3642/45939/5.2.44.rfw"));
        QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/3642/45939/5.2.44.rfw");
    }

    void pathFor_data()
    {
        QTest::addColumn<double>("vid");
        QTest::addColumn<double>("pid");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("relative");
        QTest::newRow("M5") << 3642.0 << 46193.0 << "1.0.3" << "3642/46193/1.0.3.rfw";
        QTest::newRow("four fields") << 3642.0 << 45939.0 << "5.2.44.1" << "3642/45939/5.2.44.1.rfw";
        // An empty relative path means pathFor must refuse the input and return an empty string.
        QTest::newRow("traversal in version") << 3642.0 << 45939.0 << "../../../x" << "";
        QTest::newRow("separator in version") << 3642.0 << 45939.0 << "5.2/44" << "";
        QTest::newRow("empty version") << 3642.0 << 45939.0 << "" << "";
        QTest::newRow("no ids yet") << 0.0 << 0.0 << "5.2.44" << "";
        // Ids arrive as doubles, so non-integral and out-of-range values must be refused; 45939
        // passes while 70000 does not.
        QTest::newRow("fractional id") << 3642.5 << 45939.0 << "5.2.44" << "";
        QTest::newRow("id too large") << 3642.0 << 70000.0 << "5.2.44" << "";
    }

    void pathFor()
    {
        QFETCH(double, vid);
        QFETCH(double, pid);
        QFETCH(QString, version);
        QFETCH(QString, relative);
        QTemporaryDir folder;
        const FirmwareCache cache(folder.path());
        const QString expected = relative.isEmpty() ? QString() : folder.path() + "/" + relative;
        QCOMPARE(cache.pathFor(vid, pid, version), expected);
    }

    // Each case starts from an optional file already in the cache and a store that holds
    // some bytes under the entry's name.
    void fetch_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QByteArray>("cached");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("downloads");
        QTest::addColumn<QByteArray>("fileAfter");

        const QByteArray firmware("firmware image 5.2.44");
        const QString sum = md5(firmware);
        // Every valid row uses version 5.2.44 with ids 3642 and 45939, so all results land on the
        // single target path built in fetch.
        const QJsonObject good = entry("5.2.44", "K3_v5.2.44.bin", sum);
        const QByteArray none;
        const QByteArray missing("<missing>");
        QTest::newRow("fresh download") << good << none << firmware << int(FirmwareCache::Downloaded) << 1 << firmware;
        QTest::newRow("cached copy used") << good << firmware << firmware << int(FirmwareCache::Cached) << 0
                                          << firmware;
        // A cached file whose content fails the checksum is not used; it is downloaded again and
        // overwritten.
        QTest::newRow("damaged copy replaced") << good << QByteArray("edited by hand") << firmware
                                               << int(FirmwareCache::Downloaded) << 1 << firmware;
        QTest::newRow("download fails") << good << none << none << int(FirmwareCache::DownloadFailed) << 1 << missing;
        QTest::newRow("store holds other bytes")
            << good << none << QByteArray("not the catalog's file") << int(FirmwareCache::ChecksumMismatch) << 1
            << missing;
        // When the download fails its checksum, an existing stale copy is removed too, leaving
        // nothing at the target.
        QTest::newRow("mismatch drops stale copy")
            << good << QByteArray("stale") << QByteArray("not the catalog's file")
            << int(FirmwareCache::ChecksumMismatch) << 1 << missing;
        QTest::newRow("name climbs out") << entry("5.2.44", "../index.json", sum) << none << firmware
                                         << int(FirmwareCache::InvalidEntry) << 0 << missing;
        QTest::newRow("version climbs out") << entry("../../5.2.44", "K3_v5.2.44.bin", sum) << none << firmware
                                            << int(FirmwareCache::InvalidEntry) << 0 << missing;
        // The upper-case form of the right digest is refused as an invalid entry before any
        // download takes place.
        QTest::newRow("checksum not md5") << entry("5.2.44", "K3_v5.2.44.bin", sum.toUpper()) << none << firmware
                                          << int(FirmwareCache::InvalidEntry) << 0 << missing;
    }

    void fetch()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QByteArray, cached);
        QFETCH(QByteArray, stored);
        QFETCH(int, outcome);
        QFETCH(int, downloads);
        QFETCH(QByteArray, fileAfter);

        QTemporaryDir folder;
        const FirmwareCache cache(folder.path() + "/cache");
        const QString target = cache.folder() + "/3642/45939/5.2.44.rfw";
        if (!cached.isEmpty())
            writeFile(target, cached);
        FakeFirmwareStore store;
        if (!stored.isEmpty())
            store.setObject(entry.value("download").toString(), stored);
        // The index sits in the store so that the name ../index.json points at a real object. The
        // expected zero downloads show that this object is never read.
        store.setObject("index.json", "{}");

        QString path;
        QCOMPARE(int(cache.fetch(entry, 3642, 45939, store, &path)), outcome);
        QCOMPARE(store.downloads().size(), downloads);
        QCOMPARE(contentOf(target), fileAfter);
        // The returned path is checked only for the two outcomes that leave a usable file.
        const bool usable = outcome == FirmwareCache::Cached || outcome == FirmwareCache::Downloaded;
        if (usable)
            QCOMPARE(path, target);
        // Nothing was written anywhere but the one target file.
        QStringList files;
        QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // When no file should remain, the whole temporary folder must be empty, which rules out
        // leftover partial downloads.
        const QStringList expected = fileAfter == "<missing>" ? QStringList() : QStringList{target};
        QCOMPARE(files, expected);
    }
};

QTEST_GUILESS_MAIN(TestFirmwareCache)
#include "tst_firmwarecache.moc"
