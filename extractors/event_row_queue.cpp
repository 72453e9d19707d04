#include "extractors/event_row_queue.h"

#include "result_database/result_field.h"

void event_row_queue::item::pack()
{
    if (!rows || !texts.isEmpty())
        return;
    const auto each_row = [this](auto visit)
    {
        visit(rows->event);
        for (event_person_row& person : rows->people)
            visit(person);
        if (rows->series)
            visit(*rows->series);
        for (event_alarm_row& alarm : rows->alarms)
            visit(alarm);
    };
    qsizetype size = 0;
    each_row([&size](const auto& row) { size += packed_text_size(row); });
    if (size == 0)
        return;
    texts.resize(size);
    char* cursor = texts.data();
    each_row([&cursor](auto& row) { pack_texts(row, &cursor); });
}

bool event_row_queue::add(item&& entry, qsizetype bytes)
{
    // Room for a whole batch at once: an item moved as the list grows moves every value of its rows.
    if (gathering.items.isEmpty() && gathering.items.capacity() < max_items_in_batch)
    {
        if (!spare_lists.isEmpty())
            gathering.items = spare_lists.takeLast();
        else
            gathering.items.reserve(max_items_in_batch);
    }
    gathering.items.append(std::move(entry));
    gathering.bytes += bytes;
    if (gathering.items.size() < max_items_in_batch && gathering.bytes < max_batch_bytes)
        return true;
    return hand_over();
}

void event_row_queue::close()
{
    if (!gathering.items.isEmpty())
        hand_over();
    const std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    changed.notify_all();
}

bool event_row_queue::hand_over()
{
    const qsizetype bytes = gathering.bytes;
    QList<batch> stored_before;
    std::unique_lock<std::mutex> lock(mutex);
    stored_before.swap(spent);
    changed.wait(
        lock,
        [&] { return stopped || bytes_in_flight == 0 || bytes_in_flight + bytes <= max_bytes_in_flight; });
    if (stopped)
    {
        gathering = batch();
        return false;
    }
    bytes_in_flight += bytes;
    queued.append(std::move(gathering));
    gathering = batch();
    changed.notify_all();
    // A batch past the bound is the only one held: the next is read once it is stored.
    changed.wait(lock, [&] { return stopped || bytes <= max_bytes_in_flight || bytes_in_flight == 0; });
    QList<batch> stored_meanwhile;
    stored_meanwhile.swap(spent);
    const bool going = !stopped;
    lock.unlock();
    recycle(&stored_before);
    recycle(&stored_meanwhile);
    return going;
}

// The rows of stored batches are freed here, on the thread that made them; their lists are kept for the
// next batches. A list of a batch's items is tens of KiB: freed and taken again for every batch, it
// makes the allocator sweep all its small free blocks each time.
void event_row_queue::recycle(QList<batch>* stored)
{
    for (batch& done : *stored)
    {
        done.items.clear(); // keeps the list's room
        if (spare_lists.size() < max_spare_lists)
            spare_lists.append(std::move(done.items));
    }
    stored->clear();
}

bool event_row_queue::take(batch* next)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !queued.isEmpty() || closed; });
    if (queued.isEmpty())
        return false;
    *next = queued.takeFirst();
    return true;
}

void event_row_queue::stored(batch&& done)
{
    const std::lock_guard<std::mutex> lock(mutex);
    bytes_in_flight -= done.bytes;
    spent.append(std::move(done));
    changed.notify_all();
}

void event_row_queue::stop()
{
    const std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
    queued.clear();
    bytes_in_flight = 0;
    changed.notify_all();
}
