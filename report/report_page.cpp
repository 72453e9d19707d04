/*
 * Fills the page template by streaming it to the device slice by slice. Text between {{name}}
 * marks is written as is, and each mark is replaced by a prepared part. {{data}} is handed to the
 * content's callback, so the JSON goes straight to the device rather than being built in memory.
 * The policy hashes the same script bytes that are inlined, so each script body must stay byte for
 * byte as hashed. Writing stops at the first part the device takes short.
 */
#include "report/report_page.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

namespace
{
QByteArray html_text(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray script_hash(const QByteArray& script)
{
    // A CSP source expression: the script's SHA-256 digest in Base64, quoted.
    return "'sha256-" + QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64() + "'";
}

QByteArray policy(const QList<QByteArray>& scripts)
{
    QByteArrayList hashes;
    for (const QByteArray& script : scripts)
        hashes << script_hash(script);
    return "default-src 'none'; script-src " + hashes.join(' ') +
           "; style-src 'unsafe-inline'; img-src data:; font-src data:; base-uri 'none'; form-action 'none'";
}

QByteArray case_line(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray html;
    for (const auto& [label, value] : pairs)
        html += "<div><dt>" + html_text(label) + "</dt><dd>" + html_text(value) + "</dd></div>";
    return html;
}
} // namespace

QByteArray report_page::css_string(const QString& text)
{
    QByteArray css = "\"";
    // Whole code points come from toUcs4, so a character outside the BMP becomes one escape. The
    // blank after each hex escape ends it, so a following digit is not read into it: "é1" becomes
    // the escape e9, a blank, then 1.
    for (const char32_t c : text.toUcs4())
    {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (plain)
            css += char(c);
        else if (c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF))
            css += '\\' + QByteArray::number(uint(c), 16) + ' ';
        // Control characters are left out: a printed header shows them as nothing anyway.
    }
    return css + '"';
}

bool report_page::write(QIODevice* out, const report_assets& assets, const content& page)
{
    QByteArray scripts;
    for (const QByteArray& script : assets.scripts())
        scripts += "<script>" + script + "</script>\n";
    const QHash<QByteArray, QByteArray> parts{
        {"policy", policy(assets.scripts())},
        {"title", html_text(page.title)},
        {"print_header", css_string(page.print_header)},
        {"library_style", assets.library_style()},
        {"style", assets.style()},
        {"case_line", case_line(page.case_line)},
        {"occurrences", page.occurrences.toBase64()},
        {"scripts", scripts},
    };
    // The template is split at its own {{name}} marks only, never at text the parts bring in.
    static const QRegularExpression mark("\\{\\{([a-z_]+)\\}\\}");
    const QString layout = QString::fromUtf8(assets.page_template());
    const auto put = [out](const QByteArray& bytes) { return out->write(bytes) == bytes.size(); };
    qsizetype at = 0;
    bool written = true;
    // Match positions are in UTF-16 units of layout, so each literal slice is cut there and
    // re-encoded to UTF-8.
    for (QRegularExpressionMatchIterator it = mark.globalMatch(layout); written && it.hasNext();)
    {
        const QRegularExpressionMatch match = it.next();
        written = put(layout.mid(at, match.capturedStart() - at).toUtf8());
        if (written && match.captured(1) == "data")
            written = page.write_data(out);
        else if (written)
            written = put(parts.value(match.captured(1).toUtf8()));
        at = match.capturedEnd();
    }
    // The tail after the last mark is written only if everything before it was.
    return written && put(layout.mid(at).toUtf8());
}
