/*
 * An editable combo box for choosing a channel, which opens a searching popup in place of the
 * plain list when there are many channels or any groups. Typing, the drop-down button and the page
 * keys lead to the popup, which filters the channels and hands a number back to Pick. Channel
 * numbers start at 1 and combo box indexes at 0, so item i must stay channel i + 1. The popup
 * works on m_channels through a pointer and exists only after its first use. Typed text that names
 * no channel gives way to the current name.
 */
#include "ui/ChannelPicker.h"

#include "ui/ChannelPickerPopup.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

TChannelBox::TChannelBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    // Typed text must not become an item, or items and channel numbers would no longer match.
    setInsertPolicy(QComboBox::NoInsert);
    // The picker finds the channels; the combo box's own completion would fill in names.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TChannelBox::TextEdited);
}

TChannelBox::~TChannelBox() = default;

void TChannelBox::SetChannels(ChannelSearch channels)
{
    // The popup holds a pointer to m_channels, so it is closed before the list changes and given
    // the list again at the end.
    ClosePicker();
    m_channels = std::move(channels);
    clear();
    QStringList names;
    names.reserve(m_channels.count());
    for (int32_t i = 1; i <= m_channels.count(); ++i)
        names.append(m_channels.channel(i).name);
    addItems(names);
    if (m_picker)
        m_picker->SetChannels(&m_channels);
}

// Opening goes through here; other code tests m_picker for null, so that closing or asking never
// creates a popup. The box is its parent and deletes it.
ChannelPickerPopup* TChannelBox::picker()
{
    if (!m_picker) {
        m_picker = new ChannelPickerPopup(this);
        m_picker->SetChannels(&m_channels);
        connect(m_picker, &ChannelPickerPopup::picked, this, &TChannelBox::Pick);
        // Moving or leaving the dialog closes the picker.
        window()->installEventFilter(this);
    }
    return m_picker;
}

bool TChannelBox::PickerVisible() const
{
    return m_picker && m_picker->isVisible();
}

void TChannelBox::showPopup()
{
    if (m_channels.count() <= PlainListLimit && m_channels.groups().isEmpty()) {
        QComboBox::showPopup();
        return;
    }
    m_pickerFromDropDown = true;
    // No filter text, and the current channel as a number: index 4 gives 5, no selection (-1)
    // gives 0.
    picker()->Filter(QString(), currentIndex() + 1);
    picker()->Open();
    // The focus stays in the line edit so that typing filters; with the text selected, the first
    // key replaces the old name.
    lineEdit()->setFocus(Qt::PopupFocusReason);
    lineEdit()->selectAll();
}

void TChannelBox::hidePopup()
{
    ClosePicker();
    QComboBox::hidePopup();
}

// Connected to textEdited, which only the user's editing emits: the setEditText calls in Pick and
// RestoreText do not open the picker again.
void TChannelBox::TextEdited(const QString& text)
{
    ChannelPickerPopup* popup = picker();
    m_pickerFromDropDown = false;
    popup->Filter(text);
    if (!popup->isVisible())
        popup->Open();
}

// Number 3 selects index 2. A number out of range, such as 0 for no channel, just closes the
// picker.
void TChannelBox::Pick(int32_t number)
{
    ClosePicker();
    if (number < 1 || number > count())
        return;
    setCurrentIndex(number - 1);
    setEditText(itemText(number - 1));
    lineEdit()->selectAll();
    // setCurrentIndex does not emit activated, so listeners waiting for a user's choice need it
    // sent here.
    emit activated(number - 1);
}

bool TChannelBox::InPicker(const QWidget* widget) const
{
    // Across windows: the group choice's list is a window of its own.
    for (; widget && m_picker; widget = widget->parentWidget())
        if (widget == m_picker)
            return true;
    return false;
}

void TChannelBox::RestoreText()
{
    const int index = currentIndex();
    setEditText(index >= 0 ? itemText(index) : QString());
}

void TChannelBox::ClosePicker()
{
    if (m_picker)
        m_picker->hide();
}

void TChannelBox::focusOutEvent(QFocusEvent* event)
{
    // The group choice's own list takes the focus for a moment.
    if (event->reason() != Qt::PopupFocusReason && !InPicker(QApplication::focusWidget())) {
        ClosePicker();
        // A name typed whole picks its channel; anything else changes nothing.
        const QString typed = FoldForSearch(lineEdit()->text().trimmed());
        const int index = currentIndex();
        // Text that still matches the current channel is left alone. If channels 2 and 5 share a
        // name and 5 is current, the search below would wrongly switch to 2, its first match.
        if (index < 0 || FoldForSearch(itemText(index)) != typed) {
            int32_t exact = 0;
            for (int32_t i = 1; i <= m_channels.count() && exact == 0; ++i)
                if (FoldForSearch(m_channels.channel(i).name.trimmed()) == typed)
                    exact = i;
            if (exact != 0 && !typed.isEmpty())
                Pick(exact);
            else
                RestoreText();
        }
    }
    QComboBox::focusOutEvent(event);
}

// Returning true consumes a key, so neither the line edit nor the dialog sees it.
bool TChannelBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool open = PickerVisible();
        const bool control = key->modifiers() & Qt::ControlModifier;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!open)
                break; // the combo box's own step to the channel before or after
            m_picker->MoveHighlight(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int sign = key->key() == Qt::Key_PageUp ? -1 : 1;
            if (!open) {
                if (control)
                    break;
                // Opens the picker filtered by the present text; the same key press then moves the
                // highlight by a page.
                TextEdited(lineEdit()->text());
            }
            if (control)
                m_picker->StepGroup(sign);
            else
                m_picker->MoveHighlight(sign * ChannelPickerPopup::PageStep);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Never the dialog's OK: Enter picks, or puts the picked name back.
            if (open)
                Pick(m_picker->Highlighted());
            else
                RestoreText();
            return true;
        case Qt::Key_Escape:
            if (open) {
                ClosePicker();
                RestoreText();
                lineEdit()->selectAll();
                return true;
            }
            // With the picker closed, Escape passes on, so the dialog can act on it.
            break;
        default:
            break;
        }
    }
    if (m_picker && watched == window()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // The popup or its group list can itself deactivate the window by opening; that must
            // not close the picker.
            if (!InPicker(QApplication::activePopupWidget()) && !InPicker(QApplication::focusWidget()))
                ClosePicker();
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
