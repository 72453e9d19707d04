#ifndef RESULT_FIELD_H
#define RESULT_FIELD_H

// One column of a typed row: its name in the schema and the member that holds its value. A row type
// lists its fields once; the writer binds them by name to whatever statement its table declares.

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <optional>
#include <type_traits>
#include <variant>

// How a field holds its value, and where in its row: the writer walks a row's fields by these, without
// a visit of each member pointer for every value.
enum class result_field_kind : quint8
{
    text,
    optional_text,
    integer,
    optional_integer
};

struct result_field_place
{
    qint32 offset = 0; // bytes from the start of the row
    result_field_kind kind = result_field_kind::text;
};

template <typename row> struct result_field
{
    const char* column;
    std::variant<QByteArray row::*, qint64 row::*, std::optional<qint64> row::*,
                 std::optional<QByteArray> row::*>
        member;

    result_field_place place() const
    {
        static const row sample{};
        return std::visit(
            [](auto pointer)
            {
                const auto& value = sample.*pointer;
                using type = std::decay_t<decltype(value)>;
                result_field_place found;
                found.offset =
                    qint32(reinterpret_cast<const char*>(&value) - reinterpret_cast<const char*>(&sample));
                if constexpr (std::is_same_v<type, QByteArray>)
                    found.kind = result_field_kind::text;
                else if constexpr (std::is_same_v<type, std::optional<QByteArray>>)
                    found.kind = result_field_kind::optional_text;
                else if constexpr (std::is_same_v<type, qint64>)
                    found.kind = result_field_kind::integer;
                else
                    found.kind = result_field_kind::optional_integer;
                return found;
            },
            member);
    }
};

// Calls `take` with each text of a row (a present optional one included), in its fields' order.
template <typename row, typename function> void for_each_text(row& values, function take)
{
    using plain = std::remove_const_t<row>;
    for (const result_field<plain>& field : plain::fields())
    {
        if (const auto* text = std::get_if<QByteArray plain::*>(&field.member))
            take(values.**text);
        else if (const auto* optional = std::get_if<std::optional<QByteArray> plain::*>(&field.member))
        {
            if (values.**optional)
                take(*(values.**optional));
        }
    }
}

// The bytes of a row's texts, and their copy into a block: each text then points into the block,
// followed there by a '\0'. For rows one thread builds and another stores: their texts in one block are
// read in one pass, and their many small blocks are freed at once by the thread that made them. The
// block must outlive the row's texts; an empty text stays as it is.
template <typename row> qsizetype packed_text_size(const row& values)
{
    qsizetype size = 0;
    for_each_text(values, [&size](const QByteArray& text) { size += text.isEmpty() ? 0 : text.size() + 1; });
    return size;
}

template <typename row> void pack_texts(row& values, char** cursor)
{
    for_each_text(values,
                  [cursor](QByteArray& text)
                  {
                      if (text.isEmpty())
                          return;
                      const qsizetype size = text.size();
                      std::memcpy(*cursor, text.constData(), size_t(size));
                      (*cursor)[size] = '\0';
                      text = QByteArray::fromRawData(*cursor, size);
                      *cursor += size + 1;
                  });
}

#endif
