/*
 * Loads the report page's template, style sheets and scripts from the program's Qt resources, and
 * checks that each can be inlined into its HTML element. During load, the library style sheet's
 * image references are replaced with base64 data: URLs. The accessors therefore hold usable text
 * only after load has returned an empty string.
 */
#include "report/report_assets.h"

#include <QFile>
#include <QRegularExpression>

namespace
{
// Text that would end or unbalance the element it is inlined into.
bool breaks_element(const QByteArray& text, const char* end_tag)
{
    return text.toLower().contains(end_tag) || text.contains("<!--");
}
} // namespace

QString report_assets::read(const QString& name, QByteArray* into)
{
    // Names are looked up under the :/report/ resource prefix. A missing name is reported as an
    // error text, not an exception.
    QFile file(":/report/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return "the program lacks its resource " + name;
    *into = file.readAll();
    return QString();
}

QString report_assets::load()
{
    QString error = read("page/report.html", &template_text);
    if (error.isEmpty())
        error = read("page/report.css", &style_text);
    if (error.isEmpty())
        error = read("lib/jquery.dataTables.min.css", &library_style_text);
    const char* const script_names[] = {"lib/jquery.min.js", "lib/jquery.dataTables.min.js",
                                        "page/report.js"};
    script_texts.clear();
    for (const char* name : script_names)
    {
        QByteArray text;
        // Once an error is set, later scripts are not read, but an empty entry is still appended
        // for each of them.
        if (error.isEmpty())
            error = read(name, &text);
        if (error.isEmpty() && breaks_element(text, "</script"))
            error = QString("%1 cannot be inlined: it holds </script or <!--").arg(name);
        script_texts << text;
    }
    if (!error.isEmpty())
        return error;
    if (breaks_element(style_text + library_style_text, "</style"))
        return "a style sheet cannot be inlined: it holds </style or <!--";

    // Only url("../images/NAME.png") references are rewritten, where NAME has lowercase letters
    // and underscores and the quotes are optional. Any other url() is copied as it stands.
    static const QRegularExpression image_url("url\\(\"?\\.\\./images/([a-z_]+\\.png)\"?\\)");
    QByteArray inlined;
    const QString css = QString::fromUtf8(library_style_text);
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = image_url.globalMatch(css); it.hasNext();)
    {
        const QRegularExpressionMatch match = it.next();
        QByteArray image;
        error = read("lib/images/" + match.captured(1), &image);
        if (!error.isEmpty())
            return error;
        // The text between the previous match and this one is copied, then the reference is
        // replaced. `at` moves past the match, so the tail after the last match is appended once,
        // below.
        inlined += css.mid(at, match.capturedStart() - at).toUtf8() + "url(\"data:image/png;base64," +
                   image.toBase64() + "\")";
        at = match.capturedEnd();
    }
    // When an image is missing, the function returns before this line and library_style_text keeps
    // the text as read.
    library_style_text = inlined + css.mid(at).toUtf8();
    return QString();
}
