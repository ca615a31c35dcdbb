#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

class QTranslator;

// Process-wide shared services: the settings file, the interface translation, the resource
// fonts, file helpers, the clipboard and a message channel to the main window.
// Settings and file helpers hold no state and may be used from any thread; the translation,
// fonts and clipboard belong to the GUI thread.
class Global : public QObject
{
    Q_OBJECT
public:
    enum ConfigKey {
        SetBootModeAfterUpdate = 0,
        BootMode = 1,
        RebootAfterUpdate = 2,
        CloudDefaultIndex = 3,
    };
    Q_ENUM(ConfigKey)

    // The one instance, created on first use; safe from any thread.
    static Global *instance();

    // The settings key of a ConfigKey: the enumerator's name.
    static QString configKeyName(ConfigKey key);

    QVariant getConfig(ConfigKey key, const QVariant &defaultValue = QVariant()) const;
    void setConfig(ConfigKey key, const QVariant &value);

    QString recentDir() const;
    void setRecentDir(const QString &dir);

    // "Language" from the settings, by default the language of the (default) locale.
    int savedLanguage() const;
    // Loads the translation for a language code and installs it; only then saves the code.
    void setLanguage(int code);
    // Resource path of the translation used for a language code.
    QString translationFile(int code) const;
    // Folder the translation files are taken from (":/languages" unless a test changes it).
    void setTranslationDirectory(const QString &dir);

    // Registers the resource fonts with the application's font database.
    void loadFonts();

    QByteArray readFile(const QString &path) const;
    bool saveFile(const QString &path, const QByteArray &data) const;
    bool fileMatchesMd5(const QString &path, const QString &digest) const;

signals:
    void showMessage(QString msg);

public slots:
    void writeClipBoard(QString text);
    QString readClipBoard();
    // -1 when version1 is older than version2, 1 when newer, 0 when equal; -1 with a warning
    // when either is not three dot-separated numbers.
    int versionCompare(QString version1, QString version2);

private:
    Global();

    QTranslator *m_translator = nullptr;
    QString m_translationDirectory;
};
