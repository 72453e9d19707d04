#ifndef REPORT_PAGE_H
#define REPORT_PAGE_H

#include "report/report_assets.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// Lays out the one HTML file of a report: the template with the style sheets, the data, the libraries
// and the page's script inlined, and a Content-Security-Policy that lets the page load nothing at all and
// run only those scripts (by their SHA-256), so markup in the evidence could not run even if some path
// put it into the page. Evidence reaches the HTML only here, escaped for its context: element text,
// a CSS string (the printed page header) and the script-safe JSON of report_json_writer.
class report_page
{
  public:
    struct content
    {
        QString title;                            // the document's title
        QList<QPair<QString, QString>> case_line; // label and value pairs of the case header
        QString print_header;                     // on top of every printed page
        QByteArray occurrences;                   // report_occurrences::compressed_stream()
        // Writes the data (report_json_writer's script-safe JSON) where the page holds it.
        std::function<bool(QIODevice* out)> write_data;
    };

    // Writes the page to `out` part by part, the data where the template names it; false when `out`
    // refused a part.
    static bool write(QIODevice* out, const report_assets& assets, const content& page);

    // `text` as a CSS string literal: every character but letters, digits and blanks as a CSS escape,
    // so nothing in it can end the string or the style element.
    static QByteArray css_string(const QString& text);
};

#endif
