/*
 * Loads each shipped language catalogue from the resources and checks that every firmware error
 * message the controller raises has a translation in the FirmwareManage context. Five language
 * files times four source texts give twenty rows.
 */
#include <QTest>
#include <QTranslator>

// The controller's own messages (beyond the shared catalogue) are translated in its context
// in every language the tool ships.
class TestControllerTranslations : public QObject
{
    Q_OBJECT
private slots:
    void messagesTranslated_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("english");
        const char *const sources[] = {
            "The firmware entry in the catalog is invalid and was refused!",
            "The firmware download failed!",
            "The downloaded firmware does not match its checksum and was not used!",
            "The firmware could not be saved to the cache!",
        };
        QTest::addColumn<QString>("source");
        for (const char *language : {"en_EN", "zh_CN", "ja_JP", "ru_RU", "fr_FR"}) {
            for (const char *source : sources) {
                // The row name cuts the source to its first 30 characters, which is still enough
                // to tell the four messages apart.
                QTest::addRow("%s: %.30s", language, source)
                    << QStringLiteral(":/languages/client_%1.qm").arg(QLatin1String(language))
                    << (QLatin1String(language) == QLatin1String("en_EN")) << QString::fromLatin1(source);
            }
        }
    }

    void messagesTranslated()
    {
        QFETCH(QString, file);
        QFETCH(bool, english);
        QFETCH(QString, source);
        QTranslator translator;
        QVERIFY2(translator.load(file), qPrintable(file));
        // QTranslator gives back an empty string when the catalogue has no entry for this context
        // and text, and the next check catches that.
        const QString text = translator.translate("FirmwareManage", source.toUtf8().constData());
        QVERIFY(!text.isEmpty());
        // The English catalogue must repeat the source unchanged. Every other language must differ
        // from it, so a string copied through untranslated fails.
        if (english)
            QCOMPARE(text, source);
        else
            QVERIFY(text != source);
    }
};

QTEST_GUILESS_MAIN(TestControllerTranslations)
#include "tst_controllertranslations.moc"
