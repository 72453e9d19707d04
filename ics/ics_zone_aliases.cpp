/*
 * Maps a zone name to the name the tz database resolves it to. It first tries the link lines of a
 * tzdata.zi, read once into a static hash. Failing that, it follows the file of that name in the
 * first zone folder holding it, taking a symbolic link's target relative to that folder. Names
 * containing ".." or starting with a slash are returned unchanged, so nothing outside the folders
 * is looked up.
 */
#include "ics/ics_zone_aliases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace
{
const char* const zone_folders[] = {"/usr/share/zoneinfo", "/usr/lib/zoneinfo", "/usr/share/lib/zoneinfo"};

QHash<QString, QString> listed_links()
{
    QHash<QString, QString> links;
    for (const char* folder : zone_folders)
    {
        QFile listing(QString::fromLatin1(folder) + "/tzdata.zi");
        if (!listing.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!listing.atEnd())
        {
            // simplified() collapses runs of whitespace, so "L America/New_York US/Eastern" splits
            // into three words and maps US/Eastern to America/New_York.
            const QList<QByteArray> words = listing.readLine().simplified().split(' ');
            if (words.size() == 3 && words.at(0) == "L")
                links.insert(QString::fromUtf8(words.at(2)), QString::fromUtf8(words.at(1)));
        }
        // Only the first folder whose tzdata.zi opens is read.
        break;
    }
    return links;
}

// The name of the file a link in a zone folder leads to, relative to that folder.
QString linked_file(const QString& zone)
{
    for (const char* folder : zone_folders)
    {
        const QFileInfo file(QString::fromLatin1(folder) + "/" + zone);
        if (!file.exists())
            continue;
        if (!file.isSymLink())
            return zone;
        const QString target = file.canonicalFilePath();
        // The folder is made canonical too, so a folder that is itself a link still prefixes its
        // targets.
        const QString root = QFileInfo(QString::fromLatin1(folder)).canonicalFilePath() + "/";
        // canonicalFilePath() follows a chain of links to its end; a target outside the folder
        // keeps the name as asked.
        return target.startsWith(root) ? target.mid(root.size()) : zone;
    }
    return zone;
}
} // namespace

QString ics_zone_aliases::canonical(const QString& zone)
{
    // Built on the first call and kept for the process.
    static const QHash<QString, QString> links = listed_links();
    if (zone.contains("..") || zone.startsWith('/'))
        return zone;
    QString name = links.value(zone, zone);
    if (name == zone)
        name = linked_file(zone);
    // The database calls it Etc/UTC; everyone else UTC.
    return name == "Etc/UTC" ? QString("UTC") : name;
}
