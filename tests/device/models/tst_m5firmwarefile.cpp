// The pieces of an M5 update that need no adapter: the test encryptor against the published
// AES vectors, decoding encrypted firmware files, the information block and the erase plan.
#include "AesTestEncryptor.h"
#include "FlashImage.h"
#include "M5FirmwareFile.h"
#include "M5FlashPlan.h"
#include "M5InfoBlock.h"
#include "M5TestFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

namespace {
// Sector numbers as bytes, in the form the erase plan and the flash image return their lists.
QByteArray sectors(std::initializer_list<int> list)
{
    QByteArray bytes;
    for (int s : list)
        bytes.append(char(s));
    return bytes;
}

// A good file's content of whole blocks (29 bytes around 707 make 46 blocks), followed by the
// given 16 bytes of padding.
QByteArray withPadding(const QByteArray &padding)
{
    // On a size that is not a multiple of 16 the result is empty, so the given padding can never
    // end up in the middle of a block.
    const QByteArray plain = M5TestFile::plainText("Quorvex_M5", "1.2.3", M5TestFile::application(707));
    return plain.size() % 16 == 0 ? plain + padding : QByteArray();
}
} // namespace

class TestM5FirmwareFile : public QObject
{
    Q_OBJECT
private slots:
    void encryptorMatchesPublishedVectors();
    void decodesGoodFiles_data();
    void decodesGoodFiles();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void informationBlock_data();
    void informationBlock();
    void planSectors_data();
    void planSectors();
    void planContent();
};

void TestM5FirmwareFile::encryptorMatchesPublishedVectors()
{
    // The vector file is looked up in the test tree first, then in the shared directory; a missing
    // file fails the test instead of skipping it.
    QFile file(QStringLiteral(QUORVEX_SOURCE_DIR "/tests/crypto/data/aes-fips197-appendix-c.json"));
    if (!file.exists())
        file.setFileName(QStringLiteral(QUORVEX_SOURCE_DIR "/../shared/vectors/aes-fips197-appendix-c.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), "the FIPS-197 vector file is missing");
    const QJsonArray vectors = QJsonDocument::fromJson(file.readAll()).object().value("vectors").toArray();
    // Exactly three vectors are expected, each checked through single-block encryption; hex
    // comparison makes a mismatch readable.
    QCOMPARE(vectors.size(), 3);
    for (const QJsonValue &value : vectors) {
        const QJsonObject vector = value.toObject();
        const QByteArray key = QByteArray::fromHex(vector.value("key").toString().toLatin1());
        const QByteArray plain = QByteArray::fromHex(vector.value("plaintext").toString().toLatin1());
        const QByteArray cipher = QByteArray::fromHex(vector.value("ciphertext").toString().toLatin1());
        QCOMPARE(AesTestEncryptor::encryptBlock(plain, key).toHex(), cipher.toHex());
    }
    // ECB encrypts each block on its own.
    const QJsonObject first = vectors.at(0).toObject();
    const QByteArray key = QByteArray::fromHex(first.value("key").toString().toLatin1());
    const QByteArray plain = QByteArray::fromHex(first.value("plaintext").toString().toLatin1());
    const QByteArray cipher = QByteArray::fromHex(first.value("ciphertext").toString().toLatin1());
    // Two identical plaintext blocks must give two identical ciphertext blocks, which holds only
    // without chaining.
    QCOMPARE(AesTestEncryptor::encryptEcb(plain + plain, key), cipher + cipher);
    // PKCS#7: input already a whole block still gains a full block of 0x10, while 13 bytes gain
    // three bytes of 0x03.
    QCOMPARE(AesTestEncryptor::padPkcs7(QByteArray(16, 'a')), QByteArray(16, 'a') + QByteArray(16, '\x10'));
    QCOMPARE(AesTestEncryptor::padPkcs7(QByteArray(13, 'a')), QByteArray(13, 'a') + QByteArray(3, '\x03'));
}

void TestM5FirmwareFile::decodesGoodFiles_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("lineBreaks");

    QTest::newRow("one byte") << "1.0.0" << 1 << false;
    // 128 − 29 = 99 application bytes make the plain text exactly 8 blocks, so padding adds a
    // whole block.
    QTest::newRow("padding of a whole block") << "2.0.15" << 16 * 8 - 29 << false;
    // Version parts above 127 check that the version bytes are read as unsigned.
    QTest::newRow("version bytes above 127") << "200.129.255" << 5000 << false;
    QTest::newRow("Base64 in lines") << "1.4.12" << 3000 << true;
    QTest::newRow("largest application") << "3.1.4" << int(M5FlashPlan::ApplicationCapacity) << false;
}

void TestM5FirmwareFile::decodesGoodFiles()
{
    QFETCH(QString, version);
    QFETCH(int, size);
    QFETCH(bool, lineBreaks);

    const QByteArray app = M5TestFile::application(size);
    QByteArray file = M5TestFile::make(version, app);
    // The Base64 text is wrapped in 76-character lines ending in CRLF; decoding must skip the
    // breaks.
    if (lineBreaks) {
        QByteArray lines;
        for (int i = 0; i < file.size(); i += 76)
            lines += file.mid(i, 76) + "\r\n";
        file = lines;
    }
    // Each decoded version byte must equal the matching numeric part of the version text.
    quint8 bytes[3] = {0, 0, 0};
    QByteArray decoded;
    QCOMPARE(M5FirmwareFile::decode(file, bytes, &decoded), M5FirmwareFile::Ok);
    QCOMPARE(decoded, app);
    const QStringList parts = version.split('.');
    for (int i = 0; i < 3; ++i)
        QCOMPARE(int(bytes[i]), parts.at(i).toInt());
}

void TestM5FirmwareFile::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");

    const QByteArray app = M5TestFile::application(700);
    const QByteArray plain = M5TestFile::plainText("Quorvex_M5", "1.2.3", app);
    QByteArray spoiled = plain;
    // Flipping one bit of byte 20 after the plain text was built makes it disagree with its
    // digest.
    spoiled[20] = char(spoiled.at(20) ^ 0x40);
    const QByteArray good = M5TestFile::make("1.2.3", app);

    QTest::newRow("empty") << QByteArray() << int(M5FirmwareFile::Damaged);
    QTest::newRow("not Base64") << QByteArray("this is not base64 at all!") << int(M5FirmwareFile::Damaged);
    QTest::newRow("plain text, not encrypted") << plain.toBase64() << int(M5FirmwareFile::Damaged);
    // 700 bytes is 43.75 blocks, so the ciphertext is not whole blocks.
    QTest::newRow("cut short, not whole blocks") << QByteArray::fromBase64(good).left(700).toBase64()
                                                << int(M5FirmwareFile::Damaged);
    // Dropping the final 16 bytes removes the padding block, leaving whole blocks whose last byte
    // is not valid padding.
    QTest::newRow("last block missing") << QByteArray::fromBase64(good).chopped(16).toBase64()
                                        << int(M5FirmwareFile::Damaged);
    QTest::newRow("wrong key") << M5TestFile::encrypt(plain, "Tq8#Lm2@Wv9!Rx4*") << int(M5FirmwareFile::Damaged);
    QTest::newRow("digest differs") << M5TestFile::encrypt(spoiled) << int(M5FirmwareFile::Damaged);
    // The last byte asks for 16 bytes of padding but the others are not 16: a lenient strip
    // would leave exactly the good plain text.
    QTest::newRow("pad bytes inconsistent")
        << M5TestFile::encryptUnpadded(withPadding(QByteArray(15, '\0') + '\x10'))
        << int(M5FirmwareFile::Damaged);
    // 0x11 is 17, one more than a block can pad.
    QTest::newRow("pad length above a block")
        << M5TestFile::encryptUnpadded(withPadding(QByteArray(16, '\x11'))) << int(M5FirmwareFile::Damaged);
    QTest::newRow("pad length zero")
        << M5TestFile::encryptUnpadded(withPadding(QByteArray(16, '\0'))) << int(M5FirmwareFile::Damaged);
    QTest::newRow("another model") << M5TestFile::encrypt(M5TestFile::plainText("Quorvex_T8", "1.2.3", app))
                                   << int(M5FirmwareFile::WrongModel);
    // A marker followed only by its own MD5 has a correct digest but no version or application; it
    // is reported as the wrong model, not as empty.
    QTest::newRow("digest of nothing but a marker")
        << M5TestFile::encrypt(QByteArray("Quorvex_M5") + QCryptographicHash::hash("Quorvex_M5", QCryptographicHash::Md5))
        << int(M5FirmwareFile::WrongModel);
    QTest::newRow("no application") << M5TestFile::encrypt(M5TestFile::plainText("Quorvex_M5", "1.2.3", QByteArray()))
                                    << int(M5FirmwareFile::Empty);
    QTest::newRow("application past the end of flash")
        << M5TestFile::make("1.2.3", M5TestFile::application(int(M5FlashPlan::ApplicationCapacity) + 1))
        << int(M5FirmwareFile::TooLarge);
}

void TestM5FirmwareFile::refusesBadFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    // Outputs are pre-filled; every refused file must leave the application buffer exactly as it
    // was.
    quint8 version[3] = {7, 7, 7};
    QByteArray application("untouched");
    QCOMPARE(int(M5FirmwareFile::decode(file, version, &application)), result);
    QCOMPARE(application, QByteArray("untouched"));
}

void TestM5FirmwareFile::informationBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version");

    // A valid block has 0x55 in byte 0, 0xAA in byte 255, and the version in bytes 5 to 7.
    QByteArray block(256, '\0');
    block[0] = char(0x55);
    block[255] = char(0xAA);
    block[5] = 2;
    block[6] = 0;
    block[7] = 15;
    QTest::newRow("2.0.15") << block << true << "2.0.15";
    block[5] = char(1);
    block[6] = char(4);
    block[7] = char(200);
    QTest::newRow("unsigned bytes") << block << true << "1.4.200";
    QByteArray noStart = block;
    noStart[0] = char(0xFF);
    QTest::newRow("start mark missing") << noStart << false << "1.4.200";
    QByteArray noEnd = block;
    noEnd[255] = char(0x55);
    QTest::newRow("end mark missing") << noEnd << false << "1.4.200";
    // The version is read even when the block is invalid; erased flash reads as 255.255.255.
    QTest::newRow("erased") << QByteArray(256, '\xFF') << false << "255.255.255";
}

void TestM5FirmwareFile::informationBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, valid);
    QFETCH(QString, version);
    QCOMPARE(M5InfoBlock::isValid(block), valid);
    QCOMPARE(M5InfoBlock::versionText(block), version);
}

void TestM5FirmwareFile::planSectors_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("expected");

    // The application area starts in sector 4 (64 KiB), followed by sector 5 (128 KiB), so 0x10000
    // + 0x20000 = 0x30000 is the last length that still fits in those two.
    QTest::newRow("100 bytes") << qint64(100) << sectors({4});
    QTest::newRow("sector 4 full") << qint64(0x10000) << sectors({4});
    // Sector 4 holds only 64 KiB: one byte more needs sector 5 as well.
    QTest::newRow("one byte into sector 5") << qint64(0x10001) << sectors({4, 5});
    QTest::newRow("100 KiB") << qint64(100 * 1024) << sectors({4, 5});
    QTest::newRow("128 KiB") << qint64(131072) << sectors({4, 5});
    QTest::newRow("sectors 4 and 5 full") << qint64(0x30000) << sectors({4, 5});
    QTest::newRow("one byte into sector 6") << qint64(0x30001) << sectors({4, 5, 6});
    QTest::newRow("up to the end of flash") << M5FlashPlan::ApplicationCapacity << sectors({4, 5, 6, 7, 8, 9, 10, 11});
    QTest::newRow("1 MiB does not fit") << qint64(1024 * 1024) << QByteArray();
    QTest::newRow("one byte past the end") << M5FlashPlan::ApplicationCapacity + 1 << QByteArray();
    // Zero length plans no sectors, the same as a length that does not fit.
    QTest::newRow("nothing") << qint64(0) << QByteArray();
}

void TestM5FirmwareFile::planSectors()
{
    QFETCH(qint64, length);
    QFETCH(QByteArray, expected);
    QCOMPARE(M5FlashPlan::applicationSectors(length), expected);

    FlashImage image;
    const quint8 version[3] = {1, 2, 3};
    // Building succeeds exactly when the plan names sectors. Sector 1 leads the image's list ahead
    // of the application sectors, so the count is one more.
    const bool built = M5FlashPlan::build(version, QByteArray(int(length), '\x5A'), &image);
    QCOMPARE(built, !expected.isEmpty());
    if (built) {
        QCOMPARE(image.sectorList(), QByteArray(1, '\x01') + expected);
        QCOMPARE(image.sectorCount(), expected.size() + 1);
    }
}

void TestM5FirmwareFile::planContent()
{
    const QByteArray app = M5TestFile::application(70000);
    FlashImage image;
    const quint8 version[3] = {1, 4, 12};
    QVERIFY(M5FlashPlan::build(version, app, &image));
    // One segment holds the 256-byte block at 0x08004000, the other the application at 0x08010000,
    // so the total is 256 + 70000 = 70256.
    QCOMPARE(image.segmentCount(), 2);
    QCOMPARE(image.segment(0).address, 0x08004000u);
    QCOMPARE(image.segment(1).address, 0x08010000u);
    QCOMPARE(image.segmentBytes(1), app);
    QCOMPARE(image.totalLength(), qint64(256 + app.size()));

    // Byte positions of the block, spelled out.
    const QByteArray block = image.segmentBytes(0);
    QCOMPARE(block.size(), 256);
    QCOMPARE(quint8(block.at(0)), quint8(0x55));
    // Address and size are stored little-endian; version 1.4.12 gives bytes 01 04 0C.
    QCOMPARE(qFromLittleEndian<quint32>(block.constData() + 1), 0x08010000u);
    QCOMPARE(block.mid(5, 3), QByteArray("\x01\x04\x0c", 3));
    QCOMPARE(qFromLittleEndian<quint32>(block.constData() + 8), quint32(app.size()));
    QCOMPARE(block.mid(12, 16), QCryptographicHash::hash(app, QCryptographicHash::Md5));
    QCOMPARE(block.mid(28, 227), QByteArray(227, '\0'));
    QCOMPARE(quint8(block.at(255)), quint8(0xAA));
}

QTEST_APPLESS_MAIN(TestM5FirmwareFile)
#include "tst_m5firmwarefile.moc"
