#pragma once

// The recordings window: what was recorded, newest first, from the journal.
//
//   OutcomeFilter    every outcome, or one
//   TextFilter       words to find in the task, channel, files or reason
//   RecordingsTable  task, channel, when, outcome, reason, covered time of the
//                    window, size, files (a file that is gone is marked)
//   PlayButton       plays the recording's files in the player (Enter, double click)
//   FolderButton     shows the first file in the file manager
//   CopyButton       copies the files' paths (Ctrl+C)
//   RemoveButton     takes the recording out of the list (Delete); its files
//                    stay unless the user confirms their deletion in a second
//                    box that names them
//   CloseButton      closes the window (Escape)
// The list follows the journal while the window is open: a recording that
// ends comes in at the top.

#include <QWidget>

#include <string>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class RecordingsModel;
class TAppRunner;

class TRecordingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit TRecordingsWindow(std::string journalPath, QWidget* parent = nullptr);
    ~TRecordingsWindow() override;

    // Shows the window with the journal read anew, and raises it.
    void Open();
    // The texts of the interface language.
    void Localize();

    // The actions on the current row.
    void PlayClick();
    void FolderClick();
    void CopyClick();
    void RemoveClick();

    RecordingsModel* Model() const { return m_model; }
    QTableView* Table() const { return m_table; }
    // The runner of the players this window starts.
    TAppRunner* Player() const { return m_player; }
    int CurrentRow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();
    void UpdateButtons();
    void UpdateEmptyText();
    void WatchJournal(bool on);
    void JournalChanged();
    bool DeleteFiles(const std::vector<std::string>& files);

    std::string m_journalPath;
    RecordingsModel* m_model = nullptr;
    QLabel* m_outcomeLabel = nullptr;
    QComboBox* m_outcome = nullptr;
    QLabel* m_textLabel = nullptr;
    QLineEdit* m_text = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_folder = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_textDelay = nullptr;
    QTimer* m_refreshDelay = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    TAppRunner* m_player = nullptr;
};

// The program's recordings window, made on first use; its entries in the
// main window: a "Recordings" button in the right column, Ctrl+H, and the
// tray icon's menu. [RecordingsWindowEntry.cpp]
class QSystemTrayIcon;
TRecordingsWindow* RecordingsWindow();
void OpenRecordingsWindow();
void InstallRecordingsEntry(QWidget* mainWindow, QSystemTrayIcon* tray);
// The entries' texts (and the window's, when it is made) in the interface language.
void LocalizeRecordingsEntry(QWidget* mainWindow);
