#ifndef ICS_CONTENT_LINE_H
#define ICS_CONTENT_LINE_H

// One unfolded iCalendar content line, split as the grammar writes it:
//   name *(";" param-name "=" param-value *("," param-value)) ":" value
// A parameter value in double quotes may hold ",", ";" and ":"; its colon does not end the
// parameters. Views point into the line, which must outlive the object; nothing is copied until a
// parameter value is asked for. The parameters are split once, when the first is asked for: a guest's
// line is asked for six of them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>

class ics_content_line
{
  public:
    // False when the line has no name or no colon ending its parameters.
    bool parse(QByteArrayView line);

    QByteArrayView name() const { return name_view; }
    // Names are case-insensitive; `upper` is the upper-case spelling.
    bool is(QByteArrayView upper) const { return same_name(name_view, upper); }
    bool has_parameters() const { return !parameters_view.isEmpty(); }
    // Everything between the name and the value, starting with ";" (empty without parameters).
    QByteArrayView raw_parameters() const { return parameters_view; }
    // The value as written, ASCII white space at both ends removed.
    QByteArrayView value() const { return value_view; }

    // The first value of the parameter `upper_name` (names case-insensitive), quotes removed and
    // caret escapes decoded; empty when absent.
    QByteArray parameter(QByteArrayView upper_name) const;
    bool has_parameter(QByteArrayView upper_name) const;
    // Every value of the parameter (a comma-separated list), each unquoted and decoded.
    QList<QByteArray> parameter_values(QByteArrayView upper_name) const;

    // Each parameter's name, as written, and its raw text after "=", in order.
    struct raw_parameter
    {
        QByteArrayView name;
        QByteArrayView values;
    };
    QList<raw_parameter> parameters() const;
    // Steps through the parameters in order, without keeping them: `at` starts at 0; false past the
    // last. For a reader that wants several of one line's parameters: one pass instead of a search each.
    bool next_parameter(qsizetype* at, raw_parameter* parameter) const;

    // What parameter() and parameter_values() make of a parameter's raw text.
    static QByteArray first_value(QByteArrayView raw);
    static QList<QByteArray> all_values(QByteArrayView raw);

    // Inline: every line is matched against several names.
    static bool same_name(QByteArrayView written, QByteArrayView upper)
    {
        if (written.size() != upper.size())
            return false;
        for (qsizetype i = 0; i < written.size(); ++i)
        {
            const char c = written[i];
            if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != upper[i])
                return false;
        }
        return true;
    }
    static QByteArrayView ascii_trimmed(QByteArrayView text);
    static QByteArray unquoted(QByteArrayView value);

  private:
    // The parameters kept split; those of a line that has more are searched in its text, so that a
    // line of a million parameters costs no memory.
    static constexpr qsizetype max_split_parameters = 16;

    bool find_parameter(QByteArrayView upper_name, QByteArrayView* values) const;
    void split_parameters() const;

    QByteArrayView name_view;
    QByteArrayView parameters_view;
    QByteArrayView value_view;
    mutable bool parameters_split = false;
    mutable QVarLengthArray<raw_parameter, max_split_parameters> split;
    mutable qsizetype unsplit_from = 0; // where the parameters past the split ones start; 0: none
};

#endif
