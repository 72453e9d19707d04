#ifndef EVENT_ROW_QUEUE_H
#define EVENT_ROW_QUEUE_H

// Hands what one thread reads of a file (each event's rows with the notes of building them, and the
// file's own notes, in file order) to the thread that stores it, in batches, so that reading and
// storing run on two cores. The batches in flight (queued or being stored) are bounded by an estimate
// of their bytes: a batch past the bound waits until the storing thread has none, and the reading
// thread then waits for it to be stored, so that no more large events are held at once than when one
// thread does both.

#include "extractors/takeout_event_rows.h"
#include "ics/ics_note.h"

#include <QList>

#include <condition_variable>
#include <mutex>
#include <optional>

class event_row_queue
{
  public:
    // One event's rows (complete: built whole, not cut by a cancellation) and the notes that came
    // before them; or notes alone.
    struct item
    {
        QList<ics_note> notes;
        std::optional<takeout_rows> rows;
        bool complete = true;

        // The bytes the texts of the rows take in a block (packed_text_size).
        qsizetype packed_size() const;
        // Moves the texts of the rows into `block`, which has room for packed_size() bytes and outlives
        // them (pack_texts).
        void pack_into(char* block);
    };

    struct batch
    {
        QList<item> items;
        qsizetype bytes = 0;
        // The blocks the texts of the items' rows lie in, once added: the storing thread reads each
        // event's texts in one pass, and the reading thread frees the texts' own small blocks while it
        // still holds them in its cache.
        QList<QByteArray> text_blocks;
    };

    static constexpr qsizetype max_bytes_in_flight = 2 * 1024 * 1024;
    static constexpr qsizetype max_items_in_batch = 64;
    static constexpr qsizetype max_batch_bytes = 256 * 1024;
    static constexpr qsizetype text_block_size = 64 * 1024; // below the allocator's mmap threshold

    // Reading side: adds an item of about `bytes` to the batch being gathered, its rows' texts moved
    // into the batch's blocks, and hands the batch over once it is full. False once the storing side
    // has stopped.
    bool add(item&& entry, qsizetype bytes);
    // Reading side, at the end of the file: hands over what is gathered; nothing is added after.
    void close();

    // Storing side: the next batch, waiting for it; false once the queue is closed and empty.
    bool take(batch* next);
    // Storing side: the last batch taken is stored. Its rows are freed on the reading side, which made
    // them: freeing them here would take the storing thread as long as building them took the other.
    void stored(batch&& done);
    // Storing side: nothing more is stored; the reading side's next add says so.
    void stop();

  private:
    void pack(item& entry);
    bool hand_over();
    void recycle(QList<batch>* stored);

    static constexpr qsizetype max_spare_lists = 4;
    static constexpr qsizetype max_spare_blocks = 8;

    // The reading side's own: the batch being gathered, the room left in the block its texts go to, and
    // what stored batches leave to be used again.
    batch gathering;
    char* block_room = nullptr;
    qsizetype block_room_size = 0;
    QList<QList<item>> spare_lists;
    QList<QByteArray> spare_blocks;
    // The standard library's, not Qt's: ThreadSanitizer sees their waits, and so checks this queue.
    std::mutex mutex;
    std::condition_variable changed;
    QList<batch> queued;
    QList<batch> spent; // stored, to be freed by the reading side
    qsizetype bytes_in_flight = 0;
    bool closed = false;
    bool stopped = false;
};

#endif
