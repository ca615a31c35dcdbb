/*
 * Checks that OperationQueue, given a QThreadPool, runs the closures passed to run() one after
 * another in request order on pool threads, and does not hold pool threads for closures that are
 * still waiting. It also checks that stop() lets the running closure finish but drops and frees
 * the waiting ones, and that run() calls made after stop() never execute. Finally it checks that
 * destroying the queue blocks until the work it was given is done. Each test builds its own pool
 * and queue and calls waitForDone() before reading what the closures recorded. The tests expect
 * isActive() to be true while a closure is blocked and false after waitForDone().
 */
#include "OperationQueue.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

class TestOperationQueue : public QObject
{
    Q_OBJECT
private slots:
    // Operations run one at a time, in the order requested, off the calling thread.
    void runsInOrderWithoutOverlap()
    {
        QThreadPool pool;
        // Four threads leave room for several operations to run at once if the queue dispatched
        // them eagerly, so the overlap counter has a chance to catch it.
        pool.setMaxThreadCount(4);
        OperationQueue queue(&pool);
        QMutex mutex;
        QList<int> order;
        QAtomicInt running;
        QAtomicInt overlaps;
        bool offCaller = true;
        QThread *caller = QThread::currentThread();
        for (int i = 0; i < 40; ++i) {
            queue.run([&, i] {
                // fetchAndAddOrdered returns the previous count, so any non-zero value means
                // another operation of this queue was still inside its body.
                if (running.fetchAndAddOrdered(1) != 0)
                    overlaps.ref();
                // Yielding widens the window in which a wrongly started second operation would
                // enter and be counted.
                QThread::yieldCurrentThread();
                {
                    QMutexLocker lock(&mutex);
                    order << i;
                    // This stays true only if every one of the 40 operations ran on a thread other
                    // than the test's own.
                    offCaller = offCaller && QThread::currentThread() != caller;
                }
                running.fetchAndAddOrdered(-1);
            });
        }
        queue.waitForDone();
        QList<int> expected;
        for (int i = 0; i < 40; ++i)
            expected << i;
        QCOMPARE(order, expected);
        QCOMPARE(overlaps.loadAcquire(), 0);
        QVERIFY(offCaller);
        QVERIFY(!queue.isActive());
    }

    // Waiting operations do not occupy pool threads: with a one-thread pool, another task
    // still gets the thread between two queued operations.
    void backlogLeavesPoolToOthers()
    {
        QThreadPool pool;
        // The blocked first operation holds one thread; the other task below can only get the
        // second thread if the five waiting operations are not parked on it, otherwise tryAcquire
        // times out after 20 seconds.
        pool.setMaxThreadCount(2);
        OperationQueue queue(&pool);
        QSemaphore firstStarted;
        QSemaphore releaseFirst;
        queue.run([&] {
            firstStarted.release();
            releaseFirst.acquire();
        });
        for (int i = 0; i < 5; ++i)
            queue.run([] {});
        // Submitting the other task only after the first operation has started ensures one pool
        // thread is already taken.
        QVERIFY(firstStarted.tryAcquire(1, 20000));
        QSemaphore otherRan;
        pool.start([&] { otherRan.release(); });
        QVERIFY(otherRan.tryAcquire(1, 20000));
        QVERIFY(queue.isActive());
        releaseFirst.release();
        queue.waitForDone();
        QVERIFY(!queue.isActive());
    }

    // Stopping lets the running operation finish, drops the waiting ones, and frees what
    // they captured; later requests are ignored.
    void stopDropsWaitingOperations()
    {
        QThreadPool pool;
        OperationQueue queue(&pool);
        QSemaphore firstStarted;
        QSemaphore releaseFirst;
        QAtomicInt ran;
        queue.run([&] {
            firstStarted.release();
            releaseFirst.acquire();
            ran.ref();
        });
        // Three closures capture this pointer by value, so its use count is 4 while they wait.
        auto captured = std::make_shared<int>(0);
        for (int i = 0; i < 3; ++i)
            queue.run([&ran, captured] { ran.ref(); });
        QVERIFY(firstStarted.tryAcquire(1, 20000));

        // The first operation is running and is not counted; only the three waiting ones are
        // dropped.
        QCOMPARE(queue.stop(), 3);
        // A count of 1 shows the dropped closures were destroyed inside stop(), not later.
        QCOMPARE(captured.use_count(), 1L);
        queue.run([&] { ran.ref(); });
        QVERIFY(queue.isActive());
        releaseFirst.release();
        queue.waitForDone();
        // Only the first operation counts; the three dropped ones and the one requested after
        // stop() never ran.
        QCOMPARE(ran.loadAcquire(), 1);
        QVERIFY(!queue.isActive());
        QCOMPARE(queue.stop(), 0);
    }

    // Destroying the queue waits for what was handed to it.
    void destructionWaitsForOperations()
    {
        QThreadPool pool;
        QAtomicInt done;
        {
            // The queue lives in an inner scope so that its destructor runs at the closing brace
            // while the pool still exists; each operation sleeps 20 ms, so a destructor that did
            // not wait would leave done below 3.
            OperationQueue queue(&pool);
            for (int i = 0; i < 3; ++i) {
                queue.run([&] {
                    QThread::msleep(20);
                    done.ref();
                });
            }
        }
        QCOMPARE(done.loadAcquire(), 3);
    }
};

QTEST_GUILESS_MAIN(TestOperationQueue)
#include "tst_operationqueue.moc"
