#ifndef EVIDENCE_PATH_H
#define EVIDENCE_PATH_H

// Evidence paths as the file system's own bytes. A name that is not valid UTF-8 (a Latin-1 name
// from an older system or archive tool) cannot round-trip through QString, so walking and opening
// go by bytes, and only the text shown in the result database is decoded, with every byte that
// is not part of a valid UTF-8 sequence written as \xHH (upper-case hex).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace evidence_path
{
enum class entry_kind
{
    folder,
    regular_file,
    link,
    other // fifo, socket, device: never opened
};

struct entry
{
    QByteArray name;
    entry_kind kind;
};

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(QByteArrayView bytes);

// The bytes as text: valid UTF-8 sequences decoded, every other byte as \xHH.
QString display_form(QByteArrayView bytes);

// The exact bytes of a path given as text (the host's paths are text): UTF-8.
QByteArray bytes_of(const QString& path);

// Opens evidence read-only, never through a final link, and where the system allows it without
// touching its access time (O_NOATIME is refused for a file the process neither owns nor may change:
// such a file is opened without it, and noatime_refused() tells from then on). -1 with errno set.
int open_evidence(const QByteArray& path, int flags = 0);
bool noatime_refused();

// The entries of one folder without "." and "..", sorted by their bytes; links are reported as
// links, never followed. False with errno set when the folder cannot be opened or listed.
bool list_folder(const QByteArray& folder, QList<entry>* entries);
// The same, empty when the folder cannot be read.
QList<entry> list_folder(const QByteArray& folder);

// The target of the link at `path` as written in it; empty when it is no link.
QByteArray link_target(const QByteArray& path);

// True when `path` is `folder` or lies below it (both absolute, by their components).
bool is_within(const QByteArray& path, const QByteArray& folder);

// Kind of the entry at `path`, without following a final link; false when it does not exist.
bool kind_of(const QByteArray& path, entry_kind* kind);

bool is_hidden(QByteArrayView name);

// The part of `path` below the folder `root` (both bytes), beginning with "/": the path a row shows.
// A path outside `root` stays whole.
QByteArray below(const QByteArray& path, const QByteArray& root);

// Removes a folder tree this program made, by bytes, never following a link.
bool remove_tree(const QByteArray& path);
} // namespace evidence_path

#endif
