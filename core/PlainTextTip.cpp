/*
 * Escapes text holding a "<" into preformatted markup.
 */
#include "core/PlainTextTip.h"

QString PlainTextTip(const QString& text)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString escaped = text.toHtmlEscaped();
    // The pair goes first, or one CR LF would give two breaks.
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped + QStringLiteral("</p>");
}
