#pragma once

#include "ConnectionRecord.h"
#include "SingleInstanceApp.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class InstanceBlock;
class PrimaryClient;
class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// The guard behind SingleInstanceApp: the shared memory block, the primary's local server
// and its connections, and this instance's connection to the primary.
class SingleInstanceAppPrivate : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Primary, Secondary, Exit, Abort };

    SingleInstanceAppPrivate(SingleInstanceApp *app, SingleInstanceApp::GuardOptions options, const QString &userData);
    ~SingleInstanceAppPrivate() override;

    // Finds out what this launch is and sets it up as that.
    Outcome start(bool allowSecondary, int timeout);

    bool isPrimary() const { return m_server != nullptr; }
    QString guardName() const { return m_guardName; }
    bool sendToPrimary(const QByteArray &message, int timeout, bool waitForExit);

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket *socket, uint instanceId);
    void slotClientConnectionClosed(QLocalSocket *socket, uint instanceId);

private:
    // Creates or attaches to the block and locks it; false after logging why not.
    bool attachAndLock();
    // Waits, unlocked, until the block is consistent; re-initialises it after 5 s.
    bool waitUntilConsistent(InstanceBlock &block);
    // A block that says a primary runs while no such process or server is there.
    bool primaryIsGone(const InstanceBlock &block) const;
    void startPrimary(InstanceBlock &block);
    void startSecondary(InstanceBlock &block);
    void unlock(const char *failure);
    Outcome abort();

    // Moves a connection through its stages as far as the bytes received allow.
    void dispatch(QLocalSocket *socket);
    bool readLength(QLocalSocket *socket, ConnectionStage next, qint64 limit);
    bool readInitBody(QLocalSocket *socket);
    bool readMessage(QLocalSocket *socket, uint instanceId);
    void acknowledge(QLocalSocket *socket);

    SingleInstanceApp *m_app;
    SingleInstanceApp::GuardOptions m_options;
    QStringList m_userData;
    QString m_guardName;
    QSharedMemory *m_memory = nullptr;
    std::unique_ptr<PrimaryClient> m_client;
    QLocalServer *m_server = nullptr;
    quint32 m_instanceNumber = 0;
    QHash<QLocalSocket *, ConnectionRecord> m_connections;
};
