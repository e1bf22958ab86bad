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
        if (watched == edit && event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !edit->hasSelectedText()) {
            // After the box has placed its cursor: the part under the click.
            QTimer::singleShot(0, m_box, [box = m_box] { box->setSelectedSection(box->currentSection()); });
        } else if (event->type() == QEvent::KeyPress && watched == m_box) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Shift (for the ":"), AltGr and the like come as keys of their
            // own: they type nothing and must not end a run of digits.
            if (isModifierKey(key->key()))
                return false;
            const QString typed = key->text();
            const QChar first = typed.isEmpty() ? QChar() : typed.at(0);
            const bool digit = first.isDigit();
            const bool separator = !typed.isEmpty() && !first.isLetterOrNumber() && !first.isSpace();
            if (digit && edit->hasSelectedText() && edit->selectedText() == edit->text()) {
                m_box->setCurrentSectionIndex(0);
                m_box->setSelectedSection(m_box->sectionAt(0));
            } else if (digit && !edit->hasSelectedText() && !m_lastWasDigit && atStartOfSection(edit)) {
                // The cursor put in front of a part (Home, the arrows): digits replace that part.
                m_box->setSelectedSection(m_box->currentSection());
            }
            // "08:56": the box moves on to the minutes by itself once "08" is
            // in; the ":" typed then must not skip them as well.
            const bool movedOnByItself = m_lastWasDigit && m_box->currentSectionIndex() != m_sectionOfLastDigit;
            m_lastWasDigit = digit;
            m_sectionOfLastDigit = m_box->currentSectionIndex();
            if (separator && movedOnByItself)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isModifierKey(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr
            || key == Qt::Key_Meta || key == Qt::Key_CapsLock;
    }

    bool atStartOfSection(const QLineEdit* edit) const
    {
        return edit->cursorPosition() == sectionStart(edit->text(), m_box->currentSectionIndex());
    }

    // Where part i begins in the text: after i separators.
    static int sectionStart(const QString& text, int index)
    {
        int part = 0;
        bool inDigits = false; // within a part's digits (or an AM/PM)
        for (int i = 0; i < text.size(); ++i) {
            const bool inPart = text.at(i).isLetterOrNumber();
            if (inPart && !inDigits) {
                if (part == index)
                    return i;
                ++part;
            }
            inDigits = inPart;
        }
        return -1;
    }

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
