/*
 * Changes a widget's font only if the family is installed and not yet in use, so a repeated call
 * does not enlarge it again.
 */
#include "app/VistaFuncs.h"

#include <QFontDatabase>
#include <QWidget>

void SetVistaFont(QWidget& widget)
{
    static const QString segoe = QStringLiteral("Segoe UI");
    QFont font = widget.font();
    if (font.family().compare(segoe, Qt::CaseInsensitive) == 0)
        return;
    if (!QFontDatabase::families().contains(segoe, Qt::CaseInsensitive))
        return;
    // Qt gives a point size of -1 for a font set in pixels.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 1);
    else
        font.setPixelSize(font.pixelSize() + 1); // a font given in pixels
    font.setFamily(segoe);
    widget.setFont(font);
}
