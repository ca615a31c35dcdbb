#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log lines written while it exists, instead of printing them, so a test can
// check what was reported. One capture at a time.
class LogCapture
{
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        QMutexLocker lock(&mutex());
        lines().clear();
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The texts of the captured lines of one type, in order.
    QStringList messages(QtMsgType type) const
    {
        QMutexLocker lock(&mutex());
        QStringList result;
        for (const Line &line : lines()) {
            if (line.type == type)
                result << line.text;
        }
        return result;
    }

    QStringList warnings() const { return messages(QtWarningMsg); }

    // How many captured lines of the type match the pattern.
    int count(QtMsgType type, const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        int n = 0;
        for (const QString &text : messages(type)) {
            if (re.match(text).hasMatch())
                ++n;
        }
        return n;
    }

private:
    struct Line
    {
        QtMsgType type;
        QString text;
    };

    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<Line> &lines()
    {
        static QList<Line> l;
        return l;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker lock(&mutex());
        lines().append({type, text});
    }

    static inline QtMessageHandler s_previous = nullptr;
};
