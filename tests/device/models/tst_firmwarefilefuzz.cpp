// Damaged M5 and T8 firmware files: seeded mutations of the Base64 text, of the plain text under
// good encryption, and of the plain text under a matching digest. Only an intact file of the
// right model that fits gives an application, and nothing else is written.
#include "ByteMutator.h"
#include "FlashImage.h"
#include "M5InfoBlock.h"
#include "M5FirmwareFile.h"
#include "M5FlashPlan.h"
#include "M5TestFile.h"
#include "T8FlashPlan.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {
// FileText mutates the encrypted file text itself. PlainText mutates the plain text and then
// encrypts it. PlainWithDigest mutates the plain text without its digest, then appends a fresh
// MD5, so the digest always matches the mutated bytes.
enum Layer { FileText, PlainText, PlainWithDigest };
// NoPlan rows use a capacity of 180 bytes, the size of the test application, so only files whose
// application did not grow can pass them.
enum Plan { NoPlan, M5Plan, T8Plan };

// Appends the 16-byte MD5 of body, the digest the checks in decode expect in the last 16 bytes.
QByteArray withDigest(const QByteArray &body)
{
    return body + QCryptographicHash::hash(body, QCryptographicHash::Md5);
}
} // namespace

class TestFirmwareFileFuzz : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
};

// Nine rows: each of the three layers crossed with M5, T8 and an M5 file held to a 180-byte
// capacity.
void TestFirmwareFileFuzz::decode_data()
{
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("plan");
    const QByteArray m5("Quorvex_M5");
    const QByteArray t8("Quorvex_T8");
    const struct { const char *name; Layer layer; } layers[] = {
        {"file text", FileText}, {"plain text", PlainText}, {"plain text, digest kept right", PlainWithDigest}};
    for (const auto &l : layers) {
        QTest::newRow((QByteArray("M5, ") + l.name).constData()) << m5 << M5FlashPlan::ApplicationCapacity << int(l.layer) << int(M5Plan);
        QTest::newRow((QByteArray("T8, ") + l.name).constData()) << t8 << T8FlashPlan::ApplicationCapacity << int(l.layer) << int(T8Plan);
        QTest::newRow((QByteArray("small flash, ") + l.name).constData()) << m5 << qint64(180) << int(l.layer) << int(NoPlan);
    }
}

void TestFirmwareFileFuzz::decode()
{
    QFETCH(QByteArray, marker);
    QFETCH(qint64, capacity);
    QFETCH(int, layer);
    QFETCH(int, plan);
    const QByteArray plain = M5TestFile::plainText(marker, QStringLiteral("2.7.1"), M5TestFile::application(180));
    // The digest is cut off here so the PlainWithDigest layer can recompute it after each
    // mutation.
    const QByteArray body = plain.left(plain.size() - M5FirmwareFile::DigestSize);
    const QByteArray valid = layer == FileText ? M5TestFile::encrypt(plain) : layer == PlainText ? plain : body;
    // The marker's end, the version bytes and the first bytes of the application are where a
    // length would sit if the format had one.
    const QVector<ByteMutator::Field> fields{{M5FirmwareFile::MarkerSize, 1, false},
                                             {M5FirmwareFile::MarkerSize, 2, false},
                                             {M5FirmwareFile::MarkerSize + 3, 4, false},
                                             {M5FirmwareFile::MarkerSize + 3, 4, true}};
    // The seed depends only on the layer, so the three rows of a layer get the same reproducible
    // mutations.
    ByteMutator mutator(0xF1 + quint32(layer));
    // The fields are offsets in the plain text, so they are passed only for the two plain layers.
    const QVector<ByteMutator::Case> cases = mutator.all(valid, 2500, layer == FileText ? QVector<ByteMutator::Field>() : fields);
    int ok = 0;
    for (const ByteMutator::Case &c : cases) {
        const QByteArray file = layer == FileText ? c.bytes
            : layer == PlainText                  ? M5TestFile::encrypt(c.bytes)
                                                  : M5TestFile::encrypt(withDigest(c.bytes));
        // The sentinels 0xEE and "untouched" show whether decode wrote its outputs. A failed
        // decode must leave both as they were.
        quint8 version[3] = {0xEE, 0xEE, 0xEE};
        QByteArray application("untouched");
        const M5FirmwareFile::Result result = M5FirmwareFile::decode(file, marker, capacity, version, &application);
        // Decrypting separately gives the plain text to check the accepted outputs against. It
        // must never be longer than the Base64-decoded file.
        const QByteArray opened = M5FirmwareFile::decrypt(file);
        QVERIFY2(opened.size() <= QByteArray::fromBase64(file).size(), qPrintable(c.what));
        if (result != M5FirmwareFile::Ok) {
            QVERIFY2(application == "untouched", qPrintable(c.what));
            QVERIFY2(version[0] == 0xEE && version[1] == 0xEE && version[2] == 0xEE, qPrintable(c.what));
            // The digest was recomputed after mutation, so a digest mismatch cannot be why this
            // case was refused.
            if (layer == PlainWithDigest)
                QVERIFY2(result != M5FirmwareFile::Damaged, qPrintable(c.what));
            continue;
        }
        // Counts the accepted cases for the check at the end.
        ++ok;
        QVERIFY2(opened.startsWith(marker), qPrintable(c.what));
        QVERIFY2(!application.isEmpty() && application.size() <= capacity, qPrintable(c.what));
        // The application fills the opened text from MarkerSize + 3 on, and its size is the opened
        // size less Overhead.
        QVERIFY2(application.size() == opened.size() - M5FirmwareFile::Overhead, qPrintable(c.what));
        QVERIFY2(opened.mid(M5FirmwareFile::MarkerSize + 3, application.size()) == application, qPrintable(c.what));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(version[i] == quint8(opened.at(M5FirmwareFile::MarkerSize + i)), qPrintable(c.what));
        const QByteArray rest = opened.left(opened.size() - M5FirmwareFile::DigestSize);
        // The last 16 bytes must be the MD5 of everything before them, so any accepted file had a
        // matching digest.
        QVERIFY2(QCryptographicHash::hash(rest, QCryptographicHash::Md5) == opened.right(16), qPrintable(c.what));
        // The small-flash rows end here, since no flash plan is tied to their capacity.
        if (plan == NoPlan)
            continue;
        // What the file gives always makes a flash plan that writes exactly that application.
        FlashImage image;
        const bool built = plan == M5Plan ? M5FlashPlan::build(version, application, &image)
                                          : T8FlashPlan::build(version, application, &image);
        const int applicationPiece = plan == M5Plan ? M5FlashPlan::ApplicationPiece : T8FlashPlan::ApplicationPiece;
        const int informationPiece = plan == M5Plan ? M5FlashPlan::InformationPiece : T8FlashPlan::InformationPiece;
        // For either model, the application segment must hold the decoded application unchanged,
        // and the information segment must pass M5InfoBlock::isValid.
        QVERIFY2(built && image.segmentBytes(applicationPiece) == application, qPrintable(c.what));
        QVERIFY2(M5InfoBlock::isValid(image.segmentBytes(informationPiece)), qPrintable(c.what));
    }
    // Under a matching digest, changes past the marker still give a firmware.
    if (layer == PlainWithDigest)
        QVERIFY(ok > 0);
}

QTEST_MAIN(TestFirmwareFileFuzz)
#include "tst_firmwarefilefuzz.moc"
