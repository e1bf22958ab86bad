/*
 * Completes the message's punctuation, then blocks in a modal box until the user closes it.
 */
#include "ui/ErrorBox.h"

#include <QMessageBox>

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    QMessageBox::critical(parent, QStringLiteral("Velnaro"), text, QMessageBox::Ok);
}
