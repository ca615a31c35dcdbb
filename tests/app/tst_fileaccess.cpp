/*
 * Tests FileAccess's save, read and MD5 check against files in a temporary folder made fresh for
 * every test row, using LogCapture to count the warnings they log. The saveFile rows check the
 * returned flag, the resulting content and existence, and that nothing besides the target stays in
 * its folder. The failed-write case forces a real write error by lowering this process's file-size
 * limit.
 */
#include "FileAccess.h"
#include "LogCapture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Limits the size of files this process may write, so a write fails even for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored first, so going past the limit makes the write fail with an error
        // instead of ending the process; the destructor restores both.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        // Only the soft limit is lowered; when setrlimit refuses, active() reports it and the test
        // stops at its check.
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old {};
    void (*m_oldSignal)(int) = nullptr;
    bool m_active = false;
};

bool writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are made first, so rows with nested targets can be prepared.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // This also returns false when fewer bytes were written than given.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, the same as an empty file, so callers check
    // existence separately.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString md5Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void saveFile_data();
    void saveFile();
    void saveFileSameBytesLeavesFileUntouched();
    void saveFileFailedWriteKeepsPreviousContent();
    void saveFileIntoUnreachableFolderIsLogged();

    void readFile_data();
    void readFile();

    void fileMatchesMd5_data();
    void fileMatchesMd5();

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
};

void TestFileAccess::init()
{
    // init runs before every row, so no row sees files left by another.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestFileAccess::saveFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("existsBefore");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("expectedResult");
    QTest::addColumn<bool>("existsAfter");

    // The explicit length keeps the bytes after the embedded zero, which construction from a plain
    // C string would cut off.
    const QByteArray firmware("\x01\x02\x00\xff firmware image", 20);
    // Per these rows, saveFile returns false only when the file already holds exactly the data,
    // empty over empty included. Empty data removes an existing file, and it returns true when
    // there is no file to remove.
    QTest::newRow("new file") << "cache/a.rfw" << false << QByteArray() << firmware << true << true;
    QTest::newRow("missing folder chain") << "x/y/z/a.rfw" << false << QByteArray() << firmware << true << true;
    QTest::newRow("identical content") << "a.rfw" << true << firmware << firmware << false << true;
    QTest::newRow("differing content replaced") << "a.rfw" << true << QByteArray("old") << firmware << true << true;
    QTest::newRow("empty data removes differing file") << "a.rfw" << true << firmware << QByteArray() << true << false;
    QTest::newRow("empty data over empty file") << "a.rfw" << true << QByteArray() << QByteArray() << false << true;
    QTest::newRow("empty data without file") << "a.rfw" << false << QByteArray() << QByteArray() << true << false;
}

void TestFileAccess::saveFile()
{
    QFETCH(QString, target);
    QFETCH(bool, existsBefore);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, data);
    QFETCH(bool, expectedResult);
    QFETCH(bool, existsAfter);

    const QString file = path(target);
    if (existsBefore)
        QVERIFY(writeFile(file, before));

    LogCapture log;
    QCOMPARE(FileAccess::saveFile(file, data), expectedResult);
    QCOMPARE(QFile::exists(file), existsAfter);
    if (existsAfter)
        QCOMPARE(contentOf(file), expectedResult ? data : before);
    // Nothing but the target is left in its folder (no temporary files).
    const QStringList left = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a leftover dot-named temporary file would fail the
    // comparison.
    QCOMPARE(left, existsAfter ? QStringList { QFileInfo(file).fileName() } : QStringList());
}

void TestFileAccess::saveFileSameBytesLeavesFileUntouched()
{
    const QString file = path("same.bin");
    QVERIFY(writeFile(file, "payload"));
    // The modification time is moved 30 days back so that any rewrite would set it to now; whole
    // seconds are compared to stay clear of sub-second precision.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    LogCapture log;
    QCOMPARE(FileAccess::saveFile(file, "payload"), false);
    QCOMPARE(QFileInfo(file).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    QCOMPARE(log.count(QtWarningMsg, "File already exists and not changed\\..*same\\.bin"), 1);
}

void TestFileAccess::saveFileFailedWriteKeepsPreviousContent()
{
    const QString file = path("backup.bkp");
    const QByteArray previous("previous backup");
    QVERIFY(writeFile(file, previous));
    // 256 KiB is far past the 4096-byte limit, so the write fails partway.
    const QByteArray bigger(256 * 1024, 'x');

    LogCapture log;
    bool result = false;
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        // The call sits inside the scope, so the limit is lifted before the checks below read the
        // file.
        result = FileAccess::saveFile(file, bigger);
    }
    // saveFile still returns true after the failed write, yet the previous content must survive
    // and only the target may remain in the folder.
    QCOMPARE(result, true);
    QCOMPARE(contentOf(file), previous);
    QCOMPARE(log.count(QtWarningMsg, "writing failed.*backup\\.bkp"), 1);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList { "backup.bkp" });
}

void TestFileAccess::saveFileIntoUnreachableFolderIsLogged()
{
    // A path component is a regular file, so no folder can be made there.
    QVERIFY(writeFile(path("blocker"), "not a folder"));
    // "blocker" is a regular file, so the folder blocker/sub cannot be created.
    const QString file = path("blocker/sub/a.rfw");

    LogCapture log;
    // It returns true although nothing was written; both the failed folder creation and the failed
    // open must each be logged once.
    QCOMPARE(FileAccess::saveFile(file, "data"), true);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(contentOf(path("blocker")), QByteArray("not a folder"));
    QCOMPARE(log.count(QtWarningMsg, "Failed to create app data destination directory\\. .*blocker/sub"), 1);
    QCOMPARE(log.count(QtWarningMsg, "file open error!.*blocker/sub"), 1);
}

void TestFileAccess::readFile_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("binary content") << true << QByteArray("\x00\x01\xfe\xff", 4);
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("missing file") << false << QByteArray();
}

void TestFileAccess::readFile()
{
    QFETCH(bool, create);
    QFETCH(QByteArray, content);
    const QString file = path("read.bin");
    if (create)
        QVERIFY(writeFile(file, content));
    LogCapture log;
    QCOMPARE(FileAccess::readFile(file), content);
    // Only a missing file logs a warning; an empty existing file logs none.
    QCOMPARE(log.warnings().size(), create ? 0 : 1);
}

void TestFileAccess::fileMatchesMd5_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<bool>("expected");

    const QString lower = md5Of("firmware");
    QTest::newRow("lower-case digest") << "fw.rfw" << lower << true;
    // The digest comparison is case-sensitive, so the upper-case form of the right digest does not
    // match.
    QTest::newRow("upper-case digest") << "fw.rfw" << lower.toUpper() << false;
    QTest::newRow("other digest") << "fw.rfw" << md5Of("firmwarf") << false;
    QTest::newRow("missing file") << "none.rfw" << lower << false;
    QTest::newRow("missing file, empty digest") << "none.rfw" << QString() << false;
    // A folder cannot be read as a file; even paired with an empty digest the result is false.
    QTest::newRow("unreadable (folder), empty digest") << "folder" << QString() << false;
}

void TestFileAccess::fileMatchesMd5()
{
    QFETCH(QString, target);
    QFETCH(QString, digest);
    QFETCH(bool, expected);
    // Both fw.rfw and the folder are made for every row, so the targets exist exactly as the table
    // expects.
    QVERIFY(writeFile(path("fw.rfw"), "firmware"));
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    QCOMPARE(FileAccess::fileMatchesMd5(path(target), digest), expected);
}

QTEST_GUILESS_MAIN(TestFileAccess)
#include "tst_fileaccess.moc"
