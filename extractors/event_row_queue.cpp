#include "extractors/event_row_queue.h"

#include "result_database/result_field.h"

namespace
{
// By index: a range over a list with no rows would give it a block of its own where the rows may change.
template <typename rows_type, typename function> void for_each_row(rows_type& rows, function visit)
{
    visit(rows.event);
    for (qsizetype i = 0; i < rows.people.size(); ++i)
        visit(rows.people[i]);
    if (rows.series)
        visit(*rows.series);
    for (qsizetype i = 0; i < rows.alarms.size(); ++i)
        visit(rows.alarms[i]);
}
} // namespace

qsizetype event_row_queue::item::packed_size() const
{
    qsizetype size = 0;
    if (rows)
        for_each_row(*rows, [&size](const auto& row) { size += packed_text_size(row); });
    return size;
}

void event_row_queue::item::pack_into(char* block)
{
    if (rows)
        for_each_row(*rows, [&block](auto& row) { pack_texts(row, &block); });
}

// An item's texts go to the room left in the batch's last block, or to a new block (one kept from a
// stored batch when there is one); texts past a block's size take a block of their own.
void event_row_queue::pack(item& entry)
{
    const qsizetype size = entry.packed_size();
    if (size == 0)
        return;
    if (size > text_block_size)
    {
        gathering.text_blocks.append(QByteArray(size, Qt::Uninitialized));
        entry.pack_into(gathering.text_blocks.last().data());
        return;
    }
    if (size > block_room_size)
    {
        gathering.text_blocks.append(spare_blocks.isEmpty() ? QByteArray(text_block_size, Qt::Uninitialized)
                                                            : spare_blocks.takeLast());
        block_room = gathering.text_blocks.last().data();
        block_room_size = text_block_size;
    }
    entry.pack_into(block_room);
    block_room += size;
    block_room_size -= size;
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
    pack(entry);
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
    block_room = nullptr; // its block goes with the batch
    block_room_size = 0;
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

// The rows of stored batches are freed here, on the thread that made them; their lists and text blocks
// are kept for the next batches. A list of a batch's items is tens of KiB: freed and taken again for
// every batch, it makes the allocator sweep all its small free blocks each time.
void event_row_queue::recycle(QList<batch>* stored)
{
    for (batch& done : *stored)
    {
        done.items.clear(); // keeps the list's room
        if (spare_lists.size() < max_spare_lists)
            spare_lists.append(std::move(done.items));
        for (QByteArray& block : done.text_blocks)
        {
            if (block.size() == text_block_size && spare_blocks.size() < max_spare_blocks)
                spare_blocks.append(std::move(block));
        }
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
