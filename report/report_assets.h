#ifndef REPORT_ASSETS_H
#define REPORT_ASSETS_H

#include <QByteArray>
#include <QList>
#include <QString>

// What every report carries, from the program's resources: the page's template, style and script, and
// the libraries they use (jQuery and DataTables, copied from Debian's packages at build time), so that a
// report needs nothing beside itself and the program nothing at run time.
class report_assets
{
  public:
    // Empty on success, else what is missing or unusable.
    QString load();

    const QByteArray& page_template() const { return template_text; }
    const QByteArray& style() const { return style_text; }
    // DataTables' style, its sort arrows turned into data: URLs (the page may load nothing).
    const QByteArray& library_style() const { return library_style_text; }
    // jQuery, DataTables and the page's own script, in the order they must run.
    const QList<QByteArray>& scripts() const { return script_texts; }

  private:
    QString read(const QString& name, QByteArray* into);

    QByteArray template_text;
    QByteArray style_text;
    QByteArray library_style_text;
    QList<QByteArray> script_texts;
};

#endif
