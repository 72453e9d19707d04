#ifndef ICS_VALUE_ARENA_H
#define ICS_VALUE_ARENA_H

#include <QByteArray>
#include <QByteArrayView>

// Copies of an event's short values, many to a block: each copy is a QByteArray that holds a reference
// to its block, so a value lives as long as it is held, wherever it goes, and is copied away from the
// block when it is changed. A block no value holds any more is filled again from its start. A file's
// event has some forty short values; each in an allocation of its own cost more than reading it.
class ics_value_arena
{
  public:
    ics_value_arena() = default;
    // Two arenas filling one block would write over each other's values.
    ics_value_arena(const ics_value_arena&) = delete;
    ics_value_arena& operator=(const ics_value_arena&) = delete;
    ics_value_arena(ics_value_arena&&) = default;
    ics_value_arena& operator=(ics_value_arena&&) = default;

    static constexpr qsizetype block_size = 8 * 1024;
    static constexpr qsizetype max_shared_size = 512; // longer values get an allocation of their own

    // The bytes of `value`, followed by a '\0'; an empty view gives what QByteArrayView::toByteArray would.
    QByteArray copy(QByteArrayView value);

  private:
    QByteArray block;
    qsizetype used = 0;
};

#endif
