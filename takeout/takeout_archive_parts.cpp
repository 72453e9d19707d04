/*
 * Recognises Takeout part names with one pattern and reduces each name to a key, the export prefix
 * and the extension joined by a newline, with the part number left out. parts_of lists the regular
 * files beside an archive that share its key. same_export also requires both files to lie in the
 * same folder.
 */
#include "takeout/takeout_archive_parts.h"

#include "evidence/evidence_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{
// takeout-DATE[-N]-00K.EXT: the name without its part number, and the number.
const QRegularExpression part_name("^(takeout-\\d{8}T\\d{6}Z(?:-\\d+)?)-(\\d{3,})(\\..+)?$",
                                   QRegularExpression::CaseInsensitiveOption);

QString export_of(const QString& path, int* number = nullptr)
{
    const QRegularExpressionMatch match = part_name.match(QFileInfo(path).fileName());
    if (!match.hasMatch())
        return QString();
    if (number)
        *number = match.captured(2).toInt();
    // Parts of one export share this key: "takeout-20250912T060118Z-1-001.zip" and "-1-002.zip"
    // match, while a "-1-001.tgz" beside them is another export.
    return match.captured(1) + "\n" + match.captured(3);
}
} // namespace

QString takeout_archive_parts::export_name(const QString& archive)
{
    return export_of(archive);
}

bool takeout_archive_parts::same_export(const QString& archive, const QString& other)
{
    const QString name = export_of(archive);
    return !name.isEmpty() && name == export_of(other) &&
           QFileInfo(archive).absolutePath() == QFileInfo(other).absolutePath();
}

QStringList takeout_archive_parts::parts_of(const QString& archive)
{
    const QString name = export_of(archive);
    if (name.isEmpty())
        return {archive};
    const QFileInfo given(archive);
    QMap<int, QString> parts;
    const QDir folder = given.dir();
    for (const evidence_path::entry& entry : evidence_path::list_folder(QFile::encodeName(folder.path())))
    {
        const QString file_name = QFile::decodeName(entry.name);
        int number = 0;
        if (entry.kind == evidence_path::entry_kind::regular_file && export_of(file_name, &number) == name)
            parts.insert(number, file_name == given.fileName() ? archive : folder.filePath(file_name));
    }
    // When the given archive is not among the listed regular files, for instance a link, it is put
    // first under key -1, so it is always returned.
    if (!parts.values().contains(archive))
        parts.insert(-1, archive);
    return parts.values();
}
