#ifndef CASE_SOURCES_H
#define CASE_SOURCES_H

// The exports of a case as gcal-extract's command line names them, told apart: every folder holds one
// export or several side by side (each its own source); archives are grouped into the parts of one export
// by their names (takeout-STAMP-N-00K.zip and the other forms: the name but for the part's number). Parts
// of one name lying in several folders are one export given twice when the folders hold the same part
// names and sizes (the run reads it once and records the other copy's archives as copies, by their
// SHA-256); otherwise each folder's are an export of their own. An archive whose name is no part name is
// an export of its own. Sources keep the order in which the command line first names them.

#include <QString>
#include <QStringList>

struct case_source
{
    QString folder;       // the folder the plug-in is given; empty for archives
    QStringList archives; // the parts, in their order (copies after them)
    int copies = 0;       // of those, the archives that repeat a part given before
    QString description;  // how it was given, for standard error
};

class case_sources
{
  public:
    // Empty on success, else why the command line names no usable export; `status` is then the exit status
    // (4 not readable, 7 no export found).
    QString plan(const QStringList& sources, int* status);

    const QList<case_source>& sources() const { return planned; }
    // What the plan leaves aside, for standard error.
    const QStringList& set_aside() const { return notes; }

    static constexpr int unreadable = 4;
    static constexpr int no_export = 7;

  private:
    QString add_folder(const QString& folder, int* status);
    void add_archives(const QStringList& archives);

    QList<case_source> planned;
    QStringList notes;
};

#endif
