#ifndef ICS_ATTACHMENT_H
#define ICS_ATTACHMENT_H

#include <QByteArray>
#include <QList>
#include <QPair>

// An ATTACH line of an event: its value and its parameters as written (name, raw text after "="),
// in their order.
struct ics_attachment
{
    QByteArray value;
    QList<QPair<QByteArray, QByteArray>> parameters;
};

#endif
