/*
 * Filters the events of a time box and its inner line edit, and lives as long as the box that owns
 * it. Clicks are taken from the line edit, key presses from the box. Each key is seen before the
 * box handles it, so the section remembered from one key shows at the next whether the box has
 * moved on.
 */
#include "ui/TimeBoxTyping.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

class TimeBoxTyping : public QObject {
public:
    explicit TimeBoxTyping(QDateTimeEdit* box)
        : QObject(box)
        , m_box(box)
        , m_edit(box->findChild<QLineEdit*>())
    {
        box->installEventFilter(this);
        m_edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QLineEdit* edit = m_edit;
        if (!edit)
            return false;
        // A selection made by dragging is left alone.
        if (watched == edit && event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !edit->hasSelectedText()) {
            // After the box has placed its cursor: the part under the click.
            QTimer::singleShot(0, m_box, [box = m_box] { box->setSelectedSection(box->currentSection()); });
        } else if (event->type() == QEvent::KeyPress && watched == m_box) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            const QChar first = typed.isEmpty() ? QChar() : typed.at(0);
            const bool digit = first.isDigit();
            const bool separator = !typed.isEmpty() && !first.isLetterOrNumber() && !first.isSpace();
            // Select the first section, so that the digit replaces only that part and not the
            // whole text.
            if (digit && edit->hasSelectedText() && edit->selectedText() == edit->text()) {
                m_box->setCurrentSectionIndex(0);
                m_box->setSelectedSection(m_box->sectionAt(0));
            }
            // "08:56": the box moves on to the minutes by itself once "08" is
            // in; the ":" typed then must not skip them as well.
            const bool movedOnByItself = m_lastWasDigit && m_box->currentSectionIndex() != m_sectionOfLastDigit;
            // For "08:56", "8" stores section 0 and the box then moves to 1, so ":" is swallowed.
            // For "8:56" the box can still be in section 0 at ":", which then passes through.
            m_lastWasDigit = digit;
            m_sectionOfLastDigit = m_box->currentSectionIndex();
            if (separator && movedOnByItself)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit* m_box;
    QPointer<QLineEdit> m_edit;
    bool m_lastWasDigit = false;
    int m_sectionOfLastDigit = -1;
};

} // namespace

void EnableTimeBoxTyping(QDateTimeEdit* box)
{
    new TimeBoxTyping(box);
}
