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
    void packed_rows_keep_their_values();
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

// An added item's texts are moved into its batch's blocks: every value reads as before (text, empty,
// NULL, values shared between rows), and each text with bytes lies in a block of the batch, which
// outlives whatever the rows shared with the event that made them. Items follow one another in a block
// until it is full; an item past a block's size has one of its own, and the items after it go on where
// they were.
void tst_event_row_queue::packed_rows_keep_their_values()
{
    event_row_queue queue;
    QByteArray path("/Calendar/a.ics");
    QList<takeout_rows> before;
    const int count = 50;
    for (int i = 0; i < count; ++i)
    {
        event_row_queue::item item;
        item.rows.emplace();
        takeout_rows& rows = *item.rows;
        rows.event.title = QString::fromUtf8(u8"Réunion ").toUtf8() + QByteArray::number(i);
        rows.event.event_notes = QByteArray("n").repeated(i * 4099 % 20000);
        rows.event.ics_file_path = path;
        rows.event.export_file_paths = path;
        rows.event.location = QByteArray("");
        for (const char* name : {"Ana", "", "Bruno"})
        {
            event_person_row person;
            person.display_name = name;
            person.email = path;
            rows.people.append(person);
        }
        rows.series.emplace();
        rows.series->rrule = "FREQ=DAILY";
        event_alarm_row alarm;
        alarm.action = "DISPLAY";
        alarm.description = QByteArray("x").repeated(i == 7 ? event_row_queue::text_block_size + 1 : 5000);
        rows.alarms.append(alarm);
        before.append(rows);
        QVERIFY(queue.add(std::move(item), 20000)); // a few batches
    }
    queue.close();
    path[0] = 'X'; // a value the rows shared, changed after: the rows keep their own

    QList<event_row_queue::batch> batches;
    event_row_queue::batch next;
    while (queue.take(&next))
        batches.append(std::move(next));
    int seen = 0;
    for (const event_row_queue::batch& batch : std::as_const(batches))
    {
        const auto in_block = [&batch](const QByteArray& text)
        {
            if (text.isEmpty())
                return true;
            for (const QByteArray& block : batch.text_blocks)
            {
                if (text.constData() >= block.constData() &&
                    text.constData() + text.size() < block.constData() + block.size())
                    return text.constData()[text.size()] == '\0';
            }
            return false;
        };
        for (const event_row_queue::item& item : batch.items)
        {
            const takeout_rows& rows = *item.rows;
            const takeout_rows& expected = before.at(seen++);
            QCOMPARE(rows.event.title, expected.event.title);
            QCOMPARE(rows.event.event_notes, expected.event.event_notes);
            QCOMPARE(rows.event.ics_file_path, QByteArray("/Calendar/a.ics"));
            QCOMPARE(rows.event.export_file_paths, QByteArray("/Calendar/a.ics"));
            QVERIFY(!rows.event.location.isNull() && rows.event.location.isEmpty());
            QVERIFY(rows.event.url.isNull());
            QCOMPARE(rows.people.size(), 3);
            for (qsizetype i = 0; i < rows.people.size(); ++i)
            {
                QCOMPARE(rows.people.at(i).display_name, expected.people.at(i).display_name);
                QCOMPARE(rows.people.at(i).email, QByteArray("/Calendar/a.ics"));
                QVERIFY(in_block(rows.people.at(i).display_name));
                QVERIFY(in_block(rows.people.at(i).email));
            }
            QCOMPARE(rows.series->rrule, QByteArray("FREQ=DAILY"));
            QCOMPARE(rows.alarms.first().description, expected.alarms.first().description);
            for (const QByteArray* text :
                 {&rows.event.title, &rows.event.event_notes, &rows.event.ics_file_path, &rows.series->rrule,
                  &rows.alarms.first().action, &rows.alarms.first().description})
                QVERIFY(in_block(*text));
        }
    }
    QCOMPARE(seen, count);
    QVERIFY(batches.size() > 1);
}

QTEST_MAIN(tst_event_row_queue)
#include "tst_event_row_queue.moc"
