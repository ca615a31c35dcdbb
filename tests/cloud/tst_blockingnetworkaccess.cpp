/*
 * Exercises BlockingNetworkAccess against ScriptedHttpServer instances. Its sendCustomRequest
 * blocks the caller until an answer, a failure, a time-out or an abort ends the request. The tests
 * check the NetworkAnswer fields and that pendingCount drops back to zero after every call. They
 * also check that several threads may call at once, and that calls from the object's own network
 * thread or made after abort are refused without reaching the server. Finally, repeated
 * construction and destruction must leak neither threads nor file descriptors.
 */
#include "BlockingNetworkAccess.h"
#include "ScriptedHttpServer.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent>

namespace {

int countEntries(const QString &path)
{
    // Counts every entry, system ones included; for /proc/self/task and /proc/self/fd that is the
    // number of threads and open descriptors.
    return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

QNetworkRequest requestTo(const ScriptedHttpServer &server, const QString &path)
{
    return QNetworkRequest(QUrl(server.url() + path));
}

// Answers "/slow" after a pause and everything else at once, echoing the path and body.
ScriptedHttpServer::Answer echo(const QByteArray &head, const QByteArray &body)
{
    // The second space-separated token of the request line, e.g. "/slow" from "GET /slow
    // HTTP/1.1".
    const QByteArray path = head.split(' ').value(1);
    ScriptedHttpServer::Answer answer;
    // For a PUT of "payload" to /a the body is "/a|payload"; for a GET it is "/a|".
    answer.data = ScriptedHttpServer::response(200, path + '|' + body, "x-amz-request-id: r1\r\n");
    answer.delayMs = path == "/slow" ? 400 : 0;
    return answer;
}

} // namespace

class TestBlockingNetworkAccess : public QObject
{
    Q_OBJECT
private slots:
    void answersCarryStatusHeadersAndBody_data();
    void answersCarryStatusHeadersAndBody();
    void concurrentCallersGetTheirOwnAnswers();
    void headReturnsOnceHeadersArrive();
    void failuresEndTheCall_data();
    void failuresEndTheCall();
    void callFromNetworkThreadIsRefused();
    void abortEndsWaitingCallAndRefusesLaterOnes_data();
    void abortEndsWaitingCallAndRefusesLaterOnes();
    void destructionFreesThreadAndSockets();
};

void TestBlockingNetworkAccess::answersCarryStatusHeadersAndBody_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << 200 << QByteArray("/a|");
    QTest::newRow("PUT sends its body") << QByteArray("PUT") << QByteArray("payload") << 200
                                        << QByteArray("/a|payload");
    // A non-200 answer with a body: the body must still arrive while the error is set, as the
    // check against status below expects.
    QTest::newRow("GET missing") << QByteArray("GET") << QByteArray() << 404 << QByteArray("gone");
}

void TestBlockingNetworkAccess::answersCarryStatusHeadersAndBody()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, expectedBody);
    ScriptedHttpServer server([status](const QByteArray &head, const QByteArray &sent) {
        if (status != 200)
            return ScriptedHttpServer::Answer{ScriptedHttpServer::response(status, "gone")};
        return echo(head, sent);
    });
    BlockingNetworkAccess access;
    const NetworkAnswer answer = access.sendCustomRequest(requestTo(server, "/a"), verb, body);
    QVERIFY(answer.received);
    QCOMPARE(answer.httpStatus, status);
    QCOMPARE(answer.body, expectedBody);
    // An error is expected exactly for the non-200 rows, so a 404 still counts as received and
    // carries its body.
    QCOMPARE(answer.error == QNetworkReply::NoError, status == 200);
    QCOMPARE(access.pendingCount(), 0);
}

void TestBlockingNetworkAccess::concurrentCallersGetTheirOwnAnswers()
{
    ScriptedHttpServer server(echo);
    BlockingNetworkAccess access;
    // Each worker thread makes its own blocking call on the one shared access object.
    const auto fetch = [&](const QString &path) {
        return access.sendCustomRequest(requestTo(server, path), "GET").body;
    };
    QList<QFuture<QByteArray>> calls;
    // The two "/slow" answers come 400 ms after the others, so calls complete out of order and
    // each future must still get the body for its own path.
    for (const QString path : {"/slow", "/fast", "/slow", "/other"})
        calls.append(QtConcurrent::run(fetch, path));
    QCOMPARE(calls[0].result(), QByteArray("/slow|"));
    QCOMPARE(calls[1].result(), QByteArray("/fast|"));
    QCOMPARE(calls[2].result(), QByteArray("/slow|"));
    QCOMPARE(calls[3].result(), QByteArray("/other|"));
    QCOMPARE(access.pendingCount(), 0);
}

void TestBlockingNetworkAccess::headReturnsOnceHeadersArrive()
{
    // Headers that promise a body, then the connection stays open with nothing more.
    ScriptedHttpServer server([](const QByteArray &, const QByteArray &) {
        ScriptedHttpServer::Answer answer;
        // Content-Length promises 5000 body bytes that never come, and with close false the socket
        // stays open.
        answer.data = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nx-amz-request-id: r2\r\n\r\n";
        answer.close = false;
        return answer;
    });
    BlockingNetworkAccess access;
    access.setTransferTimeout(0);  // only the headers may end this call
    const NetworkAnswer answer = access.sendCustomRequest(requestTo(server, "/k"), "HEAD");
    // The names are looked up in a different case than the server sent them, so the lookup is
    // expected to ignore case.
    QCOMPARE(answer.rawHeader("X-Amz-Request-Id"), QByteArray("r2"));
    QCOMPARE(answer.rawHeader("content-length"), QByteArray("5000"));
}

void TestBlockingNetworkAccess::failuresEndTheCall_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("silent server") << "silent";
    QTest::newRow("refused connection") << "refused";
    QTest::newRow("headers then silence") << "stalled";
}

void TestBlockingNetworkAccess::failuresEndTheCall()
{
    QFETCH(QString, kind);
    // For "silent" and "refused" data stays empty, so this server never answers them.
    ScriptedHttpServer server([kind](const QByteArray &, const QByteArray &) {
        ScriptedHttpServer::Answer answer;
        if (kind == "stalled") {
            // Promises 100 body bytes but sends only the 7 of "partial" and keeps the socket open.
            answer.data = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";
            answer.close = false;
        }
        return answer;
    });
    QString url = server.url() + "/k";
    if (kind == "refused") {
        // Binding to port 0 and closing again leaves a port with no listener, so a connection to
        // it is refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        url = QStringLiteral("http://127.0.0.1:%1/k").arg(closed.serverPort());
        closed.close();
    }
    BlockingNetworkAccess access;
    // 300 ms bounds the silent and stalled cases, where nothing else would end the call.
    access.setTransferTimeout(300);
    // Both verbs use the same access object, so a failed call must leave it able to make the next
    // one.
    for (const QByteArray verb : {"GET", "PUT"}) {
        const NetworkAnswer answer = access.sendCustomRequest(QNetworkRequest(QUrl(url)), verb, "x");
        QVERIFY(answer.received);
        QVERIFY2(answer.error != QNetworkReply::NoError, qPrintable(kind));
        QVERIFY(!answer.errorString.isEmpty());
        QCOMPARE(access.pendingCount(), 0);
    }
}

void TestBlockingNetworkAccess::callFromNetworkThreadIsRefused()
{
    ScriptedHttpServer server(echo);
    BlockingNetworkAccess access;
    NetworkAnswer answer;
    auto *onNetworkThread = new QObject;
    // Moving the helper object to the access object's network thread makes the queued lambda below
    // run on that thread.
    onNetworkThread->moveToThread(access.networkThread());
    QMetaObject::invokeMethod(
        onNetworkThread,
        [&] {
            // On the network thread the test expects an immediate refusal: nothing received,
            // OperationCanceledError, and no request reaching the server.
            answer = access.sendCustomRequest(requestTo(server, "/a"), "GET");
            // deleteLater is called from the network thread, which owns the object.
            onNetworkThread->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(!answer.received);
    QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(server.requestCount(), 0);
}

void TestBlockingNetworkAccess::abortEndsWaitingCallAndRefusesLaterOnes_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray();
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray();
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("firmware");
}

void TestBlockingNetworkAccess::abortEndsWaitingCallAndRefusesLaterOnes()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);
    ScriptedHttpServer server([](const QByteArray &, const QByteArray &) {
        return ScriptedHttpServer::Answer();  // never answers
    });
    BlockingNetworkAccess access;
    access.setTransferTimeout(0);  // nothing but the abort ends the call
    QFuture<NetworkAnswer> waiting = QtConcurrent::run(
        [&] { return access.sendCustomRequest(requestTo(server, "/k"), verb, body); });
    // Waits up to 20 s until the server holds the request, so the abort below hits a call waiting
    // for its answer rather than one not yet sent.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, 20000);
    QVERIFY(!waiting.isFinished());

    access.abort();
    waiting.waitForFinished();
    QCOMPARE(waiting.result().error, QNetworkReply::OperationCanceledError);
    QCOMPARE(access.pendingCount(), 0);

    // After abort the same object refuses new calls without connecting, so the server still counts
    // one request.
    const NetworkAnswer later = access.sendCustomRequest(requestTo(server, "/later"), "GET");
    QVERIFY(!later.received);
    QCOMPARE(later.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(server.requestCount(), 1);
}

void TestBlockingNetworkAccess::destructionFreesThreadAndSockets()
{
    ScriptedHttpServer server(echo);
    const auto cycle = [&] {
        BlockingNetworkAccess access;
        access.sendCustomRequest(requestTo(server, "/a"), "GET");
        access.sendCustomRequest(requestTo(server, "/b"), "HEAD");
    };
    cycle();  // lets the framework set up its process-wide helpers first
    // These /proc counts exist only on Linux; they give the thread and descriptor numbers before
    // the 30 further cycles.
    const int threads = countEntries(QStringLiteral("/proc/self/task"));
    const int fds = countEntries(QStringLiteral("/proc/self/fd"));
    // Thirty construct, request and destroy cycles; keeping one thread or socket per cycle would
    // push the counts well above the baseline.
    for (int i = 0; i < 30; ++i)
        cycle();
    // Finished threads leave the kernel's task list a moment after they are joined, and
    // framework threads still winding down at the start may be gone by now.
    QTRY_VERIFY_WITH_TIMEOUT(countEntries(QStringLiteral("/proc/self/task")) <= threads, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(countEntries(QStringLiteral("/proc/self/fd")) <= fds, 30000);
}

QTEST_GUILESS_MAIN(TestBlockingNetworkAccess)
#include "tst_blockingnetworkaccess.moc"
