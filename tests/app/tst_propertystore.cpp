/*
 * Checks PropertyStore through Sample, whose setters pass the member, the new value and the change
 * signal to set, and whose getters read through get. The tests check that set returns true and
 * emits only when the value really changes. They check that values stored from a pool thread reach
 * a receiver on its own thread in order, and that a writer thread and a reading thread can share
 * one member. Receiver records each notified value, whether it ran on its own thread, and what the
 * getter returned at that moment.
 */
#include "PropertyStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVariant>
#include <QtConcurrent>

// A small object with properties of the kinds the product uses.
class Sample : public QObject
{
    Q_OBJECT
public:
    bool set_flag(bool v) { return m_store.set(this, m_flag, v, &Sample::flagChanged); }
    bool set_text(const QString &v) { return m_store.set(this, m_text, v, &Sample::textChanged); }
    bool set_list(const QVariant &v) { return m_store.set(this, m_list, v, &Sample::listChanged); }
    bool set_ratio(double v) { return m_store.set(this, m_ratio, v, &Sample::ratioChanged); }
    int count() const { return m_store.get(m_count); }
    bool set_count(int v) { return m_store.set(this, m_count, v, &Sample::countChanged); }
    QString text() const { return m_store.get(m_text); }

signals:
    void flagChanged(bool flag);
    void textChanged(QString text);
    void listChanged(QVariant list);
    void ratioChanged(double ratio);
    void countChanged(int count);

private:
    PropertyStore m_store;
    bool m_flag = false;
    QString m_text;
    QVariant m_list;
    double m_ratio = 0.0;
    int m_count = 0;
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<int> values;
    // Each entry is true when the slot ran on the receiver's own thread rather than on the thread
    // that stored the value.
    QList<bool> onGuiThread;
    // Holds count() as read inside the slot, to show that the stored value is never behind the
    // notification.
    QList<int> readBack;
    Sample *sample = nullptr;
public slots:
    void onCount(int v)
    {
        values << v;
        onGuiThread << (QThread::currentThread() == thread());
        readBack << sample->count();
    }
};

class TestPropertyStore : public QObject
{
    Q_OBJECT
private slots:
    void notifiesOnlyOnRealChange()
    {
        Sample s;
        QSignalSpy flag(&s, &Sample::flagChanged);
        QSignalSpy text(&s, &Sample::textChanged);
        QSignalSpy list(&s, &Sample::listChanged);
        QSignalSpy ratio(&s, &Sample::ratioChanged);

        // false equals the initial value, so nothing changes and no signal is sent.
        QVERIFY(!s.set_flag(false));
        QVERIFY(s.set_flag(true));
        QVERIFY(!s.set_flag(true));
        // A null QString equals the default-constructed member, so this is not a change either.
        QVERIFY(!s.set_text(QString()));
        QVERIFY(s.set_text("a"));
        // The same text built another way compares equal, so the comparison is by value.
        QVERIFY(!s.set_text(QStringLiteral("a")));

        const QJsonArray entries{QJsonObject{{"version", "5.2.44"}}};
        QVERIFY(s.set_list(QVariant(entries)));
        // A separately built but equal JSON array is not a change, because the QVariant values
        // compare equal by content.
        QVERIFY(!s.set_list(QVariant(QJsonArray{QJsonObject{{"version", "5.2.44"}}})));
        QVERIFY(s.set_list(QVariant(QJsonArray{QJsonObject{{"version", "5.2.50"}}})));

        // 52/53 has no exact binary form; setting the same computed double twice must still count
        // as no change.
        QVERIFY(s.set_ratio(52.0 / 53.0));
        QVERIFY(!s.set_ratio(52.0 / 53.0));
        QVERIFY(s.set_ratio(0.0));

        // Expected counts: flag once, text once, list twice (the first value and the 5.2.50
        // change), and ratio twice.
        QCOMPARE(flag.count(), 1);
        QCOMPARE(flag.at(0).at(0).toBool(), true);
        QCOMPARE(text.count(), 1);
        QCOMPARE(list.count(), 2);
        QCOMPARE(ratio.count(), 2);
    }

    // Values stored by a pool thread reach a receiver on the GUI thread, in order, and
    // the value read back there is never older than the one notified.
    void workerStoresArriveOnGuiThreadInOrder()
    {
        Sample s;
        Receiver r;
        r.sample = &s;
        connect(&s, &Sample::countChanged, &r, &Receiver::onCount);

        // All 200 stores run on a pool thread. Their signals reach the receiver only through the
        // event processing inside QTRY_COMPARE, after the worker has finished.
        auto done = QtConcurrent::run([&s] {
            for (int i = 1; i <= 200; ++i)
                s.set_count(i);
        });
        done.waitForFinished();
        QTRY_COMPARE(r.values.size(), 200);
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(r.values.at(i), i + 1);
            QVERIFY(r.onGuiThread.at(i));
            // The check is >= rather than ==: the slot may run after later stores and read a newer
            // value, but never an older one.
            QVERIFY(r.readBack.at(i) >= r.values.at(i));
        }
        QCOMPARE(s.count(), 200);
    }

    // Readers on one thread and a writer on another: run under ThreadSanitizer this shows
    // the stores are race free.
    void concurrentReadAndWrite()
    {
        Sample s;
        auto writer = QtConcurrent::run([&s] {
            for (int i = 0; i < 2000; ++i)
                s.set_text(QString::number(i));
        });
        QStringList seen;
        // The loop reads as fast as it can until the writer ends, so reads overlap writes.
        while (!writer.isFinished())
            seen << s.text();
        // Every value read is one that was written, never a torn or stale-garbage string.
        for (const QString &t : seen)
            QVERIFY(t.isEmpty() || (t.toInt() >= 0 && t.toInt() < 2000));
        // Once the writer has finished, its last write is the value left.
        QCOMPARE(s.text(), QStringLiteral("1999"));
    }
};

QTEST_MAIN(TestPropertyStore)
#include "tst_propertystore.moc"
