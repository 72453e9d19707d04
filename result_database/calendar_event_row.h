#ifndef CALENDAR_EVENT_ROW_H
#define CALENDAR_EVENT_ROW_H

#include "result_database/result_field.h"
#include "result_database/result_schema.h"

#include <QByteArray>
#include <QList>

// One row of the suite's calendar_events, every value as text (UTF-8); times are epoch seconds in
// decimal text, and a missing value is the empty text, never NULL.
struct calendar_event_row
{
    QByteArray bookmark = not_bookmarked();
    QByteArray system_user;
    QByteArray takeout_email_id;
    QByteArray previous_pro_id;
    QByteArray title;
    QByteArray location;
    QByteArray status;
    QByteArray conference_added;
    QByteArray timezone;
    QByteArray url;
    QByteArray attachment_detail;
    QByteArray event_end_date;
    QByteArray event_start_date;
    QByteArray event_creation_date;
    QByteArray event_update_date;
    QByteArray event_uid;
    QByteArray repeat_detail;
    QByteArray alert;
    QByteArray alarm_action;
    QByteArray event_last_modified;
    QByteArray end_repeat_on_date;
    QByteArray sound;
    QByteArray alert_on_date;
    QByteArray alarm_uid;
    QByteArray event_notes;
    QByteArray ics_file_path;
    QByteArray export_file_paths;
    QByteArray source_file;
    QByteArray source_count_name;
    QByteArray os_scheme_display;
    QByteArray calendar_name;

    static const result_table& table() { return result_schema::calendar_events(); }

  private:
    // One shared text: a row is made for every event.
    static const QByteArray& not_bookmarked()
    {
        static const QByteArray zero("0");
        return zero;
    }

  public:
    static const QList<result_field<calendar_event_row>>& fields();
};

#endif
