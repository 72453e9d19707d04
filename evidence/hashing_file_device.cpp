/*
 * Wraps an open QIODevice so that every chunk read through it is added to a SHA-256 and counted.
 * Seeks other than to the current position are refused, so no byte is skipped. sha256_of_file
 * opens a path through open_evidence, hands the descriptor to a QFile and reads it to the end
 * through this device.
 */
#include "evidence/hashing_file_device.h"

#include "evidence/evidence_path.h"

#include <QFile>

#include <unistd.h>

hashing_file_device::hashing_file_device(QIODevice* file) : file(file) {}

bool hashing_file_device::open_for_reading()
{
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// Only a seek to the current position succeeds: after 100 bytes, seek(100) works and seek(0)
// fails.
bool hashing_file_device::seek(qint64 position)
{
    // Skipped bytes would be missing from the hash.
    return position == pos() && QIODevice::seek(position);
}

qint64 hashing_file_device::readData(char* data, qint64 max_size)
{
    const qint64 got = file->read(data, max_size);
    if (got > 0)
    {
        hasher.add(QByteArrayView(data, got));
        hashed_bytes += got;
    }
    else if (got == 0)
        reached_end = true;
    return got;
}

qint64 hashing_file_device::writeData(const char*, qint64)
{
    return -1;
}

void hashing_file_device::read_to_end()
{
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (read(chunk.data(), chunk.size()) > 0)
    {
    }
    reached_end = true;
}

QByteArray hashing_file_device::sha256_hex()
{
    return hasher.hex();
}

QByteArray hashing_file_device::sha256_of_file(const QString& path, qint64* size)
{
    const int fd = evidence_path::open_evidence(QFile::encodeName(path));
    QFile file;
    // On success QFile owns fd through AutoCloseHandle; otherwise fd is closed here.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
    {
        if (fd >= 0)
            ::close(fd);
        return QByteArray();
    }
    hashing_file_device device(&file);
    if (!device.open_for_reading())
        return QByteArray();
    device.read_to_end();
    if (size)
        *size = device.bytes_hashed();
    return device.sha256_hex();
}
