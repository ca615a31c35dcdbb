/*
 * Turns standard input into lineRead signals from the event loop: a notifier reports readable
 * input, each read appends to a buffer, and every complete line is emitted trimmed, with blank
 * lines dropped. End of input or a read error flushes any unterminated last line and emits
 * finished.
 */
#include "StdinCommandReader.h"

#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

StdinCommandReader::StdinCommandReader(QObject *parent)
    : QObject(parent), m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinCommandReader::onReadable);
}

void StdinCommandReader::onReadable()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
    // An interrupted read is tried again on the next activation.
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        // Disabled so the notifier does not keep firing on input that has ended.
        m_notifier->setEnabled(false);
        if (!m_buffer.trimmed().isEmpty())
            emit lineRead(QString::fromUtf8(m_buffer).trimmed());
        m_buffer.clear();
        emit finished();
        return;
    }
    m_buffer.append(chunk, int(n));
    int end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        // Trimming also strips a carriage return, so "help\r\n" emits "help".
        const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            emit lineRead(line);
    }
}
