#ifndef ICS_NOTE_H
#define ICS_NOTE_H

#include <QByteArray>

// A text about a file as it was read. A cut note tells that part of the file's content is not kept as
// written (a line or a value cut at a limit, a list cut at its length, bytes that could not be read): the
// file was read in part, and its custody must say so.
struct ics_note
{
    QByteArray text;
    bool cut = false;
};

#endif
