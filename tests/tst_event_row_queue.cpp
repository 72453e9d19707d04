// The queue between the thread that reads a file and the one that stores its rows: everything arrives
// once and in order, the bytes in flight stay bounded, and a stop reaches the reading side.

#include "extractors/event_row_queue.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace
{
event_row_queue::item event_item(qint64 number)
{
    event_row_queue::item item;
    item.rows.emplace();
    item.rows->event.event_uid = QByteArray::number(number);
    return item;
}

event_row_queue::item note_item(qint64 number)
{
    event_row_queue::item item;
    item.notes.append({"note " + QByteArray::number(number)});
    return item;
}
} // namespace

class tst_event_row_queue : public QObject
{
    Q_OBJECT

  private slots:
    void everything_arrives_in_order_data();
    void everything_arrives_in_order();
    void a_stop_reaches_the_reader();
};

void tst_event_row_queue::everything_arrives_in_order_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("bytes_each");

    QTest::newRow("none") << 0 << qint64(100);
    QTest::newRow("less than a batch") << 5 << qint64(100);
    QTest::newRow("many small") << 10000 << qint64(500);
    QTest::newRow("each past the bound") << 20 << qint64(event_row_queue::max_bytes_in_flight + 1);
}

// Events and notes alternate; the storing side checks the order and the bytes it holds at each batch.
void tst_event_row_queue::everything_arrives_in_order()
{
    QFETCH(int, count);
    QFETCH(qint64, bytes_each);
    event_row_queue queue;
    std::atomic<qint64> in_flight{0};
    std::atomic<qint64> most_in_flight{0};
    const std::unique_ptr<QThread> reader(QThread::create(
        [&]
        {
            for (int i = 0; i < count; ++i)
            {
                const qint64 now = in_flight += 2 * bytes_each;
                if (now > most_in_flight)
                    most_in_flight = now;
                queue.add(note_item(i), bytes_each);
                queue.add(event_item(i), bytes_each);
            }
            queue.close();
        }));
    reader->start();
    QList<QByteArray> seen;
    event_row_queue::batch batch;
    while (queue.take(&batch))
    {
        for (const event_row_queue::item& item : std::as_const(batch.items))
            seen << (item.rows ? "event " + item.rows->event.event_uid : item.notes.value(0).text);
        in_flight -= batch.bytes;
        queue.stored(std::move(batch));
        batch = event_row_queue::batch();
    }
    QVERIFY(reader->wait(60000));
    QCOMPARE(seen.size(), 2 * count);
    for (int i = 0; i < count; ++i)
    {
        QCOMPARE(seen.at(2 * i), "note " + QByteArray::number(i));
        QCOMPARE(seen.at(2 * i + 1), "event " + QByteArray::number(i));
    }
    // Counted before an item is added: at most the bound, a batch being gathered and the item itself.
    const qint64 batch_bound = qMax(event_row_queue::max_batch_bytes, bytes_each) + 2 * bytes_each +
                               event_row_queue::max_bytes_in_flight;
    QVERIFY2(most_in_flight <= batch_bound, QByteArray::number(qint64(most_in_flight)));
}

void tst_event_row_queue::a_stop_reaches_the_reader()
{
    event_row_queue queue;
    std::atomic<int> added{0};
    std::atomic<bool> refused{false};
    const std::unique_ptr<QThread> reader(QThread::create(
        [&]
        {
            // Far more than the bound lets through without the storing side.
            for (int i = 0; i < 1000000 && !refused; ++i)
            {
                refused = !queue.add(event_item(i), 1024);
                ++added;
            }
            queue.close();
        }));
    reader->start();
    event_row_queue::batch batch;
    QVERIFY(queue.take(&batch));
    QCOMPARE(batch.items.first().rows->event.event_uid, QByteArray("0"));
    queue.stop();
    QVERIFY(reader->wait(60000));
    QVERIFY(refused);
    QVERIFY(added < 1000000);
}

QTEST_MAIN(tst_event_row_queue)
#include "tst_event_row_queue.moc"
