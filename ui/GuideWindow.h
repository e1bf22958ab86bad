#pragma once

// The guide window: what is on every channel of the list now and next, or
// at another moment, and recording a programme from it.
//
//   DayChoice        today and the next seven days
//   HourChoice       the hour of that day (00:00 ... 23:00)
//   NowButton        back to the present
//   SearchBox        finds programmes by title or sub-title as the user types
//   GuideTable       every list channel in list order: on at the moment, and after it
//   ProgrammeList    the selected channel's programmes of the chosen day, or
//                    the search's results while the search box holds text
//   DetailsPane      the selected programme: time, channel, sub-title,
//                    episode, categories, description; its mark, and the
//                    task check's problems of the task made for it
//   StatusText       no guide yet (with UpdateButton), the outcome of a recording
//   RecordButton     a task for the selected programme (also double click,
//                    Enter and the context menu); with Shift the task editor first
//   RulesButton      the recording rules (ui/RulesDialog.h)
//   CloseButton      closes the window (Escape)
// A planned programme carries a red dot; one that would overlap more planned
// tasks than may record at once a warning.

#include "core/GuideStore.h"

#include <QWidget>

#include <optional>

class GuideNowModel;
class GuideProgrammeList;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

class TGuideWindow : public QWidget {
    Q_OBJECT

public:
    explicit TGuideWindow(QWidget* parent = nullptr);
    ~TGuideWindow() override;

    // Shows the window with the store read anew, and raises it.
    void Open();
    void Localize();

    // The moment shown: the present, or a day (0 today ... 7) at an hour.
    void ShowNow();
    void ShowMoment(int day, int hour);
    // The search as typed (the delay skipped: tests, benchmarks).
    void SearchNow();
    // Records the selected programme (editFirst: the task editor first).
    void RecordClick(bool editFirst);
    // The task table changed: the marks are read again.
    void TaskTableChanged();
    // The store again (an update replaced it).
    void Reload();

    GuideNowModel* Model() const { return m_model; }
    QTableView* Table() const { return m_table; }
    GuideProgrammeList* List() const { return m_list; }
    const std::optional<GuideEntry>& Selected() const { return m_selected; }
    QString DetailsText() const;
    QString StatusText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Select(const std::optional<GuideEntry>& programme);
    void ShowChannelDay(int listRow);
    void ShowDetails();
    void ShowStoreState();
    void ContextMenu(QWidget* view, const QPoint& at);
    void FillDayChoice();
    int64_t DayStart() const; // midnight of the chosen day

    GuideNowModel* m_model = nullptr;
    QLabel* m_dayLabel = nullptr;
    QComboBox* m_day = nullptr;
    QLabel* m_hourLabel = nullptr;
    QComboBox* m_hour = nullptr;
    QPushButton* m_now = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_listLabel = nullptr;
    GuideProgrammeList* m_list = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_rules = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_searchDelay = nullptr;
    QTimer* m_minute = nullptr;
    bool m_atNow = true;
    int m_channelShown = 0; // the list channel of the day list
    std::optional<GuideEntry> m_selected;
    QString m_outcome; // the last recording's outcome, until the window is opened again
};

// The program's guide window, made on first use; its entries in the main
// window: a "Guide" button in the right column, Ctrl+G and the tray menu.
// [GuideWindowEntry.cpp]
class QSystemTrayIcon;
TGuideWindow* GuideWindow();
void OpenGuideWindow();
void InstallGuideEntry(QWidget* mainWindow, QSystemTrayIcon* tray);
void LocalizeGuideEntry(QWidget* mainWindow);
