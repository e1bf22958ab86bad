#pragma once

// The window of the channel picker (ui/ChannelPicker.h): the group choice
// above a list of the matching channels, each with its group beside it. It
// takes no focus: the typing stays in the channel box, which moves the
// highlight and picks through it.

#include "core/ChannelSearch.h"

#include <QAbstractTableModel>
#include <QFrame>

#include <vector>

class QComboBox;
class QTreeView;

// The matches, one row each: name, group.
class ChannelMatchModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ChannelMatchModel(QObject* parent = nullptr);
    void SetChannels(const ChannelSearch* channels);
    // Filters by the typed text and the group (0: all).
    void Filter(const QString& text, int group);
    int32_t ChannelAt(int row) const;
    int RowOf(int32_t number) const; // -1 when not shown
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ChannelSearch* m_channels = nullptr;
    std::vector<int32_t> m_rows;
};

class ChannelPickerPopup : public QFrame {
    Q_OBJECT

public:
    explicit ChannelPickerPopup(QWidget* box);

    void SetChannels(const ChannelSearch* channels);
    // Shows the matches of text in the current group, the first highlighted
    // (or the channel current, when it is among them).
    void Filter(const QString& text, int32_t current = 0);
    // Opens below the box, as wide as it at least.
    void Open();

    // The highlighted channel (0 when none) and moving the highlight.
    int32_t Highlighted() const;
    void MoveHighlight(int steps); // a page is PageStep rows
    void StepGroup(int steps);
    int Group() const; // 0: all
    void SetGroup(int group);
    int MatchCount() const;

    QTreeView* List() const { return m_list; }
    QComboBox* Groups() const { return m_groups; }

    static constexpr int PageStep = 10;
    static constexpr int VisibleRows = 16;

signals:
    void picked(int32_t number);

private:
    void Highlight(int row);

    const ChannelSearch* m_channels = nullptr;
    ChannelMatchModel* m_model = nullptr;
    QComboBox* m_groups = nullptr;
    QTreeView* m_list = nullptr;
    QString m_text;
};
