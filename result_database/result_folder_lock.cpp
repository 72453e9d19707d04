/*
 * Keeps one exclusive flock per result folder for the whole process, through a mutex-guarded
 * registry keyed by the folder's clean absolute path that counts nested claims. The first
 * try_claim creates the lock file, takes a non-blocking lock and writes the holder's description
 * into it; later claims only raise the count. release lowers the count and closes the descriptor
 * when it reaches zero, which drops the lock.
 */
#include "result_database/result_folder_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// Descriptor of the open lock file and the number of outstanding claims; a count of 0 means not
// held.
struct claimed
{
    int fd = -1;
    int count = 0;
};

std::mutex registry_mutex;
QHash<QString, claimed>& registry()
{
    static QHash<QString, claimed> folders;
    return folders;
}

// Relative and absolute spellings of one folder map to one key; symbolic links are not resolved.
QString key_of(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString holder_of(int fd)
{
    QByteArray text(512, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, text.data(), size_t(text.size()), 0);
    // At most 512 bytes of what the holder wrote; a failed or empty read falls back to a generic
    // name.
    return got > 0 ? QString::fromUtf8(text.left(got)).trimmed() : QString("another process");
}

void name_holder(int fd)
{
    const QString program = QCoreApplication::applicationName().isEmpty()
                                ? QString("a host")
                                : QCoreApplication::applicationName();
    const QByteArray text = QString("process %1 (%2), since %3\n")
                                .arg(::getpid())
                                .arg(program, QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                                .toUtf8();
    // Truncating first keeps a shorter text from leaving the previous holder's tail behind.
    if (::ftruncate(fd, 0) == 0)
    {
        const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
        Q_UNUSED(written); // the name is for people; the lock holds without it
    }
}
} // namespace

bool result_folder_lock::claim(const QString& folder, QString* why)
{
    return try_claim(folder, why) == claim_result::claimed;
}

result_folder_lock::claim_result result_folder_lock::try_claim(const QString& folder, QString* holder)
{
    const QString key = key_of(folder);
    std::lock_guard<std::mutex> guard(registry_mutex);
    // operator[] inserts a zero entry for a new key, so each failure path below removes it again.
    claimed& entry = registry()[key];
    if (entry.count > 0)
    {
        ++entry.count;
        return claim_result::claimed;
    }
    QDir().mkpath(key);
    const QByteArray path = QFile::encodeName(key + '/' + lock_file_name());
    // O_NOFOLLOW refuses a lock file that is a symbolic link; O_CLOEXEC keeps the descriptor from
    // passing to a program the process executes.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        registry().remove(key);
        if (holder)
            *holder = "its lock file " + QFile::decodeName(path) +
                      " cannot be made: " + QString::fromLocal8Bit(std::strerror(errno));
        return claim_result::unusable;
    }
    // LOCK_NB makes a lock held by another process fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (holder)
            *holder = holder_of(fd);
        ::close(fd);
        registry().remove(key);
        return claim_result::held_by_another;
    }
    name_holder(fd);
    entry.fd = fd;
    entry.count = 1;
    return claim_result::claimed;
}

void result_folder_lock::release(const QString& folder)
{
    const QString key = key_of(folder);
    std::lock_guard<std::mutex> guard(registry_mutex);
    const auto found = registry().find(key);
    // Releasing an unclaimed folder does nothing; only the last release closes.
    if (found == registry().end() || --found->count > 0)
        return;
    ::close(found->fd); // the lock goes with the descriptor
    registry().erase(found);
}

bool result_folder_lock::held(const QString& folder)
{
    std::lock_guard<std::mutex> guard(registry_mutex);
    // value() of a missing key yields a default entry with count 0, so an unknown folder reads as
    // not held.
    return registry().value(key_of(folder)).count > 0;
}
