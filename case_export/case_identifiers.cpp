#include "case_export/case_identifiers.h"

const QUuid& case_identifiers::name_space()
{
    // The namespace of our names, itself named in the URL namespace of RFC 4122.
    static const QUuid space =
        QUuid::createUuidV5(QUuid("6ba7b811-9dad-11d1-80b4-00c04fd430c8"), QString("gcal-tools:case-export"));
    return space;
}

QString case_identifiers::of(const QString& kind, const QString& key)
{
    return "kb:" + kind + "-" +
           QUuid::createUuidV5(name_space(), kind + "\n" + key).toString(QUuid::WithoutBraces);
}

QString case_identifiers::part(const QString& owner, const QString& kind)
{
    return of(kind, owner);
}
