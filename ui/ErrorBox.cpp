#include "ui/ErrorBox.h"

#include <QMessageBox>

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    // The message names files, addresses and channels: shown as it is, never as markup.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velnaro"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
