#ifndef RESULT_FIELD_H
#define RESULT_FIELD_H

// One column of a typed row: its name in the schema and the member that holds its value. A row type
// lists its fields once; the writer binds them by name to whatever statement its table declares.

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <variant>

// NULL, an integer, or text (UTF-8) that stays in its row: values are bound without a copy.
using result_value = std::variant<std::monostate, qint64, const QByteArray*>;

template <typename row> struct result_field
{
    const char* column;
    std::variant<QByteArray row::*, qint64 row::*, std::optional<qint64> row::*,
                 std::optional<QByteArray> row::*>
        member;

    result_value value_of(const row& values) const
    {
        return std::visit(
            [&values](auto pointer) -> result_value
            {
                const auto& value = values.*pointer;
                using type = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<type, QByteArray>)
                    return &value;
                else if constexpr (std::is_same_v<type, qint64>)
                    return value;
                else if constexpr (std::is_same_v<type, std::optional<QByteArray>>)
                    return value ? result_value(&*value) : result_value();
                else
                    return value ? result_value(*value) : result_value();
            },
            member);
    }
};

#endif
