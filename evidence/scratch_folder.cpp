/*
 * Makes a fresh folder with mkdtemp below an absolute, cleaned parent path, and deletes its whole
 * tree in the destructor. On failure the path stays empty and error_text holds the reason.
 */
#include "evidence/scratch_folder.h"

#include "evidence/evidence_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

scratch_folder::scratch_folder(const QString& parent, const QString& prefix)
{
    const QString absolute_parent = QDir::cleanPath(QFileInfo(parent).absoluteFilePath());
    if (!QDir().mkpath(absolute_parent))
    {
        error_text = "cannot make the folder " + absolute_parent;
        return;
    }
    // mkdtemp replaces the six X's in place, so the pattern buffer becomes the folder's path.
    QByteArray pattern = QFile::encodeName(absolute_parent + '/' + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
    {
        error_text = "cannot make a scratch folder in " + absolute_parent + ": " +
                     QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    folder = pattern;
}

scratch_folder::~scratch_folder()
{
    // Only a folder this object made is removed.
    if (!folder.isEmpty())
        evidence_path::remove_tree(folder);
}
