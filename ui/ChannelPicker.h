#pragma once

// The task editor's channel box: a combo box whose items are the channel
// list's names in list order (item i is channel i + 1, as a task stores it),
// in which the user can also type to find a channel.
//
//   typing            opens the picker below the box: the channels whose name
//                     holds every typed word (case and accents ignored), each
//                     with its group-title beside it
//   Up/Down, PageUp/PageDown   move in the picker; Enter picks, Escape closes it
//   Ctrl+PageUp/PageDown       the previous/next group
//   the drop-down     a long list (or one with groups) opens the picker with
//                     all channels and a choice of group ("All" first, then
//                     the list's groups in list order); a short one opens as a
//                     plain combo box
// Leaving the box with a text that names no channel exactly shows the picked
// channel's name again: only a pick changes the channel.

#include "core/ChannelSearch.h"

#include <QComboBox>

class ChannelPickerPopup;

class TChannelBox : public QComboBox {
    Q_OBJECT

public:
    explicit TChannelBox(QWidget* parent = nullptr);
    ~TChannelBox() override;

    // Fills the items from the channels (the current item is then none).
    void SetChannels(ChannelSearch channels);
    const ChannelSearch& Channels() const { return m_channels; }

    // Lists longer than this (or with groups) drop down as the picker.
    static constexpr int PlainListLimit = 30;

    void showPopup() override;
    void hidePopup() override;

    // The picker window (made on first use); null before.
    ChannelPickerPopup* Picker() const { return m_picker; }
    bool PickerVisible() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ChannelPickerPopup* picker();
    void TextEdited(const QString& text);
    void Pick(int32_t number);
    // The picked channel's name back in the box (a text that picked nothing).
    void RestoreText();
    void ClosePicker();
    bool InPicker(const QWidget* widget) const;

    ChannelSearch m_channels;
    ChannelPickerPopup* m_picker = nullptr;
    bool m_pickerFromDropDown = false;
};
