#pragma once

// The guide window's table: every channel of the list in list order, with
// what is on at the chosen moment and what comes after it. The rows are read
// in one query (nowAndNextEverywhere); a cell's text is made only when the
// view paints it, so 2,000 channels scroll without waiting.

#include "core/GuideStore.h"
#include "sched/GuidePlanMarks.h"

#include <QAbstractTableModel>

#include <memory>
#include <optional>
#include <vector>

class GuideNowModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Channel, Now, Next, ColumnCount };
    static constexpr int ProgrammeRole = Qt::UserRole + 1; // the programme's ID
    static constexpr int MarkRole = Qt::UserRole + 2; // GuideMark as int

    explicit GuideNowModel(QObject* parent = nullptr);

    // Reads the store anew for the moment (instant); now tells whether it is the present.
    void Load(GuideStore* store, int64_t moment, bool now);
    // The task table changed: the marks are read again.
    void RefreshMarks();

    int64_t Moment() const { return m_moment; }
    int ListRow(int row) const; // the list channel of a table row
    int TableRowOf(int listRow) const; // -1 when not shown
    const GuideEntry* Programme(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        GuideChannelRow channel;
        std::optional<GuideEntry> now, next;
    };
    std::vector<Row> m_rows;
    int64_t m_moment = 0;
    bool m_isNow = true;
    std::unique_ptr<GuidePlanMarks> m_marks;
};

// The icon and tooltip of a mark (shared by the window's lists).
class QIcon;
QIcon GuideMarkIcon(GuideMark mark);
QString GuideMarkText(GuideMark mark);
