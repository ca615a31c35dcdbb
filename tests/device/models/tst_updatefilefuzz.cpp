// Mutated firmware files through a real M5 and T8 update against the simulated bootloader:
// whatever is refused leaves the adapter's flash as it was and sends nothing that changes it.
#include "ByteMutator.h"
#include "M5TestFile.h"
#include "M5TestRig.h"
#include "T8TestRig.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {
// A batch of bad files: damaged Base64 text and damaged plain text under good encryption.
QVector<ByteMutator::Case> badFiles(const QByteArray &marker)
{
    const QByteArray plain = M5TestFile::plainText(marker, QStringLiteral("3.0.1"), M5TestFile::application(2000));
    ByteMutator mutator(0xBAD);
    QVector<ByteMutator::Case> cases;
    const QByteArray file = M5TestFile::encrypt(plain);
    for (int i = 0; i < 10; ++i)
        cases.append(mutator.next(file));
    for (int i = 0; i < 10; ++i) {
        const ByteMutator::Case c = mutator.next(plain);
        cases.append({QStringLiteral("plain text: ") + c.what, M5TestFile::encrypt(c.bytes)});
    }
    // A file of another model, intact.
    const QByteArray other = marker == "Quorvex_M5" ? QByteArray("Quorvex_T8") : QByteArray("Quorvex_M5");
    cases.append({QStringLiteral("other model"), M5TestFile::encrypt(M5TestFile::plainText(other, "3.0.1", M5TestFile::application(2000)))});
    return cases;
}

template <class Rig>
void refusedFilesLeaveFlash(Rig &rig, const QByteArray &marker)
{
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    const QVector<ByteMutator::Case> cases = badFiles(marker);
    for (const ByteMutator::Case &c : cases) {
        rig.adapter->clearHistory();
        rig.clearSpies();
        rig.device->updateFirmwareFile(rig.writeFile("bad.bin", c.bytes), "3.0.1");
        QVERIFY2(!rig.errorTexts().isEmpty(), qPrintable(c.what));
        QVERIFY2(rig.messageTexts().isEmpty(), qPrintable(c.what));
        QVERIFY2(rig.adapter->eraseHistory().isEmpty(), qPrintable(c.what));
        QVERIFY2(rig.adapter->dump() == before, qPrintable(c.what));
        QVERIFY2(rig.device->version() == rig.profile.version, qPrintable(c.what));
    }
}
} // namespace

class TestUpdateFileFuzz : public QObject
{
    Q_OBJECT
private slots:
    void m5();
    void t8();
};

void TestUpdateFileFuzz::m5()
{
    M5TestRig rig;
    refusedFilesLeaveFlash(rig, "Quorvex_M5");
}

void TestUpdateFileFuzz::t8()
{
    T8TestRig rig;
    refusedFilesLeaveFlash(rig, "Quorvex_T8");
}

QTEST_MAIN(TestUpdateFileFuzz)
#include "tst_updatefilefuzz.moc"
