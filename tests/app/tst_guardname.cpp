#include "GuardName.h"

#include <QTest>

// The name instances meet under, against digests worked out by hand (sha256 and base64 of the
// concatenated fields) for one fixed identity.
class TestGuardName : public QObject
{
    Q_OBJECT

private slots:
    void digestOfFixedIdentity_data();
    void digestOfFixedIdentity();
};

void TestGuardName::digestOfFixedIdentity_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("withVersion");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<QString>("expected");

    // Digests whose Base64 holds "/" show the replacement; "zoë" is UTF-8 on the wire.
    QTest::newRow("per user, non-ASCII name") << "zoë" << true << true << true
                                              << "eAplA0mVhzYLGL5bz78zjCiJU99mI+DeDL_0LKaAc24=";
    QTest::newRow("per user, two slashes") << "judy" << true << true << true
                                           << "AFWJLDz3f9Q_URstPIW+2Tx97qHFFrgcI_iC+UkF+mw=";
    QTest::newRow("version ignored") << "alice" << false << true << true
                                     << "DGRraIfkWb6wxxfPyoVjaAfgRhLU7wnrfbp3NbX7djE=";
    QTest::newRow("path ignored") << "alice" << true << false << true
                                  << "NXQDM0cihj+Y1pGSLbH_NAxr7+_pnW+4MX54ajSiCD4=";
    QTest::newRow("system-wide") << "alice" << true << true << false
                                 << "DqXcVPYYO3doWrbDlIQ0EnFRFohG6UUboOf9Y9h5xLQ=";
}

void TestGuardName::digestOfFixedIdentity()
{
    QFETCH(QString, user);
    QFETCH(bool, withVersion);
    QFETCH(bool, withPath);
    QFETCH(bool, withUser);
    QFETCH(QString, expected);

    GuardName name;
    name.applicationName = "Quorvex Firmware Tool";
    name.organizationName = "Quorvex";
    name.organizationDomain = "quorvex.example";
    name.userData = QStringList{ "scope-a", "b" };
    name.applicationVersion = "3.4.2";
    // Mixed case: the path enters in lower case.
    name.executablePath = "/Opt/Quorvex/Bin/Quorvex-Firmware-Tool";
    name.userName = user;
    name.withVersion = withVersion;
    name.withPath = withPath;
    name.withUser = withUser;

    QCOMPARE(name.text(), expected);
    QCOMPARE(name.text().size(), 44);
}

QTEST_APPLESS_MAIN(TestGuardName)

#include "tst_guardname.moc"
