/*
 * Carries out the guard. start() attaches to the shared block under its lock and clears a dead
 * primary's entry. It then records this process as primary and listens, or counts a secondary, or
 * contacts the primary and reports Exit. The primary keeps one record per connection. Each record
 * steps through init length, init body, then alternating message lengths and bodies, and every
 * step is acknowledged.
 */
#include "SingleInstanceAppPrivate.h"

#include "GuardName.h"
#include "GuardPause.h"
#include "GuardPlatform.h"
#include "GuardWireFormat.h"
#include "InstanceBlock.h"
#include "PrimaryClient.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSharedMemory>

namespace {

// How long start() waits for a consistent block before it rebuilds the block.
const qint64 InconsistentBlockLimitMs = 5000;

} // namespace

SingleInstanceAppPrivate::SingleInstanceAppPrivate(SingleInstanceApp *app, SingleInstanceApp::GuardOptions options,
                                                   const QString &userData)
    : m_app(app)
    , m_options(options)
{
    if (!userData.isEmpty())
        m_userData << userData;
}

SingleInstanceAppPrivate::~SingleInstanceAppPrivate()
{
    m_client.reset();
    // The entry is changed only under the lock; if locking fails, the server still closes but the
    // entry stays.
    const bool locked = m_memory && m_memory->isAttached() && m_memory->lock();
    // Disconnecting first keeps the socket lambdas, which capture this object, from running during
    // destruction.
    if (m_server) {
        // Connections still open are dropped without a word: nothing is delivered any more.
        for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it)
            it.key()->disconnect(this);
        m_server->close();
        delete m_server;
        m_server = nullptr;
        if (locked) {
            InstanceBlock block(m_memory->data());
            // Another instance may have taken over from us (we looked gone): leave its entry.
            if (!block.isConsistent() || block.primaryPid() == QCoreApplication::applicationPid())
                block.clearPrimary();
        }
    }
    // Unlocked only after the entry is cleared and the server is gone, so a waiting launch sees
    // both together.
    if (locked)
        m_memory->unlock();
    // Deleting the QSharedMemory detaches this process from the block.
    delete m_memory;
}

// Returns Abort whenever the block cannot be created, attached, locked or brought back to a
// consistent state. Every other path returns with the lock released.
SingleInstanceAppPrivate::Outcome SingleInstanceAppPrivate::start(bool allowSecondary, int timeout)
{
    m_guardName = GuardName::ofApplication(m_userData, !m_options.testFlag(SingleInstanceApp::IgnoreVersion),
                                           !m_options.testFlag(SingleInstanceApp::IgnorePath),
                                           m_options.testFlag(SingleInstanceApp::PerUser))
                      .text();
    GuardPause::randomPause();

    m_memory = new QSharedMemory(m_guardName);
    if (!attachAndLock())
        return abort();
    InstanceBlock block(m_memory->data());
    if (!waitUntilConsistent(block))
        return abort();

    // Resetting a gone primary's block also zeroes its secondary count.
    if (block.primaryRunning() && primaryIsGone(block)) {
        qWarning().noquote() << QStringLiteral("SingleInstanceApp: The primary instance recorded in the shared memory "
                                              "block (process %1) is gone. Taking its place.")
                                    .arg(block.primaryPid());
        block.initialise();
    }

    // Still under the lock, so only one launch can find no primary and take the role.
    if (!block.primaryRunning()) {
        startPrimary(block);
        unlock("SingleInstanceApp: Unable to unlock memory after primary start.");
        return Outcome::Primary;
    }

    m_client = std::make_unique<PrimaryClient>(m_guardName);
    if (allowSecondary) {
        startSecondary(block);
        if (m_options.testFlag(SingleInstanceApp::NotifyOnSecondary))
            m_client->connectToPrimary(timeout, GuardWireFormat::SecondaryLaunch, m_instanceNumber);
        unlock("SingleInstanceApp: Unable to unlock memory after secondary start.");
        return Outcome::Secondary;
    }

    // The lock is released before connecting, so other launches need not wait out this time-out.
    // The outcome is Exit whether or not the primary was reached.
    unlock("SingleInstanceApp: Unable to unlock memory at end of execution.");
    m_client->connectToPrimary(timeout, GuardWireFormat::NewLaunch, m_instanceNumber);
    return Outcome::Exit;
}

// Returns true only with the lock held. Any other create error, a failed attach, a block smaller
// than InstanceBlock::Size, or a failed lock returns false without it.
bool SingleInstanceAppPrivate::attachAndLock()
{
    if (m_memory->create(InstanceBlock::Size, QSharedMemory::ReadWrite)) {
        if (!m_memory->lock()) {
            qCritical("SingleInstanceApp: Unable to lock memory block after create.");
            return false;
        }
        // The new block gets a valid checksum before the lock lets anyone else read it.
        InstanceBlock(m_memory->data()).initialise();
        return true;
    }
    if (m_memory->error() != QSharedMemory::AlreadyExists) {
        qCritical("SingleInstanceApp: Unable to create block.");
        return false;
    }
    if (!m_memory->attach(QSharedMemory::ReadWrite)) {
        qCritical("SingleInstanceApp: Unable to attach to shared memory block.");
        return false;
    }
    // Someone else's segment under our key: reading past its end would crash.
    if (m_memory->size() < InstanceBlock::Size) {
        qCritical().noquote() << QStringLiteral("SingleInstanceApp: The shared memory block has %1 bytes instead of %2.")
                                     .arg(m_memory->size())
                                     .arg(InstanceBlock::Size);
        return false;
    }
    if (!m_memory->lock()) {
        qCritical("SingleInstanceApp: Unable to lock memory block after attach.");
        return false;
    }
    return true;
}

// Releases the lock on every round so that a writer can finish. After 5000 ms it rebuilds the
// block, which then passes the next check. Returns true with the lock held, or false without it
// when relocking fails.
bool SingleInstanceAppPrivate::waitUntilConsistent(InstanceBlock &block)
{
    QElapsedTimer timer;
    timer.start();
    while (!block.isConsistent()) {
        if (timer.elapsed() > InconsistentBlockLimitMs) {
            qWarning("SingleInstanceApp: Shared memory block has been in an inconsistent state from more than 5s. "
                     "Assuming primary instance failure.");
            block.initialise();
        }
        unlock("SingleInstanceApp: Unable to unlock memory for random wait.");
        GuardPause::randomPause();
        if (!m_memory->lock()) {
            qCritical("SingleInstanceApp: Unable to lock memory after random wait.");
            return false;
        }
    }
    return true;
}

// The primary counts as gone in three cases: its id is this process's, no process has that id, or
// a probe finds no server or is refused. A probe that is connected, still connecting or fails
// another way leaves the primary in place.
bool SingleInstanceAppPrivate::primaryIsGone(const InstanceBlock &block) const
{
    // A crashed primary leaves its block behind; its process id may even be ours by now.
    const qint64 pid = block.primaryPid();
    if (pid == QCoreApplication::applicationPid() || !GuardPlatform::processExists(pid))
        return true;
    // The id may have been given to another process since: the primary's server tells.
    QLocalSocket probe;
    probe.connectToServer(m_guardName);
    const bool nobodyListens = probe.state() == QLocalSocket::UnconnectedState
        && (probe.error() == QLocalSocket::ServerNotFoundError
            || probe.error() == QLocalSocket::ConnectionRefusedError);
    probe.abort();
    return nobodyListens;
}

// The primary's instance number is 0; later launches connect to the server opened here.
void SingleInstanceAppPrivate::startPrimary(InstanceBlock &block)
{
    block.setPrimary(QCoreApplication::applicationPid(), GuardPlatform::userName());
    m_instanceNumber = 0;

    // Clears a server left under this name, such as one a crashed primary did not close, so that
    // listen can succeed.
    QLocalServer::removeServer(m_guardName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(m_options.testFlag(SingleInstanceApp::PerUser) ? QLocalServer::UserAccessOption
                                                                              : QLocalServer::WorldAccessOption);
    // A failed listen only warns: the process stays primary, though other launches cannot reach
    // it.
    if (!m_server->listen(m_guardName))
        qWarning().noquote() << "SingleInstanceApp: Unable to listen for other instances:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceAppPrivate::slotConnectionEstablished);
}

void SingleInstanceAppPrivate::startSecondary(InstanceBlock &block)
{
    // Secondaries are numbered 1, 2, 3 in launch order, until the block is reset.
    m_instanceNumber = block.addSecondary();
}

void SingleInstanceAppPrivate::unlock(const char *failure)
{
    // Unlock failures are only logged at debug level; the caller goes on.
    if (!m_memory->unlock()) {
        qDebug("%s", failure);
        qDebug().noquote() << m_memory->errorString();
    }
}

SingleInstanceAppPrivate::Outcome SingleInstanceAppPrivate::abort()
{
    qCritical().noquote() << "SingleInstanceApp:" << int(m_memory->error()) << m_memory->errorString();
    return Outcome::Abort;
}

// The client is made on first use and introduced as MessageOnly. If a connection from start() is
// still open, connectToPrimary returns at once and reuses it.
bool SingleInstanceAppPrivate::sendToPrimary(const QByteArray &message, int timeout, bool waitForExit)
{
    if (m_server)
        return false;
    if (!m_client)
        m_client = std::make_unique<PrimaryClient>(m_guardName);
    if (!m_client->connectToPrimary(timeout, GuardWireFormat::MessageOnly, m_instanceNumber))
        return false;
    return m_client->send(message, timeout, waitForExit);
}

void SingleInstanceAppPrivate::slotConnectionEstablished()
{
    // Takes every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, ConnectionRecord());
        // Runs only while the socket still has a record; a connection that was dropped has none,
        // so nothing more is delivered.
        connect(socket, &QLocalSocket::aboutToClose, this, [this, socket] {
            const auto it = m_connections.constFind(socket);
            if (it != m_connections.constEnd())
                slotClientConnectionClosed(socket, it->instanceId);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { dispatch(socket); });
    }
}

void SingleInstanceAppPrivate::slotDataAvailable(QLocalSocket *socket, uint instanceId)
{
    readMessage(socket, instanceId);
}

void SingleInstanceAppPrivate::slotClientConnectionClosed(QLocalSocket *socket, uint instanceId)
{
    // A whole message that came just before the peer went is still delivered.
    const auto it = m_connections.constFind(socket);
    // Applies only to a connection that is mid-message with data waiting; readMessage still needs
    // the whole announced length.
    if (it != m_connections.constEnd() && it->stage == ConnectionStage::AwaitMessageBody && socket->bytesAvailable() > 0)
        slotDataAvailable(socket, instanceId);
}

// Keeps stepping while each step consumes a frame. It stops when a step lacks bytes, drops the
// connection or the socket is deleted.
void SingleInstanceAppPrivate::dispatch(QLocalSocket *socket)
{
    // Several frames may be waiting: one ready-read can carry them all.
    const QPointer<QLocalSocket> alive(socket);
    for (;;) {
        if (!alive)
            return;
        const auto it = m_connections.constFind(socket);
        if (it == m_connections.constEnd())
            return;
        bool moved = false;
        switch (it->stage) {
        case ConnectionStage::AwaitInitLength:
            moved = readLength(socket, ConnectionStage::AwaitInitBody, GuardWireFormat::MaxInitBodyLength);
            break;
        case ConnectionStage::AwaitInitBody:
            moved = readInitBody(socket);
            break;
        case ConnectionStage::AwaitMessageLength:
            moved = readLength(socket, ConnectionStage::AwaitMessageBody, GuardWireFormat::MaxMessageLength);
            break;
        case ConnectionStage::AwaitMessageBody:
            moved = readMessage(socket, it->instanceId);
            break;
        }
        if (!moved)
            return;
    }
}

// Waits for all 8 length bytes. A negative length fails the limit check, and so does 2048 for an
// init body, which exceeds 1024. Either way the record is erased before the abort, so the
// aboutToClose handler finds no record.
bool SingleInstanceAppPrivate::readLength(QLocalSocket *socket, ConnectionStage next, qint64 limit)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || socket->bytesAvailable() < GuardWireFormat::LengthSize)
        return false;
    const qint64 length = GuardWireFormat::readLength(socket->read(GuardWireFormat::LengthSize));
    if (length < 0 || length > limit) {
        qWarning().noquote() << "SingleInstanceApp: Dropped a connection that announced" << length << "bytes.";
        m_connections.erase(it);
        socket->abort();
        return false;
    }
    it->messageLength = length;
    it->stage = next;
    acknowledge(socket);
    return true;
}

// Accepts the connection only when the whole announced body parses and names this guard.
bool SingleInstanceAppPrivate::readInitBody(QLocalSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || socket->bytesAvailable() < it->messageLength)
        return false;
    GuardWireFormat::InitBody init;
    if (!GuardWireFormat::parseInitBody(socket->read(it->messageLength), &init)
        || !GuardWireFormat::nameMatches(init.name, m_guardName)) {
        m_connections.erase(it);
        socket->abort();
        return false;
    }
    // Every later message on this connection is reported under the sender's number.
    it->instanceId = quint32(init.instanceNumber);
    it->stage = ConnectionStage::AwaitMessageLength;
    // Acknowledged before signalling, so the client is released before any slot runs.
    acknowledge(socket);
    if (init.type == GuardWireFormat::NewLaunch
        || (init.type == GuardWireFormat::SecondaryLaunch && m_options.testFlag(SingleInstanceApp::NotifyOnSecondary)))
        emit m_app->instanceStarted();
    return true;
}

bool SingleInstanceAppPrivate::readMessage(QLocalSocket *socket, uint instanceId)
{
    const auto it = m_connections.find(socket);
    // A zero length passes at once and delivers an empty message.
    if (it == m_connections.end() || socket->bytesAvailable() < it->messageLength)
        return false;
    // Exactly the announced bytes: whatever follows is the next frame.
    const QByteArray message = socket->read(it->messageLength);
    it->stage = ConnectionStage::AwaitMessageLength;
    acknowledge(socket);
    emit m_app->receivedMessage(instanceId, message);
    return true;
}

void SingleInstanceAppPrivate::acknowledge(QLocalSocket *socket)
{
    // One byte for each step; the client's exchange blocks until it arrives.
    socket->write(&GuardWireFormat::Acknowledgement, 1);
    socket->flush();
}
