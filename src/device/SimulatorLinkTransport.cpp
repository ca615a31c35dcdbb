/*
 * Implements the HID transport against the simulator over a blocking Unix-domain stream socket,
 * with one mutex around every public call. Each call connects lazily, sends one request frame and
 * waits in awaitLocked. awaitLocked pumps the socket and files each complete frame: Input payloads
 * go to the input queue, Gone sets a flag, Plug frames are dropped and the rest go to the answer
 * queue. read drains the input queue first and pumps only when it is empty. A socket error or
 * malformed frame drops the link through disconnectLocked, so the next call reconnects.
 */
#include "SimulatorLinkTransport.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Protocol = SimulatorLinkProtocol;

SimulatorLinkTransport::SimulatorLinkTransport(const QString &simulatorName)
    : m_path(Protocol::socketPath(simulatorName))
{
}

SimulatorLinkTransport::~SimulatorLinkTransport()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    disconnectLocked();
}

bool SimulatorLinkTransport::connectLocked()
{
    // An existing link is reused, so a new connection is made only after an error has dropped the
    // previous one.
    if (m_fd >= 0)
        return true;
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address{};
    // sun_path must keep a terminating zero byte (the address is zero-initialised), hence the >=
    // test.
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        qWarning() << "SimulatorLinkTransport: socket path too long" << m_path;
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // SOCK_CLOEXEC keeps the descriptor out of child processes started with exec.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        qWarning() << "SimulatorLinkTransport: no simulator at" << m_path << std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Bytes left over from an earlier link would misalign the framing.
    m_buffer.clear();
    return true;
}

// Clears the buffer, both queues and the open flag but leaves m_gone as it was; open resets that
// flag itself.
void SimulatorLinkTransport::disconnectLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_inputs.clear();
    m_answers.clear();
    m_open = false;
}

bool SimulatorLinkTransport::sendLocked(char type, const QByteArray &payload)
{
    const QByteArray frame = Protocol::encode(type, payload);
    qint64 sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. Partial
        // sends loop until the whole frame is out.
        const ssize_t n = ::send(m_fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            disconnectLocked();
            return false;
        }
        sent += n;
    }
    return true;
}

void SimulatorLinkTransport::fileFrame(const Protocol::Frame &frame)
{
    // Routes unasked frames away from the answer queue so awaitLocked sees only replies.
    if (frame.type == Protocol::Input)
        m_inputs.enqueue(frame.payload);
    else if (frame.type == Protocol::Gone)
        m_gone = true;
    else if (frame.type != Protocol::Plug)
        m_answers.enqueue(frame);
}

bool SimulatorLinkTransport::pumpLocked(int timeoutMs)
{
    if (m_fd < 0)
        return false;
    // Each pump polls once and then does one recv of up to 4096 bytes.
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        disconnectLocked();
        return false;
    }
    // A time-out with nothing received is not an error; the link stays up.
    if (ready == 0)
        return true;
    char chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
    // A recv result of 0 means the simulator closed the link in order.
    if (n <= 0) {
        qWarning() << "SimulatorLinkTransport: the simulator closed the link";
        disconnectLocked();
        return false;
    }
    m_buffer.append(chunk, int(n));
    Protocol::Frame frame;
    bool broken = false;
    // One chunk can hold several frames, and a frame can span chunks; the unfinished rest stays in
    // m_buffer.
    while (Protocol::takeFrame(m_buffer, &frame, &broken))
        fileFrame(frame);
    if (broken) {
        qWarning() << "SimulatorLinkTransport: malformed frame from the simulator";
        disconnectLocked();
        return false;
    }
    return true;
}

bool SimulatorLinkTransport::awaitLocked(char wanted, int timeoutMs, QByteArray *payload)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Answers of other types are discarded, such as a late Closed left over from a timed-out
        // close.
        while (!m_answers.isEmpty()) {
            const Protocol::Frame frame = m_answers.dequeue();
            if (frame.type == wanted) {
                *payload = frame.payload;
                return true;
            }
        }
        // remainingTime is clamped at 0 so poll never gets a negative, unbounded wait.
        if (deadline.hasExpired() || !pumpLocked(int(qMax<qint64>(0, deadline.remainingTime()))))
            return false;
    }
}

bool SimulatorLinkTransport::open(quint16 vendorId, quint16 productId, int interfaceNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!connectLocked())
        return false;
    // Reports and a Gone flag from an adapter opened before must not leak into this session.
    m_inputs.clear();
    m_gone = false;
    QByteArray answer;
    // The 8-byte Open payload is vid, pid, then interface, all little-endian.
    const QByteArray request = Protocol::u16(vendorId) + Protocol::u16(productId) + Protocol::i32(interfaceNumber);
    if (!sendLocked(Protocol::Open, request) || !awaitLocked(Protocol::OpenResult, AnswerTimeoutMs, &answer))
        return false;
    // An empty OpenResult payload counts as refusal.
    m_open = !answer.isEmpty() && answer.at(0) != 0;
    return m_open;
}

bool SimulatorLinkTransport::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

void SimulatorLinkTransport::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return;
    // The flag is cleared before the exchange, so the transport counts as closed even if the
    // simulator never answers.
    m_open = false;
    QByteArray answer;
    if (sendLocked(Protocol::Close, QByteArray()))
        awaitLocked(Protocol::Closed, AnswerTimeoutMs, &answer);
    m_inputs.clear();
}

int SimulatorLinkTransport::write(const QByteArray &data, int length)
{
    // A negative or too large length means the whole buffer.
    if (length < 0 || length > data.size())
        length = data.size();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || m_gone || m_fd < 0)
        return -1;
    QByteArray answer;
    if (!sendLocked(Protocol::Write, data.left(length)) || !awaitLocked(Protocol::Written, AnswerTimeoutMs, &answer))
        return -1;
    // The simulator's count; 0 when the Written payload is shorter than 4 bytes.
    return Protocol::readI32(answer, 0);
}

int SimulatorLinkTransport::read(QByteArray &data, int length, int timeoutMs)
{
    if (length < 0)
        length = data.size();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative timeout waits without bound.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    bool looked = false;
    for (;;) {
        if (!m_inputs.isEmpty()) {
            data = m_inputs.dequeue().left(length);
            return data.size();
        }
        // Queued inputs are still delivered after Gone or close; -1 comes only once the queue is
        // empty.
        if (!m_open || m_gone || m_fd < 0) {
            data.clear();
            return -1;
        }
        // Even with no time left, look once at what already arrived.
        if (looked && deadline.hasExpired()) {
            data.clear();
            return 0;
        }
        // A wait of -1 makes poll block until data arrives.
        const int wait = deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
        if (!pumpLocked(wait)) {
            data.clear();
            return -1;
        }
        looked = true;
    }
}
