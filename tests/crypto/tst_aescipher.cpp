/*
 * Tests AesCipher decryption in ECB, CBC, CFB and OFB with 128-, 192- and 256-bit keys. It uses
 * three kinds of reference data: vectors read from a JSON file, fixed cipher texts made elsewhere,
 * and cipher texts built inside the test with AesBlockCipher::encryptBlock over an AesKeySchedule.
 * decrypt() is expected to return exactly as many bytes as it was given, with any padding left in
 * place, or an empty result when the key, IV, mode or data length does not fit. The static
 * stripPadding() is tested on its own for each scheme and for unknown schemes. Random tests use
 * fixed seeds, so every run sees the same inputs.
 */
#include "AesBlockCipher.h"
#include "AesCipher.h"
#include "AesKeySchedule.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Used in the padding column for rows whose plain text fills the whole cipher text; it is also
// passed to the constructor as the scheme, and the decrypted bytes are compared directly without
// stripping.
constexpr int kNoPadding = -1;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QJsonArray fips197Vectors()
{
    // The directory macro must expand to a string literal so that it joins with the relative path
    // at compile time.
    QFile file(QStringLiteral(QUORVEX_SOURCE_DIR "/tests/crypto/data/aes-fips197-appendix-c.json"));
    // A missing file gives an empty array, so the size check in fips197Vectors_data fails loudly
    // instead of producing no rows.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Unparsable JSON yields an empty object, a missing key yields an undefined value, and toArray
    // turns both into an empty array.
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("vectors")).toArray();
}

// Any other name, including a misspelled one, becomes Aes128; the key-length check in
// fips197Vectors then fails for a 24- or 32-byte key.
int levelFromName(const QString &name)
{
    if (name == QLatin1String("Aes192"))
        return AesCipher::Aes192;
    if (name == QLatin1String("Aes256"))
        return AesCipher::Aes256;
    return AesCipher::Aes128;
}

int keyLengthOf(int level)
{
    // Levels other than Aes192 and Aes256 map to 16 bytes, matching how out-of-range levels are
    // expected to behave in levelOutOfRangeActsAsAes128 and in the random-shape test.
    return level == AesCipher::Aes192 ? 24 : level == AesCipher::Aes256 ? 32 : 16;
}

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // bounded(256) yields 0 to 255, so every byte value can occur; the generator is seeded by the
    // caller, so sequences repeat between runs.
    for (char &byte : data)
        byte = char(random.bounded(256));
    return data;
}

// Keys, IV and cipher texts made once with the OpenSSL command line, e.g.
//   openssl enc -aes-128-ecb -K <key> -in plain.txt | xxd -p
//   openssl enc -aes-192-cbc -K <key> -iv <iv> -nopad -in plain-padded-by-hand.bin | xxd -p
// Rows with zero or ISO padding were padded by hand and encrypted with -nopad; PKCS #7 rows use
// the tool's own padding; CFB rows use -aes-*-cfb (128-bit segments).
const QByteArray kKey128 = hex("b6fa663c9ce01e17199a18d3025572b3");
const QByteArray kKey192 = hex("2a81db526f76ffe32157c69bcc7f0cf7fee16e18c0c8a344");
const QByteArray kKey256 = hex("b2438de7e1d105d4058f3d940c144cb977644021efefd8235856ca8394033654");
// One IV serves all CBC, CFB and OFB rows built from these keys; ECB rows pass an empty IV.
const QByteArray kIv = hex("eeb02f895f3fe534404f3dbe6d243dd3");

// The example vectors for AES-128 in the four modes from NIST's recommendation for block cipher
// modes (SP 800-38A, appendix F); the same bytes were checked against the OpenSSL command line.
const QByteArray kNistKey = hex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray kNistIv = hex("000102030405060708090a0b0c0d0e0f");
// 64 bytes, four whole blocks, shared by all four NIST rows; no padding is involved there.
const QByteArray kNistPlain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                  "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

} // namespace

class TestAesCipher : public QObject
{
    Q_OBJECT
private slots:
    void fips197Vectors_data();
    void fips197Vectors();
    void independentCipherTexts_data();
    void independentCipherTexts();
    void streamModesDecryptAnyLength_data();
    void streamModesDecryptAnyLength();
    void inputShapes_data();
    void inputShapes();
    void levelOutOfRangeActsAsAes128_data();
    void levelOutOfRangeActsAsAes128();
    void noKeyKeptBetweenCalls();
    void stripPadding_data();
    void stripPadding();
    void randomRoundTrips_data();
    void randomRoundTrips();
    void randomInputNeverCrashesOrGrows();
};

void TestAesCipher::fips197Vectors_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plainText");
    QTest::addColumn<QByteArray>("cipherText");
    const QJsonArray vectors = ::fips197Vectors();
    // A QVERIFY2 failure in a _data function aborts the test function before any row runs.
    QVERIFY2(vectors.size() == 3, "FIPS-197 vector file missing or incomplete");
    for (const QJsonValue &value : vectors) {
        const QJsonObject vector = value.toObject();
        const QString name = vector.value(QStringLiteral("level")).toString();
        QTest::newRow(qPrintable(name))
            << levelFromName(name) << QByteArray::fromHex(vector.value(QStringLiteral("key")).toString().toLatin1())
            << QByteArray::fromHex(vector.value(QStringLiteral("plaintext")).toString().toLatin1())
            << QByteArray::fromHex(vector.value(QStringLiteral("ciphertext")).toString().toLatin1());
    }
}

// Catches faults in the tables, the key schedule of each key size and the inverse rounds.
void TestAesCipher::fips197Vectors()
{
    QFETCH(int, level);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plainText);
    QFETCH(QByteArray, cipherText);
    // Guards the data file against a key that does not match its named level.
    QCOMPARE(key.size(), keyLengthOf(level));

    // The padding scheme does not change this result, because decrypt leaves padding in place and
    // the vector is a single whole block.
    AesCipher aes(level, AesCipher::ECB, AesCipher::Pkcs7);
    QCOMPARE(aes.decrypt(cipherText, key), plainText);
    // ECB takes no IV; one passed anyway changes nothing.
    QCOMPARE(aes.decrypt(cipherText, key, kIv), plainText);
    // Two blocks: each is decrypted on its own.
    QCOMPARE(aes.decrypt(cipherText + cipherText, key), plainText + plainText);

    // The forward cipher (used by CFB and OFB) must produce the same vector.
    const AesKeySchedule schedule(key, keyLengthOf(level) / 4, 10 + 2 * level);
    QVERIFY(schedule.isValid());
    quint8 block[16];
    // encryptBlock reads 16 bytes and writes 16 bytes; each vector's plain text is exactly one
    // block.
    AesBlockCipher(schedule).encryptBlock(reinterpret_cast<const quint8 *>(plainText.constData()), block);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(block), 16), cipherText);
}

void TestAesCipher::independentCipherTexts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("cipherText");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("plainText");

    using A = AesCipher;
    // The 36-byte text needs 12 bytes of 0x0c to reach three blocks, which is why the cipher text
    // is 48 bytes.
    QTest::newRow("ECB-128 PKCS7 partial block")
        << int(A::Aes128) << int(A::ECB) << kKey128 << QByteArray()
        << hex("563079c626b335445a4711992ed912a530c11950b0e41da6a9f72f0fa47bacf5"
               "fa4eb5b3feaa843e9fcf92dc34aeff5f")
        << int(A::Pkcs7) << QByteArray("Quorvex M5 firmware image, block one");
    // A 32-byte text is already block-aligned, so PKCS #7 appends a whole block of 0x10, giving 48
    // bytes.
    QTest::newRow("ECB-256 PKCS7 whole pad block")
        << int(A::Aes256) << int(A::ECB) << kKey256 << QByteArray()
        << hex("7fd468053f89938eb055bac24b3fa5a13d46e27894ba7eababbc15e2d3c24560"
               "b7ed569e5bc2055e3131db64d282ca6c")
        << int(A::Pkcs7) << QByteArray("Thirty-two bytes of exact text!!");
    // A 16-byte text under ISO padding gains a full block (0x80 followed by 15 zeros), giving 32
    // bytes.
    QTest::newRow("ECB-192 ISO whole pad block")
        << int(A::Aes192) << int(A::ECB) << kKey192 << QByteArray()
        << hex("8c0b42de91761692bdf9f61b8e280eaf6e2e674d61d0c295e83a8ca382f225e9")
        << int(A::Iso) << QByteArray("Sixteen bytes ok");
    // 21 bytes padded with 11 zeros to 32; the text does not end in a zero, so stripping zeros
    // gives it back exactly.
    QTest::newRow("CBC-192 zero")
        << int(A::Aes192) << int(A::CBC) << kKey192 << kIv
        << hex("94440da98689663b204e063446e2f4555483fafb1bd206b60e722b75005fb30b")
        << int(A::Zero) << QByteArray("Zero padded payload..");
    // 25 bytes plus 0x80 and six zeros make 32.
    QTest::newRow("CBC-128 ISO")
        << int(A::Aes128) << int(A::CBC) << kKey128 << kIv
        << hex("89b0f1be68ca18ab8d694acd9fb5e0014d311748e4741156e046190c45380fd5")
        << int(A::Iso) << QByteArray("ISO marker ends this text");
    // 40 bytes plus eight bytes of 0x08 make 48.
    QTest::newRow("CBC-256 PKCS7")
        << int(A::Aes256) << int(A::CBC) << kKey256 << kIv
        << hex("4a49fabc7b0ce285a4c7cffb26db91bcbec6b55a060878c5a25fe729c935bb45"
               "1390ada9dceb1836c044c5ca5522ee6d")
        << int(A::Pkcs7) << QByteArray("Forty bytes of text for the CBC fixture.");
    // 36 bytes leave a 4-byte final block; CFB decrypts it without padding, so the cipher text is
    // also 36 bytes.
    QTest::newRow("CFB-128 short last block")
        << int(A::Aes128) << int(A::CFB) << kKey128 << kIv
        << hex("cc81676a423eab5f8a348a35e0c979b1daa6efc6bed9c420f689757f950d993ac00f2ee0")
        << kNoPadding << QByteArray("Quorvex M5 firmware image, block one");
    QTest::newRow("CFB-192 one block")
        << int(A::Aes192) << int(A::CFB) << kKey192 << kIv
        << hex("53449c2c81343784658f64c4d62f260e")
        << kNoPadding << QByteArray("Sixteen bytes ok");
    // 50 bytes, ending in a 2-byte partial block.
    QTest::newRow("CFB-256 short last block")
        << int(A::Aes256) << int(A::CFB) << kKey256 << kIv
        << hex("2c5d147300c96420cd21a1df3dcdf2d8052e157c217c0d9e3bc9f2c13ecaa835"
               "8807c5fa0dd5665d6024320cb39fed170ef6")
        << kNoPadding << QByteArray("Fifty bytes of stream text for the CFB fixture row");
    QTest::newRow("OFB-128 twenty bytes")
        << int(A::Aes128) << int(A::OFB) << kKey128 << kIv
        << hex("c9836d764022f31dbe75cf20a9de6ca708e72193")
        << kNoPadding << QByteArray("Twenty bytes exactly");
    QTest::newRow("OFB-192 short last block")
        << int(A::Aes192) << int(A::OFB) << kKey192 << kIv
        << hex("51588b2a923421844ac330c7cc7d2412f7c414e21328eda04b6d1bb2bf1257fdd46257f2")
        << kNoPadding << QByteArray("Quorvex M5 firmware image, block one");
    // 47 bytes, one short of three blocks, so the last keystream block is used for only 15 bytes.
    QTest::newRow("OFB-256 short last block")
        << int(A::Aes256) << int(A::OFB) << kKey256 << kIv
        << hex("2c5b007300c4753ccf21bcdf30d2a6cef8e498eacfb0df022d31d6b964116a94"
               "ab4567e5dbfca6337c357d8283a4eb")
        << kNoPadding << QByteArray("Forty-seven bytes of text for the OFB fixture..");

    QTest::newRow("NIST ECB-128")
        << int(A::Aes128) << int(A::ECB) << kNistKey << QByteArray()
        << hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
               "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4")
        << kNoPadding << kNistPlain;
    QTest::newRow("NIST CBC-128")
        << int(A::Aes128) << int(A::CBC) << kNistKey << kNistIv
        << hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
               "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7")
        << kNoPadding << kNistPlain;
    // The first 16 bytes match the OFB row below, because both modes XOR the first block with the
    // encrypted IV; from the second block on they differ, which checks each mode's feedback.
    QTest::newRow("NIST CFB128-128")
        << int(A::Aes128) << int(A::CFB) << kNistKey << kNistIv
        << hex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
               "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6")
        << kNoPadding << kNistPlain;
    QTest::newRow("NIST OFB-128")
        << int(A::Aes128) << int(A::OFB) << kNistKey << kNistIv
        << hex("3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
               "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e")
        << kNoPadding << kNistPlain;
}

// Catches chaining faults (wrong IV or previous block), CFB/OFB using the inverse cipher or the
// wrong feedback, and padding removal cutting too much or too little.
void TestAesCipher::independentCipherTexts()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, cipherText);
    QFETCH(int, padding);
    QFETCH(QByteArray, plainText);

    AesCipher aes(level, mode, padding);
    // With padding, the raw result still holds the pad bytes, so it is longer than plainText.
    const QByteArray raw = aes.decrypt(cipherText, key, iv);
    // decrypt never changes the length, whether the mode is a block mode or a stream mode.
    QCOMPARE(raw.size(), cipherText.size());
    if (padding == kNoPadding) {
        QCOMPARE(raw, plainText);
        return;
    }
    QVERIFY(raw.startsWith(plainText));
    QVERIFY(raw.size() > plainText.size()); // decrypt leaves the padding in place
    QCOMPARE(AesCipher::stripPadding(raw, padding), plainText);
}

void TestAesCipher::streamModesDecryptAnyLength_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("length");
    for (int mode : {int(AesCipher::CFB), int(AesCipher::OFB)}) {
        // Lengths below one block, one short of a block, one past it, inside the second block, one
        // past two blocks and one short of four.
        for (int length : {1, 15, 17, 20, 33, 63}) {
            QTest::addRow("%s %d", mode == AesCipher::CFB ? "CFB" : "OFB", length) << mode << length;
        }
    }
}

// A cut-off cipher text in CFB or OFB decrypts to the same cut of the plain text.
void TestAesCipher::streamModesDecryptAnyLength()
{
    QFETCH(int, mode);
    QFETCH(int, length);
    // The same cipher texts as the NIST CFB and OFB rows.
    const QByteArray cipherText = mode == AesCipher::CFB
        ? hex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
              "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6")
        : hex("3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
              "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e");
    // Pkcs7 has no effect here, since decrypt strips nothing and stream modes accept any length.
    AesCipher aes(AesCipher::Aes128, mode, AesCipher::Pkcs7);
    // In both modes each plain byte depends only on cipher bytes at or before its position, so
    // cutting the cipher text cuts the plain text at the same place.
    QCOMPARE(aes.decrypt(cipherText.left(length), kNistKey, kNistIv), kNistPlain.left(length));
}

void TestAesCipher::inputShapes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("ivLength");
    QTest::addColumn<int>("dataLength");
    QTest::addColumn<int>("expectedLength");

    using A = AesCipher;
    // Accepted shapes next to the refused ones, so a decrypt that refuses everything fails too.
    QTest::newRow("ECB accepted, no IV") << int(A::Aes128) << int(A::ECB) << 16 << 0 << 32 << 32;
    QTest::newRow("ECB ignores a short IV") << int(A::Aes128) << int(A::ECB) << 16 << 15 << 32 << 32;
    QTest::newRow("CBC accepted") << int(A::Aes192) << int(A::CBC) << 24 << 16 << 48 << 48;
    QTest::newRow("CFB accepted") << int(A::Aes256) << int(A::CFB) << 32 << 16 << 20 << 20;
    QTest::newRow("OFB accepted") << int(A::Aes128) << int(A::OFB) << 16 << 16 << 20 << 20;

    // The key must match the level exactly; the 32-byte key for Aes128 shows that a longer key is
    // not cut down.
    QTest::newRow("key empty") << int(A::Aes128) << int(A::ECB) << 0 << 0 << 32 << 0;
    QTest::newRow("key 15 for 128") << int(A::Aes128) << int(A::ECB) << 15 << 0 << 32 << 0;
    QTest::newRow("key 17 for 128") << int(A::Aes128) << int(A::ECB) << 17 << 0 << 32 << 0;
    QTest::newRow("key 32 for 128") << int(A::Aes128) << int(A::CBC) << 32 << 16 << 32 << 0;
    QTest::newRow("key 16 for 192") << int(A::Aes192) << int(A::ECB) << 16 << 0 << 32 << 0;
    QTest::newRow("key 16 for 256") << int(A::Aes256) << int(A::OFB) << 16 << 16 << 32 << 0;
    QTest::newRow("key 24 for 256") << int(A::Aes256) << int(A::CFB) << 24 << 16 << 32 << 0;

    // Outside ECB the IV must be exactly 16 bytes; the mode appears as its number in the row name.
    for (int mode : {int(A::CBC), int(A::CFB), int(A::OFB)}) {
        for (int ivLength : {0, 15, 17}) {
            QTest::addRow("mode %d IV %d", mode, ivLength)
                << int(A::Aes128) << mode << 16 << ivLength << 32 << 0;
        }
    }

    // ECB and CBC need whole blocks, whereas CFB and OFB above accept 20 bytes.
    QTest::newRow("ECB 20 bytes") << int(A::Aes128) << int(A::ECB) << 16 << 0 << 20 << 0;
    QTest::newRow("ECB 1 byte") << int(A::Aes256) << int(A::ECB) << 32 << 0 << 1 << 0;
    QTest::newRow("CBC 31 bytes") << int(A::Aes128) << int(A::CBC) << 16 << 16 << 31 << 0;
    QTest::newRow("CBC 15 bytes") << int(A::Aes192) << int(A::CBC) << 24 << 16 << 15 << 0;

    // Empty data gives an empty result in every mode, even with an otherwise valid key and IV.
    for (int mode : {int(A::ECB), int(A::CBC), int(A::CFB), int(A::OFB)})
        QTest::addRow("mode %d empty data", mode) << int(A::Aes128) << mode << 16 << 16 << 0 << 0;

    // These values lie just outside the known modes, the same range the random-shape test draws
    // from.
    QTest::newRow("unknown mode 4") << int(A::Aes128) << 4 << 16 << 16 << 32 << 0;
    QTest::newRow("unknown mode -1") << int(A::Aes128) << -1 << 16 << 16 << 32 << 0;
}

// Malformed keys, IVs and cipher-text lengths give an empty result instead of reading past the
// end of the key or of the last block (the ASan build reports any such read).
void TestAesCipher::inputShapes()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(int, keyLength);
    QFETCH(int, ivLength);
    QFETCH(int, dataLength);
    QFETCH(int, expectedLength);

    QRandomGenerator random(7);
    AesCipher aes(level, mode, AesCipher::Zero);
    // C++ leaves the evaluation order of these arguments unspecified, so which random bytes go to
    // data, key and IV may differ between compilers; only the sizes are checked.
    const QByteArray result =
        aes.decrypt(randomBytes(random, dataLength), randomBytes(random, keyLength), randomBytes(random, ivLength));
    QCOMPARE(result.size(), expectedLength);
}

void TestAesCipher::levelOutOfRangeActsAsAes128_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
    QTest::newRow("100") << 100;
}

void TestAesCipher::levelOutOfRangeActsAsAes128()
{
    QFETCH(int, level);
    AesCipher aes(level, AesCipher::ECB, AesCipher::Pkcs7);
    // The level is reported as given, while the key length and round count fall back to those of
    // Aes128.
    QCOMPARE(aes.level(), level);
    QCOMPARE(aes.keyLength(), 16);
    QCOMPARE(aes.rounds(), 10);
    // A 16-byte key decrypts normally at this level, while the 32-byte key below is refused with
    // an empty result.
    QCOMPARE(aes.decrypt(hex("69c4e0d86a7b0430d8cdb78070b4c55a"), hex("000102030405060708090a0b0c0d0e0f")),
             hex("00112233445566778899aabbccddeeff"));
    QVERIFY(aes.decrypt(hex("8ea2b7ca516745bfeafc49904b496089"),
                        hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"))
                .isEmpty());
}

// One object, two keys in turn: the second call must not reuse anything of the first.
void TestAesCipher::noKeyKeptBetweenCalls()
{
    AesCipher aes(AesCipher::Aes128, AesCipher::CBC, AesCipher::Pkcs7);
    // The first block of the NIST CBC row, and the cipher text of the CBC-128 ISO row.
    const QByteArray nist = hex("7649abac8119b246cee98e9b12e9197d");
    const QByteArray ours = hex("89b0f1be68ca18ab8d694acd9fb5e0014d311748e4741156e046190c45380fd5");
    QCOMPARE(aes.decrypt(nist, kNistKey, kNistIv), kNistPlain.left(16));
    QCOMPARE(AesCipher::stripPadding(aes.decrypt(ours, kKey128, kIv), AesCipher::Iso),
             QByteArray("ISO marker ends this text"));
    // Repeating the first call after a different key and IV shows that nothing from the second
    // call was kept.
    QCOMPARE(aes.decrypt(nist, kNistKey, kNistIv), kNistPlain.left(16));
}

void TestAesCipher::stripPadding_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    using A = AesCipher;
    const QByteArray ab("AB");
    // 3 and -1 are unknown schemes; empty input stays empty under every scheme.
    for (int scheme : {int(A::Zero), int(A::Pkcs7), int(A::Iso), 3, -1})
        QTest::addRow("scheme %d empty", scheme) << scheme << QByteArray() << QByteArray();

    QTest::newRow("PKCS7 four 0x04") << int(A::Pkcs7) << hex("4142434404040404") << QByteArray("ABCD");
    // PKCS #7 reads the last byte as a count n and removes the last n bytes: 0x01 removes one byte
    // and 0x04 removes four.
    QTest::newRow("PKCS7 one 0x01") << int(A::Pkcs7) << hex("41424301") << QByteArray("ABC");
    QTest::newRow("PKCS7 whole block of 0x10") << int(A::Pkcs7) << QByteArray("ABCD") + QByteArray(16, '\x10')
                                               << QByteArray("ABCD");
    QTest::newRow("PKCS7 count equals length") << int(A::Pkcs7) << hex("030303") << QByteArray();
    // A count equal to the length removes everything, and 127 bytes of 0x7f become empty.
    QTest::newRow("PKCS7 0x7f over 127 bytes") << int(A::Pkcs7) << QByteArray(127, '\x7f') << QByteArray();
    // A count of 0, a count greater than the length (0x05 over 3 bytes, 0x7f over 126), and counts
    // of 0x90 or more are refused and leave the data unchanged, even though 200 bytes would hold
    // 0x90.
    QTest::newRow("PKCS7 last byte 0x00") << int(A::Pkcs7) << hex("41420000") << hex("41420000");
    QTest::newRow("PKCS7 last byte 0x90") << int(A::Pkcs7) << QByteArray(200, '\x90') << QByteArray(200, '\x90');
    QTest::newRow("PKCS7 last byte 0xff") << int(A::Pkcs7) << hex("4142ff") << hex("4142ff");
    QTest::newRow("PKCS7 count beyond length") << int(A::Pkcs7) << hex("410505") << hex("410505");
    QTest::newRow("PKCS7 0x7f over 126 bytes") << int(A::Pkcs7) << QByteArray(126, '\x7f')
                                               << QByteArray(126, '\x7f');
    // Only the count byte is read: 0x02 removes the last two bytes although the byte before it is
    // 0x09.
    QTest::newRow("PKCS7 other pad bytes unchecked") << int(A::Pkcs7) << hex("41420902") << ab;

    // ISO skips trailing zeros and removes them together with the 0x80 before them; only that
    // final marker goes, so an earlier 0x80 stays.
    QTest::newRow("ISO marker then zeros") << int(A::Iso) << hex("4142800000") << ab;
    QTest::newRow("ISO marker last") << int(A::Iso) << hex("414280") << ab;
    QTest::newRow("ISO marker only") << int(A::Iso) << hex("80") << QByteArray();
    QTest::newRow("ISO last marker of two") << int(A::Iso) << hex("4142808000") << hex("414280");
    // Without a 0x80 as the last non-zero byte, including all-zero data, ISO returns the input
    // unchanged.
    QTest::newRow("ISO zeros without marker") << int(A::Iso) << hex("414200") << hex("414200");
    QTest::newRow("ISO all zero") << int(A::Iso) << QByteArray(5, '\0') << QByteArray(5, '\0');
    QTest::newRow("ISO marker not last non-zero") << int(A::Iso) << hex("41804200") << hex("41804200");

    // Zero removes only trailing zeros, so an inner zero survives and all-zero data becomes empty.
    QTest::newRow("zero two zeros") << int(A::Zero) << hex("41420000") << ab;
    QTest::newRow("zero all zero") << int(A::Zero) << QByteArray(17, '\0') << QByteArray();
    QTest::newRow("zero inner zero kept") << int(A::Zero) << hex("41004200") << hex("410042");
    QTest::newRow("zero nothing to strip") << int(A::Zero) << ab << ab;

    QTest::newRow("unknown scheme 3") << 3 << hex("41420404040404") << hex("41420404040404");
    QTest::newRow("unknown scheme -1") << -1 << hex("41420000") << hex("41420000");
}

void TestAesCipher::stripPadding()
{
    QFETCH(int, padding);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    const QByteArray before = data;
    QCOMPARE(AesCipher::stripPadding(data, padding), expected);
    // data and before share storage until one of them is written, so this confirms stripPadding
    // wrote nothing through its argument.
    QCOMPARE(data, before); // the input is not touched
}

void TestAesCipher::randomRoundTrips_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("128") << int(AesCipher::Aes128);
    QTest::newRow("192") << int(AesCipher::Aes192);
    QTest::newRow("256") << int(AesCipher::Aes256);
}

// Random keys and messages: text encrypted here with the forward block cipher in ECB, CBC, CFB
// and OFB decrypts back to itself. Catches key-schedule faults that only some keys reveal.
void TestAesCipher::randomRoundTrips()
{
    QFETCH(int, level);
    // Each level gets its own seed, and so its own keys and messages.
    QRandomGenerator random(20261213u + quint32(level));
    const int keyLength = keyLengthOf(level);
    for (int round = 0; round < 60; ++round) {
        const QByteArray key = randomBytes(random, keyLength);
        const QByteArray iv = randomBytes(random, 16);
        // One to six whole blocks, so ECB and CBC accept the result.
        const QByteArray plain = randomBytes(random, 16 * (1 + random.bounded(6)));
        const AesKeySchedule schedule(key, keyLength / 4, 10 + 2 * level);
        QVERIFY(schedule.isValid());
        const AesBlockCipher block(schedule);
        auto encrypt = [&](const QByteArray &in) {
            QByteArray out(16, Qt::Uninitialized);
            block.encryptBlock(reinterpret_cast<const quint8 *>(in.constData()), reinterpret_cast<quint8 *>(out.data()));
            return out;
        };
        auto xored = [](const QByteArray &a, const QByteArray &b) {
            // Truncates to the shorter operand; every call here passes two 16-byte blocks.
            QByteArray out(qMin(a.size(), b.size()), Qt::Uninitialized);
            for (int i = 0; i < out.size(); ++i)
                out[i] = char(a[i] ^ b[i]);
            return out;
        };

        QByteArray ecb, cbc, cfb, ofb;
        QByteArray cbcChain = iv, cfbChain = iv, ofbStream = iv;
        for (int offset = 0; offset < plain.size(); offset += 16) {
            const QByteArray p = plain.mid(offset, 16);
            ecb += encrypt(p);
            // CBC: each cipher block is E(P xor previous cipher block), starting from the IV.
            cbcChain = encrypt(xored(p, cbcChain));
            cbc += cbcChain;
            // CFB: each cipher block is P xor E(previous cipher block), starting from the IV.
            cfbChain = xored(p, encrypt(cfbChain));
            cfb += cfbChain;
            // OFB: the keystream is the IV encrypted again and again, independent of the data.
            ofbStream = encrypt(ofbStream);
            ofb += xored(p, ofbStream);
        }
        // Zero padding is passed, but decrypt strips nothing, so random plain texts ending in zero
        // bytes still compare equal.
        QCOMPARE(AesCipher(level, AesCipher::ECB, AesCipher::Zero).decrypt(ecb, key), plain);
        QCOMPARE(AesCipher(level, AesCipher::CBC, AesCipher::Zero).decrypt(cbc, key, iv), plain);
        QCOMPARE(AesCipher(level, AesCipher::CFB, AesCipher::Zero).decrypt(cfb, key, iv), plain);
        QCOMPARE(AesCipher(level, AesCipher::OFB, AesCipher::Zero).decrypt(ofb, key, iv), plain);
    }
}

// Random shapes of every input with a fixed seed: decrypt returns either nothing or exactly as
// many bytes as it was given, and padding removal only ever returns a prefix of its input.
void TestAesCipher::randomInputNeverCrashesOrGrows()
{
    QRandomGenerator random(0xae5u);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Levels -1 to 3 and modes -1 to 4 include values just outside the known ranges.
        const int level = random.bounded(-1, 4);
        const int mode = random.bounded(-1, 5);
        const int effectiveKeyLength = keyLengthOf(level);
        // In one round out of four the key length is random from 0 to 39; it can still hit the
        // right length by chance, which valid accounts for because it checks the actual length.
        const int keyLength = random.bounded(4) == 0 ? random.bounded(40) : effectiveKeyLength;
        const int ivLength = random.bounded(4) == 0 ? random.bounded(24) : 16;
        // Otherwise the data is 0 to 6 whole blocks.
        const int dataLength = random.bounded(4) == 0 ? random.bounded(100) : 16 * random.bounded(7);
        const QByteArray data = randomBytes(random, dataLength);

        // The padding scheme, -1 to 3, has no effect on decrypt's output length.
        AesCipher aes(level, mode, random.bounded(-1, 4));
        const QByteArray plain = aes.decrypt(data, randomBytes(random, keyLength), randomBytes(random, ivLength));
        const bool knownMode = mode >= AesCipher::ECB && mode <= AesCipher::OFB;
        const bool streamMode = mode == AesCipher::CFB || mode == AesCipher::OFB;
        // Mirrors the acceptance rules exercised in inputShapes: a known mode, an exact key
        // length, a 16-byte IV outside ECB, and whole blocks outside the stream modes.
        const bool valid = knownMode && keyLength == effectiveKeyLength
            && (mode == AesCipher::ECB || ivLength == 16) && (streamMode || dataLength % 16 == 0);
        QCOMPARE(plain.size(), valid ? dataLength : 0);
        // Counts only rounds that actually decrypted data; valid rounds with empty data prove
        // nothing about decryption.
        accepted += valid && dataLength > 0;

        // Padding removal on decrypted output and on data with a hostile last byte.
        QByteArray hostile = data;
        if (!hostile.isEmpty())
            hostile[hostile.size() - 1] = char(random.bounded(256));
        for (const QByteArray &input : {plain, hostile}) {
            for (int scheme = -1; scheme <= 3; ++scheme) {
                const QByteArray stripped = AesCipher::stripPadding(input, scheme);
                QVERIFY(stripped.size() <= input.size());
                QVERIFY(input.startsWith(stripped));
            }
        }
    }
    // Requiring more than 500 of the 3000 rounds shows that the random shapes exercise real
    // decryption, not only refusals.
    QVERIFY2(accepted > 500, "the random shapes hardly ever reached real decryption");
}

QTEST_GUILESS_MAIN(TestAesCipher)
#include "tst_aescipher.moc"
