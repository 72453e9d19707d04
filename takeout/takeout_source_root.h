#ifndef TAKEOUT_SOURCE_ROOT_H
#define TAKEOUT_SOURCE_ROOT_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Where a Takeout source's calendar lies: the folder its paths are shown below, and the calendar
// folders found there.
struct takeout_source_root
{
    QString root;                       // absolute, ends in "/"
    QList<QByteArray> calendar_folders; // the file system's bytes
    QString layout;                     // how the source was understood, for the run's record
    bool by_content = false;            // no folder named Calendar: folders of Google Calendar exports
    // Google messages saved from mail (METHOD:REQUEST...) met where calendar folders were looked for by
    // content: evidence, recorded and never read as calendars.
    QList<QByteArray> saved_messages;

    QStringList shown_folders() const; // as shown (undecodable bytes as \xHH)
};

#endif
