#ifndef SCRATCH_FOLDER_H
#define SCRATCH_FOLDER_H

// A folder made new for one run below a parent folder (mkdtemp: never one that existed before, so
// nothing a killed run left can pass for this run's files), removed with everything in it when the object
// goes. Folders a killed run left behind are removed at the next start by whoever holds the result folder.

#include <QByteArray>
#include <QString>

class scratch_folder
{
  public:
    // Makes PARENT/PREFIXxxxxxx (the parent with its missing folders, 0700).
    scratch_folder(const QString& parent, const QString& prefix);
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    bool is_made() const { return !folder.isEmpty(); }
    // Absolute, without a final "/"; empty when it could not be made.
    const QByteArray& path() const { return folder; }
    QString error() const { return error_text; }

  private:
    QByteArray folder;
    QString error_text;
};

#endif
