/*
 * Builds a warning box as a child of the main window and shows it at once, or on the next turn of
 * the event loop while that window has never been shown. The boxes share no list: each carries the
 * object name "SchedulerMessage", and show() finds the others by it. Closing deletes a box.
 */
#include "ui/NoticeBox.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int setOff = 24;

QString richText(const QString& message, const QString& command)
{
    // Escaping comes before the breaks go in; the other way round the <br> would be shown as text.
    QString html = QStringLiteral("<p>") + message.toHtmlEscaped().replace(QLatin1String("\r\n"), QLatin1String("<br>"))
        + QStringLiteral("</p>");
    if (!command.isEmpty())
        html += QStringLiteral("<p style=\"white-space:pre\"><tt>") + command.toHtmlEscaped()
            + QStringLiteral("</tt></p>");
    return html;
}

void show(QMessageBox* box, QWidget* mainWindow)
{
    QMessageBox* last = nullptr;
    // The last visible box found counts: with it at (100, 100), the new one goes to (124, 124).
    for (QMessageBox* other : mainWindow->findChildren<QMessageBox*>(QStringLiteral("SchedulerMessage")))
        if (other != box && other->isVisible())
            last = other;
    box->show();
    if (last)
        box->move(last->pos() + QPoint(setOff, setOff));
    box->raise();
}

} // namespace

void ShowNoticeBox(QWidget* mainWindow, const QString& message, const QString& command)
{
    auto* box
        = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velnaro"), QString(), QMessageBox::Ok, mainWindow);
    box->setObjectName(QStringLiteral("SchedulerMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    if (command.isEmpty()) {
        // Task and channel names in it are shown as they are, never as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(message);
    } else {
        box->setTextFormat(Qt::RichText);
        box->setText(richText(message, command));
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Before the main window is shown, a box shown now would end up behind it.
    if (!mainWindow->isVisible() && !mainWindow->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // The box may be deleted before the timer fires, hence the guarded pointer.
        QPointer<QMessageBox> later(box);
        QTimer::singleShot(0, box, [later, mainWindow] {
            if (later)
                show(later, mainWindow);
        });
        return;
    }
    show(box, mainWindow);
}
