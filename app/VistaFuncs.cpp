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
    font.setPointSizeF(font.pointSizeF() + 1);
    font.setFamily(segoe);
    widget.setFont(font);
}
