// Series expansion: rules through libical in the event's zone, UNTIL as an instant, DTSTART, RDATE,
// EXDATE and EXRULE, the horizon, the window and the occurrence cap; rules libical refuses, occurrences
// libical gives that break their rule (checked against python-dateutil), and libical's last year.

#include "ics/ics_zone_resolver.h"
#include "timeline/timeline_rule_check.h"
#include "timeline/timeline_rule_iterator.h"
#include "timeline/timeline_series_expander.h"

#include <QDateTime>
#include <QProcess>
#include <QtTest>

#include <ctime>

namespace
{
// Reads an ISO 8601 string with Qt::ISODate and returns epoch seconds. A trailing Z makes it UTC,
// so "2024-01-01T10:00:00Z" gives 1704103200.
qint64 seconds_of(const QString& iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toSecsSinceEpoch();
}

// An empty string stands for "no bound". It is used for the horizon and window columns, so an
// empty cell reaches the expander as std::nullopt.
std::optional<qint64> optional_seconds(const QString& iso)
{
    return iso.isEmpty() ? std::nullopt : std::optional<qint64>(seconds_of(iso));
}

// Turns ISO strings into a comma-joined list of epoch seconds, the form given to the row's rdate
// and exdate. For example, {"2024-01-02T10:00:00Z"} becomes "1704189600", and an empty list
// becomes an empty string.
QString instant_list(const QStringList& isos)
{
    QStringList seconds;
    for (const QString& iso : isos)
        seconds << QString::number(seconds_of(iso));
    return seconds.join(',');
}

// Builds a libical start from icaltime_null_time, so every field not set here keeps that zeroed
// value. An all-day start is a date at 00:00 with is_date set. A timed start is 09:15 with no zone
// attached.
icaltimetype libical_start(QDate date, bool all_day)
{
    icaltimetype start = icaltime_null_time();
    start.year = date.year();
    start.month = date.month();
    start.day = date.day();
    start.is_date = all_day ? 1 : 0;
    start.hour = all_day ? 0 : 9;
    start.minute = all_day ? 0 : 15;
    return start;
}

// The first `limit` occurrences straight from libical's iterator, as "yyyy-MM-dd HH:mm:ss".
QStringList libical_occurrences(const icalrecurrencetype& rule, const icaltimetype& start, int limit)
{
    // The loop ends at libical's null time, which marks the end of the iteration, or once `limit`
    // strings have been taken. Each value's fields are printed as UTC, so no zone shifts the wall
    // values libical returned.
    QStringList occurrences;
    icalrecur_iterator* iterator = icalrecur_iterator_new(rule, start);
    for (icaltimetype next = icalrecur_iterator_next(iterator);
         !icaltime_is_null_time(next) && occurrences.size() < limit; next = icalrecur_iterator_next(iterator))
        occurrences << QDateTime(QDate(next.year, next.month, next.day),
                                 QTime(next.hour, next.minute, next.second), Qt::UTC)
                           .toString("yyyy-MM-dd HH:mm:ss");
    // The iterator comes from icalrecur_iterator_new and must be freed here after the loop.
    icalrecur_iterator_free(iterator);
    return occurrences;
}

// Renders epoch seconds as UTC ISO strings ending in Z, the same spelling as the expected lists.
// This lets QCOMPARE show readable differences.
QStringList isos_of(const QList<qint64>& seconds)
{
    QStringList isos;
    for (const qint64 s : seconds)
        isos << QDateTime::fromSecsSinceEpoch(s, Qt::UTC).toString(Qt::ISODate);
    return isos;
}
} // namespace

// A Qt data-driven test: each *_data slot declares columns and rows, and the slot of the same name
// fetches one row per run.
class tst_timeline_series : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void expansion_data();
    void expansion();
    void wall_clock_kept();
    void exclusion_rules_data();
    void exclusion_rules();
    void last_year_of_the_iterator_data();
    void last_year_of_the_iterator();
    void rule_check_data();
    void rule_check();
    void rules_agree_with_dateutil_data();
    void rules_agree_with_dateutil();
    void unreadable_start_data();
    void unreadable_start();
    void repetition_is_libicals_data();
    void repetition_is_libicals();
};

// Runs once before any test. Every expected all-day or floating instant below depends on this
// zone. For example, 2024-03-05 at midnight in New York is 05:00Z under the winter offset, and
// 2024-03-12 is 04:00Z after the March change.
void tst_timeline_series::initTestCase()
{
    // All-day and floating values are the machine's wall clock.
    qputenv("TZ", "America/New_York");
    // tzset makes the C library read TZ again after qputenv. Without it, local-time conversions
    // could keep the zone the process started with.
    tzset();
}

// Columns: rrule may hold several rules separated by newlines. dtstart is as written in the file,
// and tzid is its zone or empty. The rdates and exdates are ISO instants. horizon bounds only
// rules with neither COUNT nor UNTIL. until is the window end. cap limits the occurrences, cut is
// the expected cut_at_cap, and problems is the expected number of reported problems.
void tst_timeline_series::expansion_data()
{
    QTest::addColumn<QString>("rrule");
    QTest::addColumn<QString>("dtstart");
    QTest::addColumn<QString>("tzid");
    QTest::addColumn<QStringList>("rdates");
    QTest::addColumn<QStringList>("exdates");
    QTest::addColumn<QString>("horizon");
    QTest::addColumn<QString>("until");
    QTest::addColumn<int>("cap");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("problems");

    // Empty list used for rows that have no RDATE or EXDATE.
    const QStringList none;
    // Berlin is UTC+1 until 31 March 2024 and UTC+2 after it. So 09:15 local is 08:15Z for the
    // first two weeks and 07:15Z for the last two.
    QTest::newRow("weekly across the Berlin spring change stays 09:15 local")
        << "FREQ=WEEKLY;COUNT=4"
        << "20240319T091500"
        << "Europe/Berlin" << none << none << ""
        << "" << 100
        << QStringList{"2024-03-19T08:15:00Z", "2024-03-26T08:15:00Z", "2024-04-02T07:15:00Z",
                       "2024-04-09T07:15:00Z"}
        << false << 0;
    // The third occurrence, 09:15 CEST on 2 April, is exactly 07:15Z. Equal to UNTIL, it is kept.
    QTest::newRow("UNTIL in UTC is inclusive")
        << "FREQ=WEEKLY;UNTIL=20240402T071500Z"
        << "20240319T091500"
        << "Europe/Berlin" << none << none << ""
        << "" << 100 << QStringList{"2024-03-19T08:15:00Z", "2024-03-26T08:15:00Z", "2024-04-02T07:15:00Z"}
        << false << 0;
    // One second earlier than that instant drops the third occurrence.
    QTest::newRow("UNTIL in UTC a second before the occurrence")
        << "FREQ=WEEKLY;UNTIL=20240402T071459Z"
        << "20240319T091500"
        << "Europe/Berlin" << none << none << ""
        << "" << 100 << QStringList{"2024-03-19T08:15:00Z", "2024-03-26T08:15:00Z"} << false << 0;
    // A floating UNTIL of 09:15 is read in Europe/Berlin, giving the same 07:15Z as the UTC row
    // above, so the same three occurrences result.
    QTest::newRow("floating UNTIL is a wall clock of the zone")
        << "FREQ=WEEKLY;UNTIL=20240402T091500"
        << "20240319T091500"
        << "Europe/Berlin" << none << none << ""
        << "" << 100 << QStringList{"2024-03-19T08:15:00Z", "2024-03-26T08:15:00Z", "2024-04-02T07:15:00Z"}
        << false << 0;
    // The second Thursdays at 19:00 New York time are 11 January and 8 February, both UTC-5, so
    // they fall on the next UTC day at 00:00. On 14 March the zone is UTC-4, giving 23:00Z.
    QTest::newRow("monthly on the second Thursday across the New York change")
        << "FREQ=MONTHLY;BYDAY=2TH;COUNT=3"
        << "20240111T190000"
        << "America/New_York" << none << none << ""
        << "" << 100 << QStringList{"2024-01-12T00:00:00Z", "2024-02-09T00:00:00Z", "2024-03-14T23:00:00Z"}
        << false << 0;
    // There is no 29 February in 2021 to 2023, so COUNT=2 reaches 2024.
    QTest::newRow("yearly on 29 February skips the common years")
        << "FREQ=YEARLY;COUNT=2"
        << "20200229T120000Z"
        << "" << none << none << ""
        << "" << 100 << QStringList{"2020-02-29T12:00:00Z", "2024-02-29T12:00:00Z"} << false << 0;
    QTest::newRow("daily with COUNT in UTC")
        << "FREQ=DAILY;COUNT=3"
        << "20240101T100000Z"
        << "" << none << none << ""
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-01-02T10:00:00Z", "2024-01-03T10:00:00Z"}
        << false << 0;
    // The RDATEs are out of order, and 3 January also comes from the rule. The result is sorted,
    // lists 3 January once, and drops the EXDATE of 2 January.
    QTest::newRow("RDATE added, EXDATE taken out")
        << "FREQ=DAILY;COUNT=3"
        << "20240101T100000Z"
        << "" << QStringList{"2024-01-10T10:00:00Z", "2024-01-03T10:00:00Z"}
        << QStringList{"2024-01-02T10:00:00Z"} << ""
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-01-03T10:00:00Z", "2024-01-10T10:00:00Z"}
        << false << 0;
    // With no rule, only DTSTART and the RDATEs remain.
    QTest::newRow("RDATE alone: DTSTART and the dates")
        << ""
        << "20240101T100000Z"
        << "" << QStringList{"2024-02-01T09:00:00Z"} << none << ""
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-02-01T09:00:00Z"} << false << 0;
    // The horizon equals the third occurrence, and that occurrence is kept.
    QTest::newRow("endless rule stops at the horizon, inclusive")
        << "FREQ=DAILY"
        << "20240101T100000Z"
        << "" << none << none << "2024-01-03T10:00:00Z"
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-01-02T10:00:00Z", "2024-01-03T10:00:00Z"}
        << false << 0;
    // The horizon of noon on the first day would leave one occurrence if it applied. COUNT still
    // gives all three.
    QTest::newRow("the horizon does not cut a rule with COUNT")
        << "FREQ=DAILY;COUNT=3"
        << "20240101T100000Z"
        << "" << none << none << "2024-01-01T12:00:00Z"
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-01-02T10:00:00Z", "2024-01-03T10:00:00Z"}
        << false << 0;
    // The window ends at 2024-01-03T10:00Z, exclusive. The rule's occurrence at that instant and
    // the RDATE of 5 January are dropped, and the RDATE of 2 January 00:00 sorts between rule
    // occurrences. cut stays false because the cap is not what stopped the expansion.
    QTest::newRow("the window's end cuts every rule, exclusive")
        << "FREQ=DAILY;COUNT=10"
        << "20240101T100000Z"
        << "" << QStringList{"2024-01-05T00:00:00Z", "2024-01-02T00:00:00Z"} << none << ""
        << "2024-01-03T10:00:00Z" << 100
        << QStringList{"2024-01-01T10:00:00Z", "2024-01-02T00:00:00Z", "2024-01-02T10:00:00Z"} << false << 0;
    // The daily rule gives 1 and 2 January, and the weekly rule gives 1 and 8 January. 1 January
    // appears once.
    QTest::newRow("two rules merged, each instant once")
        << "FREQ=DAILY;COUNT=2\nFREQ=WEEKLY;COUNT=2"
        << "20240101T100000Z"
        << "" << none << none << ""
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-01-02T10:00:00Z", "2024-01-08T10:00:00Z"}
        << false << 0;
    // The DTSTART has no T, so the series is all-day at New York midnight: 05:00Z on 5 March, and
    // 04:00Z on 12 March after the change.
    QTest::newRow("all-day weekly at the machine's midnight")
        << "FREQ=WEEKLY;COUNT=2"
        << "20240305"
        << "" << none << QStringList() << ""
        << "" << 100 << QStringList{"2024-03-05T05:00:00Z", "2024-03-12T04:00:00Z"} << false << 0;
    // The UNTIL date 2023-03-15 includes that day. The EXDATE removes 2021, and exdates() must
    // return that same instant.
    QTest::newRow("all-day yearly with an UNTIL date")
        << "FREQ=YEARLY;UNTIL=20230315"
        << "20200315"
        << "" << none << QStringList{"2021-03-15T04:00:00Z"} << ""
        << "" << 100 << QStringList{"2020-03-15T04:00:00Z", "2022-03-15T04:00:00Z", "2023-03-15T04:00:00Z"}
        << false << 0;
    // A SECONDLY rule with no end is stopped by a cap of 4, and cut_at_cap reports it.
    QTest::newRow("a hostile rule stops at the cap")
        << "FREQ=SECONDLY"
        << "20240101T000000Z"
        << "" << none << none << ""
        << "" << 4
        << QStringList{"2024-01-01T00:00:00Z", "2024-01-01T00:00:01Z", "2024-01-01T00:00:02Z",
                       "2024-01-01T00:00:03Z"}
        << true << 0;
    // The extended form with dashes and colons is read like the basic form, as 09:15 Berlin summer
    // time, which is 07:15Z.
    QTest::newRow("DTSTART with dashes, as the reader reads it")
        << "FREQ=DAILY;COUNT=2"
        << "2024-07-16T09:15:00"
        << "Europe/Berlin" << none << none << ""
        << "" << 100 << QStringList{"2024-07-16T07:15:00Z", "2024-07-17T07:15:00Z"} << false << 0;
    // A dashed date without T is all-day, at New York midnight under the winter offset.
    QTest::newRow("a dashed date is all-day")
        << "FREQ=DAILY;COUNT=2"
        << "2024-03-05"
        << "" << none << none << ""
        << "" << 100 << QStringList{"2024-03-05T05:00:00Z", "2024-03-06T05:00:00Z"} << false << 0;
    // With a TZID, the trailing Z is ignored and 09:15 stays Berlin wall time (UTC+2 in July), not
    // 09:15Z.
    QTest::newRow("TZID with a final Z is the zone's wall clock")
        << "FREQ=DAILY;COUNT=2"
        << "20240716T091500Z"
        << "Europe/Berlin" << none << none << ""
        << "" << 100 << QStringList{"2024-07-16T07:15:00Z", "2024-07-17T07:15:00Z"} << false << 0;
    // libical does not accept FORTNIGHTLY. One problem is reported, and the occurrences are just
    // DTSTART and the RDATE.
    QTest::newRow("a rule libical refuses is named; DTSTART and RDATE stand")
        << "FREQ=FORTNIGHTLY"
        << "20240101T100000Z"
        << "" << QStringList{"2024-01-15T10:00:00Z"} << none << ""
        << "" << 100 << QStringList{"2024-01-01T10:00:00Z", "2024-01-15T10:00:00Z"} << false << 1;
}

// Builds a series row from the row's columns and expands it with the row's cap. Wall date and time
// are turned into instants by an ics_zone_resolver for the row's tzid. The test then checks the
// occurrences, the echoed EXDATEs, the cap flag, the all-day flag and the problem count.
void tst_timeline_series::expansion()
{
    QFETCH(QString, rrule);
    QFETCH(QString, dtstart);
    QFETCH(QString, tzid);
    QFETCH(QStringList, rdates);
    QFETCH(QStringList, exdates);
    QFETCH(QString, horizon);
    QFETCH(QString, until);
    QFETCH(int, cap);
    QFETCH(QStringList, expected);
    QFETCH(bool, cut);
    QFETCH(int, problems);

    timeline_series_row series;
    series.present = true;
    series.rrule = rrule;
    series.dtstart_as_written = dtstart;
    series.dtstart_tzid = tzid;
    series.rdate = instant_list(rdates);
    series.exdate = instant_list(exdates);
    ics_zone_resolver zones;
    // The zone bytes live outside the lambda, which captures them by reference for as long as
    // expand runs.
    const QByteArray zone = tzid.toUtf8();
    timeline_series_expander expander(cap);
    QVERIFY(expander.expand(
        series, [&](QDate date, QTime time) { return zones.epoch_of(date, time, zone); },
        optional_seconds(horizon), optional_seconds(until)));

    QList<qint64> got;
    for (const timeline_occurrence& occurrence : expander.occurrences())
        got << occurrence.seconds;
    QCOMPARE(isos_of(got), expected);
    QCOMPARE(isos_of(expander.exdates()), exdates);
    QCOMPARE(expander.cut_at_cap(), cut);
    // All-day is expected exactly when DTSTART has no T, so it holds for "20240305" and
    // "2024-03-05".
    QCOMPARE(expander.all_day(), !dtstart.contains('T'));
    // On failure, the joined problem texts are printed, showing which problems were raised.
    QVERIFY2(expander.problems().size() == problems, qPrintable(expander.problems().join(" | ")));
}

// The series is daily from Thursday 2024-06-06 09:00Z, seven days. Each EXRULE is expanded from
// that same DTSTART, and the instants it gives are removed.
void tst_timeline_series::exclusion_rules_data()
{
    QTest::addColumn<QString>("exrule");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("weekends out of a daily rule")
        << "FREQ=WEEKLY;BYDAY=SA,SU"
        << QStringList{"2024-06-06T09:00:00Z", "2024-06-07T09:00:00Z", "2024-06-10T09:00:00Z",
                       "2024-06-11T09:00:00Z", "2024-06-12T09:00:00Z"};
    // Weekends remove 8 and 9 June. Every second day from 6 June removes 6, 8, 10 and 12 June.
    // Only 7 and 11 June remain.
    QTest::newRow("two exclusion rules") << "FREQ=WEEKLY;BYDAY=SA,SU\nFREQ=DAILY;INTERVAL=2"
                                         << QStringList{"2024-06-07T09:00:00Z", "2024-06-11T09:00:00Z"};
    // This rule gives only 10:00 occurrences, and no occurrence of the 09:00 series matches one,
    // so all seven remain.
    QTest::newRow("an exclusion rule that never meets an occurrence")
        << "FREQ=DAILY;BYHOUR=10"
        << QStringList{"2024-06-06T09:00:00Z", "2024-06-07T09:00:00Z", "2024-06-08T09:00:00Z",
                       "2024-06-09T09:00:00Z", "2024-06-10T09:00:00Z", "2024-06-11T09:00:00Z",
                       "2024-06-12T09:00:00Z"};
}

// RFC 2445's EXRULE, still written by older producers: its occurrences are none of the series'.
void tst_timeline_series::exclusion_rules()
{
    QFETCH(QString, exrule);
    QFETCH(QStringList, expected);
    timeline_series_row series;
    series.present = true;
    series.rrule = "FREQ=DAILY;COUNT=7";
    series.exrule = exrule;
    series.dtstart_as_written = "20240606T090000Z";
    timeline_series_expander expander(100);
    // The callback returns epoch 0, and none of the expected instants is 0. For a DTSTART ending
    // in Z with no TZID, the instants therefore do not come from this callback.
    QVERIFY(expander.expand(
        series, [](QDate, QTime) { return qint64(0); }, std::nullopt, std::nullopt));
    QList<qint64> got;
    for (const timeline_occurrence& occurrence : expander.occurrences())
        got << occurrence.seconds;
    QCOMPARE(isos_of(got), expected);
    QVERIFY(expander.problems().isEmpty());
}

// libical's iterator ends after 2582; a rule that goes on is said to be cut there, one that ends
// before is not.
void tst_timeline_series::last_year_of_the_iterator_data()
{
    // DTSTART is 2580-01-01 09:00Z in every row, and each last occurrence is in 2582. cut tells
    // whether the rule would have gone on past libical's end.
    QTest::addColumn<QString>("rrule");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("cut");
    // An UNTIL in 2700 would continue past 2582, so the expansion is cut.
    QTest::newRow("UNTIL after 2582") << "FREQ=YEARLY;UNTIL=27000101T000000Z"
                                      << "2582-01-01T09:00:00Z" << true;
    // 200 yearly occurrences would reach far past 2582.
    QTest::newRow("COUNT past 2582") << "FREQ=YEARLY;COUNT=200"
                                     << "2582-01-01T09:00:00Z" << true;
    // UNTIL in mid-2582 already ends the rule at the 2582 occurrence.
    QTest::newRow("UNTIL within 2582") << "FREQ=YEARLY;UNTIL=25820601T000000Z"
                                       << "2582-01-01T09:00:00Z" << false;
    // COUNT=3 gives 2580, 2581 and 2582 and then ends by itself.
    QTest::newRow("COUNT reached") << "FREQ=YEARLY;COUNT=3"
                                   << "2582-01-01T09:00:00Z" << false;
}

void tst_timeline_series::last_year_of_the_iterator()
{
    QFETCH(QString, rrule);
    QFETCH(QString, last);
    QFETCH(bool, cut);
    timeline_series_row series;
    series.present = true;
    series.rrule = rrule;
    series.dtstart_as_written = "25800101T090000Z";
    // A cap of 1000 is far above the three years expanded here, so the cap does not stop these
    // rows.
    timeline_series_expander expander(1000);
    QVERIFY(expander.expand(
        series, [](QDate, QTime) { return qint64(0); }, std::nullopt, std::nullopt));
    // occurrences() must not be empty here, since last() is taken.
    QCOMPARE(isos_of({expander.occurrences().last().seconds}), QStringList{last});
    QCOMPARE(expander.cut_at_last_year(), cut);
}

// Each row checks one date and time against a rule's BY parts with timeline_rule_check. For
// example, 2024 has Monday 1 January, so its 20th Monday is 19 weeks later, 13 May, and 20 May is
// the 21st.
void tst_timeline_series::rule_check_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("occurrence"); // yyyy-MM-ddTHH:mm:ss, or a date for an all-day rule
    QTest::addColumn<bool>("accepted");
    const QString week_one = "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO";
    // Days libical 3.0 gives for this rule: a Tuesday, and a Tuesday of week 53.
    QTest::newRow("week 1: Tuesday 2019-12-31") << week_one << "2019-12-31T09:00:00" << false;
    // 2026-12-29 is a Tuesday, so BYDAY=MO rejects it whatever its week.
    QTest::newRow("week 1: Tuesday 2026-12-29") << week_one << "2026-12-29T09:00:00" << false;
    // Under Monday weeks, 28 December 2026 starts week 53 of 2026, not week 1.
    QTest::newRow("week 1: Monday 2026-12-28 is week 53") << week_one << "2026-12-28T09:00:00" << false;
    QTest::newRow("week 1: Monday 2019-12-30 is week 1 of 2020") << week_one << "2019-12-30T09:00:00" << true;
    QTest::newRow("week 1: Monday 2021-01-04") << week_one << "2021-01-04T09:00:00" << true;
    // With weeks starting Sunday, 30 December 2019 still falls in the first week of 2020. 6
    // January falls in the second week.
    QTest::newRow("weeks from Sunday: 2019-12-30 is in week 1") << week_one + ";WKST=SU"
                                                                << "2019-12-30T09:00:00" << true;
    QTest::newRow("weeks from Sunday: 2020-01-06 is in week 2") << week_one + ";WKST=SU"
                                                                << "2020-01-06T09:00:00" << false;
    // The last ISO week of 2021 ends on Sunday 2 January 2022, and that Sunday is accepted. Sunday
    // 24 December 2023 ends the week before 2023's last.
    QTest::newRow("last week: Sunday 2022-01-02 ends 2021's") << "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU"
                                                              << "2022-01-02T09:00:00" << true;
    QTest::newRow("last week: Sunday 2023-12-24 is one before") << "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU"
                                                                << "2023-12-24T09:00:00" << false;
    // BYMONTHDAY=-1 counts from the month's end, so in leap-year February it is 29 February, not
    // the 28th.
    QTest::newRow("last day of February in a leap year") << "FREQ=MONTHLY;BYMONTHDAY=-1"
                                                         << "2024-02-29T09:00:00" << true;
    QTest::newRow("a day before the last") << "FREQ=MONTHLY;BYMONTHDAY=-1"
                                           << "2024-02-28T09:00:00" << false;
    // BYYEARDAY=-1 in 2024, a leap year, is day 366, 31 December. 30 December is day 365.
    QTest::newRow("day 366") << "FREQ=YEARLY;BYYEARDAY=-1"
                             << "2024-12-31T09:00:00" << true;
    QTest::newRow("day 365 of a leap year") << "FREQ=YEARLY;BYYEARDAY=-1"
                                            << "2024-12-30T09:00:00" << false;
    QTest::newRow("last Friday of May") << "FREQ=MONTHLY;BYDAY=-1FR"
                                        << "2024-05-31T09:00:00" << true;
    QTest::newRow("a Friday but not the last") << "FREQ=MONTHLY;BYDAY=-1FR"
                                               << "2024-05-24T09:00:00" << false;
    QTest::newRow("20th Monday of the year") << "FREQ=YEARLY;BYDAY=20MO"
                                             << "2024-05-13T09:00:00" << true;
    QTest::newRow("21st Monday of the year") << "FREQ=YEARLY;BYDAY=20MO"
                                             << "2024-05-20T09:00:00" << false;
    // -1SU under BYMONTH=3 is counted within March, so 31 March 2024 is accepted, but 28 April,
    // the last Sunday of April, is not.
    QTest::newRow("last Sunday of March counts in the month") << "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"
                                                              << "2024-03-31T02:00:00" << true;
    QTest::newRow("another month") << "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"
                                   << "2024-04-28T02:00:00" << false;
    QTest::newRow("the hour named") << "FREQ=DAILY;BYHOUR=9,17"
                                    << "2024-05-13T17:00:00" << true;
    QTest::newRow("another hour") << "FREQ=DAILY;BYHOUR=9,17"
                                  << "2024-05-13T10:00:00" << false;
    // A bare date has no hour, so BYHOUR cannot reject it.
    QTest::newRow("a date has no hour to check") << "FREQ=DAILY;BYHOUR=9"
                                                 << "2024-05-13" << true;
    // 6 May 2024 is a Monday but not the last Monday or Tuesday of May. It is accepted because
    // BYSETPOS is not checked for a single date.
    QTest::newRow("set positions are not checked one by one") << "FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1"
                                                              << "2024-05-06T09:00:00" << true;
}

// A string without T is read as an all-day date at 00:00, and a string with T is read as a local
// date and time. The rule is parsed by libical and asked whether it accepts that date and time.
void tst_timeline_series::rule_check()
{
    QFETCH(QString, rule);
    QFETCH(QString, occurrence);
    QFETCH(bool, accepted);
    const bool all_day = !occurrence.contains('T');
    const QDateTime moment = all_day ? QDateTime(QDate::fromString(occurrence, Qt::ISODate), QTime(0, 0))
                                     : QDateTime::fromString(occurrence, Qt::ISODate);
    const timeline_rule_check check(icalrecurrencetype_from_string(rule.toUtf8().constData()), all_day);
    QCOMPARE(check.accepts(moment.date(), moment.time()), accepted);
}

// BY parts at the year's edges, negative days and set positions: the occurrences are python-dateutil's,
// and RFC 5545's. libical alone gets BYWEEKNO wrong both ways: days outside the weeks (a Tuesday for
// BYDAY=MO) and days inside them left out.
void tst_timeline_series::rules_agree_with_dateutil_data()
{
    // Each row is a rule and a UTC DTSTART. The expected occurrences come from running the
    // reference script, and the shared UNTIL of 2035 keeps each list finite.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("dtstart");
    const QString until = ";UNTIL=20351231T235959Z";
    QTest::newRow("BYWEEKNO=1 Mondays, from week 1 of 2020")
        << "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO" + until << "20191230T090000Z";
    QTest::newRow("BYWEEKNO=1 Mondays, from week 2 of 2026")
        << "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO" + until << "20260105T090000Z";
    QTest::newRow("BYWEEKNO=1 Mondays with COUNT") << "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;COUNT=5"
                                                   << "20260105T090000Z";
    QTest::newRow("BYWEEKNO=1, weeks from Sunday")
        << "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;WKST=SU" + until << "20200106T090000Z";
    QTest::newRow("BYWEEKNO=53 Mondays") << "FREQ=YEARLY;BYWEEKNO=53;BYDAY=MO" + until << "20151228T090000Z";
    QTest::newRow("BYWEEKNO=-1 Sundays") << "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU" + until << "20200105T090000Z";
    QTest::newRow("BYWEEKNO=1,52 Mondays and Fridays")
        << "FREQ=YEARLY;BYWEEKNO=1,52;BYDAY=MO,FR" + until << "20191230T090000Z";
    QTest::newRow("BYWEEKNO=20, every day of the week")
        << "FREQ=YEARLY;BYWEEKNO=20" + until << "19970512T090000Z";
    QTest::newRow("last day of the year") << "FREQ=YEARLY;BYYEARDAY=-1" + until << "20201231T090000Z";
    QTest::newRow("year days 1, 100 and -100")
        << "FREQ=YEARLY;BYYEARDAY=1,100,-100" + until << "20200101T090000Z";
    QTest::newRow("last day of the month") << "FREQ=MONTHLY;BYMONTHDAY=-1" + until << "20200131T090000Z";
    QTest::newRow("third-last and 15th") << "FREQ=MONTHLY;BYMONTHDAY=-3,15" + until << "20200115T090000Z";
    QTest::newRow("the 31st skips short months")
        << "FREQ=MONTHLY;BYMONTHDAY=31" + until << "20200131T090000Z";
    QTest::newRow("last working day")
        << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1" + until << "20200131T090000Z";
    QTest::newRow("second and last Tuesday or Thursday")
        << "FREQ=MONTHLY;BYDAY=TU,TH;BYSETPOS=2,-1" + until << "20200107T090000Z";
    QTest::newRow("last Friday") << "FREQ=MONTHLY;BYDAY=-1FR" + until << "20200131T090000Z";
    QTest::newRow("20th Monday of the year") << "FREQ=YEARLY;BYDAY=20MO" + until << "19970519T090000Z";
    QTest::newRow("last Sunday of March") << "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU" + until << "20200329T020000Z";
    QTest::newRow("fortnightly, weeks from Sunday") << "FREQ=WEEKLY;WKST=SU;BYDAY=TU,SU;INTERVAL=2;COUNT=40"
                                                    << "19970902T090000Z";
    QTest::newRow("Friday the 13th") << "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13" + until << "19980213T090000Z";
    QTest::newRow("election day") << "FREQ=YEARLY;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8" + until
                                  << "19961105T090000Z";
}

// Compares the expander's occurrences with the reference script's output line for line. The test
// is skipped where python3 lacks dateutil.
void tst_timeline_series::rules_agree_with_dateutil()
{
    QFETCH(QString, rule);
    QFETCH(QString, dtstart);
    // QProcess::execute returns the exit code. Any non-zero result, including failing to start
    // python3, skips the test.
    if (QProcess::execute("/usr/bin/python3", {"-c", "import dateutil"}) != 0)
        QSKIP("python3-dateutil is not installed");
    QProcess reference;
    reference.start("/usr/bin/python3",
                    {QString(GCAL_SOURCE_DIR) + "/tests/rule_reference.py", rule, dtstart});
    // The test fails if the script has not finished within 60 seconds.
    QVERIFY(reference.waitForFinished(60000));
    QCOMPARE(reference.exitCode(), 0);
    // SkipEmptyParts drops the empty piece after the final newline, so only occurrence lines
    // remain.
    const QStringList expected =
        QString::fromLatin1(reference.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!expected.isEmpty());

    timeline_series_row series;
    series.present = true;
    series.rrule = rule;
    series.dtstart_as_written = dtstart;
    // The cap of 10000 is far above what these rules give up to 2035 or their COUNT, so each list
    // is bounded by the rule itself.
    timeline_series_expander expander(10000);
    QVERIFY(expander.expand(
        series, [](QDate, QTime) { return qint64(0); }, std::nullopt, std::nullopt));
    QList<qint64> got;
    for (const timeline_occurrence& occurrence : expander.occurrences())
        got << occurrence.seconds;
    QStringList ours = isos_of(got);
    // DTSTART is an occurrence whether or not the rule gives it; dateutil lists it only when it does.
    const QString start =
        isos_of({seconds_of(
                    QDateTime::fromString(dtstart, "yyyyMMdd'T'HHmmss'Z'").toString("yyyy-MM-ddTHH:mm:ssZ"))})
            .first();
    // removeOne drops only the first equal entry, which is enough since DTSTART is listed once.
    if (!expected.contains(start))
        ours.removeOne(start);
    QCOMPARE(ours, expected);
    QVERIFY(expander.problems().isEmpty());
}

// The wall clock of each rule occurrence is the zone's, the same 09:15 on both sides of the change.
void tst_timeline_series::wall_clock_kept()
{
    // Weekly from Sunday 2024-10-20 gives 20 and 27 October and 3 November. Berlin leaves summer
    // time early on 27 October, so only the first is UTC+2.
    timeline_series_row series;
    series.present = true;
    series.rrule = "FREQ=WEEKLY;COUNT=3";
    series.dtstart_as_written = "20241020T091500";
    series.dtstart_tzid = "Europe/Berlin";
    ics_zone_resolver zones;
    timeline_series_expander expander(100);
    QVERIFY(expander.expand(
        series, [&](QDate date, QTime time) { return zones.epoch_of(date, time, "Europe/Berlin"); },
        std::nullopt, std::nullopt));
    QCOMPARE(expander.occurrences().size(), 3);
    QList<qint64> offsets;
    for (const timeline_occurrence& occurrence : expander.occurrences())
    {
        QCOMPARE(occurrence.wall_time, QTime(9, 15));
        // Wall time read as UTC minus the instant is the zone's offset. 09:15 at 07:15Z gives
        // 7200, and 09:15 at 08:15Z gives 3600.
        offsets << QDateTime(occurrence.wall_date, occurrence.wall_time, Qt::UTC).toSecsSinceEpoch() -
                       occurrence.seconds;
    }
    QCOMPARE(offsets, (QList<qint64>{7200, 3600, 3600}));
}

// Each DTSTART must be refused: empty, an impossible month, a numeric offset instead of Z, and a
// time with no date.
void tst_timeline_series::unreadable_start_data()
{
    QTest::addColumn<QString>("dtstart");
    QTest::newRow("empty") << "";
    QTest::newRow("month 13") << "20241305T091500";
    QTest::newRow("offset instead of Z") << "20240305T091500+0100";
    QTest::newRow("time without date") << "T091500";
}

void tst_timeline_series::unreadable_start()
{
    QFETCH(QString, dtstart);
    timeline_series_row series;
    series.present = true;
    series.rrule = "FREQ=DAILY;COUNT=3";
    series.dtstart_as_written = dtstart;
    timeline_series_expander expander(100);
    // A start that cannot be read makes expand return false. No occurrences are produced, and
    // exactly one problem is recorded.
    QVERIFY(!expander.expand(
        series, [](QDate, QTime) { return qint64(0); }, std::nullopt, std::nullopt));
    QVERIFY(expander.occurrences().isEmpty());
    QCOMPARE(expander.problems().size(), 1);
}

// The repeats column is true for rules where timeline_rule_iterator reports repeated occurrences
// at least once across all starts. Rows with BYDAY ordinals, BYMONTH or BYSETPOS must report none.
void tst_timeline_series::repetition_is_libicals_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("all_day");
    QTest::addColumn<bool>("repeats"); // whether periods are repeated rather than asked of libical
    QTest::newRow("weekly, three days") << "FREQ=WEEKLY;WKST=MO;BYDAY=MO,WE,FR" << false << true;
    QTest::newRow("weekly, three days, all-day") << "FREQ=WEEKLY;BYDAY=MO,WE,FR" << true << true;
    QTest::newRow("weekly on DTSTART's day") << "FREQ=WEEKLY" << false << true;
    QTest::newRow("fortnightly, week from Sunday")
        << "FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=TU,SU" << false << true;
    QTest::newRow("every third weekend") << "FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU" << false << true;
    QTest::newRow("daily") << "FREQ=DAILY" << false << true;
    QTest::newRow("every third day") << "FREQ=DAILY;INTERVAL=3" << true << true;
    QTest::newRow("working days") << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR" << false << true;
    QTest::newRow("count ends while repeating") << "FREQ=WEEKLY;COUNT=150;BYDAY=TH" << false << true;
    QTest::newRow("monthly by weekday") << "FREQ=MONTHLY;BYDAY=2TU" << false << false;
    QTest::newRow("weekly in two months") << "FREQ=WEEKLY;BYDAY=MO;BYMONTH=1,7" << false << false;
    QTest::newRow("last weekday of the week") << "FREQ=WEEKLY;BYDAY=MO;BYSETPOS=-1" << false << false;
}

// Whatever the start (year ends, leap days, week 53, far ahead where libical takes over again), the
// occurrences are libical's own, one for one.
void tst_timeline_series::repetition_is_libicals()
{
    QFETCH(QString, rule);
    QFETCH(bool, all_day);
    QFETCH(bool, repeats);
    const icalrecurrencetype parsed = icalrecurrencetype_from_string(rule.toUtf8().constData());
    // Each start has its own limit on how many occurrences are compared.
    QList<QPair<QDate, int>> starts;
    // Starts step 47 days from December 1996 up to 2030. Since 47 leaves 5 modulo 7, successive
    // starts fall on every weekday and in every month.
    for (QDate date(1996, 12, 1); date.year() < 2031; date = date.addDays(47))
        starts << qMakePair(date, 300);
    // The added starts are a leap day, a year's last day, a Monday of ISO week 53 (2015-12-28) and
    // a date in 1700.
    for (const QDate date : {QDate(2024, 2, 29), QDate(1999, 12, 31), QDate(2015, 12, 28), QDate(1700, 3, 1)})
        starts << qMakePair(date, 300);
    starts << qMakePair(QDate(2195, 11, 30), 3000); // runs past 2199
    qint64 repeated = 0;
    for (const auto& [date, limit] : starts)
    {
        const icaltimetype start = libical_start(date, all_day);
        // Each start builds a fresh iterator from the same parsed rule.
        timeline_rule_iterator iterator(parsed, start);
        QVERIFY(iterator.is_valid());
        QStringList ours;
        QDate day;
        QTime time;
        // Our iterator is read until it has given as many occurrences as the limit or reports its
        // end, mirroring libical_occurrences.
        while (ours.size() < limit && iterator.next(&day, &time))
            ours << QDateTime(day, time, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
        // Both lists use the same UTC formatting of wall fields, so any difference in day or time
        // shows as a string difference.
        QCOMPARE(ours, libical_occurrences(parsed, start, limit));
        // The repeat counts are summed over all starts, because one start may repeat nothing while
        // another does.
        repeated += iterator.repeated();
    }
    // Only whether any repetition happened is compared, not how much.
    QCOMPARE(repeated > 0, repeats);
}

// QTEST_MAIN supplies main, which runs every private slot with its data rows.
QTEST_MAIN(tst_timeline_series)
#include "tst_timeline_series.moc"
