#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A child process of a test, driven through its standard input and read line by line from its
// standard output. Waits are bounded only so that a hung child fails the test instead of
// hanging it; no test result depends on how long anything took.
class InstanceProcess
{
public:
    static constexpr int HangLimitMs = 60000;

    InstanceProcess(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        QProcessEnvironment env = environment;
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }

    ~InstanceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(HangLimitMs))
                m_process.kill();
            m_process.waitForFinished(HangLimitMs);
        }
    }

    bool start()
    {
        m_process.start();
        return m_process.waitForStarted(HangLimitMs);
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // The next line that starts with prefix (earlier lines are kept in lines()); empty when the
    // process ended first.
    QByteArray waitForLine(const QByteArray &prefix)
    {
        for (;;) {
            while (m_next < m_lines.size()) {
                const QByteArray line = m_lines.at(m_next++);
                if (line.startsWith(prefix))
                    return line;
            }
            if (!readMore())
                return QByteArray();
        }
    }

    // Sends a command line.
    void tell(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten(HangLimitMs);
    }

    // Sends a command line and returns the answer line starting with answerPrefix.
    QByteArray ask(const QByteArray &command, const QByteArray &answerPrefix)
    {
        tell(command);
        return waitForLine(answerPrefix);
    }

    // Waits for the end; false when it did not end normally.
    bool finish(int *exitCode = nullptr)
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(HangLimitMs);
        while (readMore()) { }
        if (exitCode)
            *exitCode = m_process.exitCode();
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit;
    }

    QList<QByteArray> lines() const { return m_lines; }
    QByteArray errors()
    {
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }

private:
    // Reads what came; false when nothing more will (ended, or silent past the hang limit).
    bool readMore()
    {
        bool waited = true;
        if (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning)
            waited = m_process.waitForReadyRead(HangLimitMs);
        m_errors += m_process.readAllStandardError();
        bool any = false;
        while (m_process.canReadLine()) {
            m_lines << m_process.readLine().trimmed();
            any = true;
        }
        if (any)
            return true;
        if (m_process.state() == QProcess::NotRunning) {
            const QByteArray rest = m_process.readAllStandardOutput().trimmed();
            if (!rest.isEmpty())
                m_lines << rest;
            return !rest.isEmpty();
        }
        return waited;
    }

    QProcess m_process;
    QList<QByteArray> m_lines;
    int m_next = 0;
    QByteArray m_errors;
};
