#pragma once

// The rules editor: a dialog that lists the recording rules (rules.json)
// and adds, edits, removes and switches them; every change is saved at once.
// Opened from the guide window and from the tray menu.

#include "core/GuideRule.h"

#include <QDialog>

class QSystemTrayIcon;
class QTableWidget;
class QPushButton;

class RulesDialog : public QDialog {
public:
    explicit RulesDialog(QWidget* parent = nullptr);

    // The rules as shown (tests).
    const std::vector<GuideRule>& rules() const { return m_rules; }
    // Adds or replaces a rule and saves; false (with the cause shown) when it cannot be saved.
    bool putRule(const GuideRule& rule);
    bool removeRule(int id);
    bool switchRule(int id, bool on);

private:
    void fill();
    bool save(std::vector<GuideRule> rules);
    void editRow(int row);
    int selectedId() const;

    std::vector<GuideRule> m_rules;
    QTableWidget* m_table = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    bool m_filling = false;
};

// Opens the rules editor (one at a time), in front.
void OpenRulesDialog(QWidget* parent = nullptr);

// An entry in the tray icon's menu that opens the editor.
void InstallRulesEntry(QWidget* mainWindow, QSystemTrayIcon* tray);

// Asks for a rule: the edited copy, or none when cancelled. [RulesDialogEdit.cpp]
std::optional<GuideRule> EditRule(QWidget* parent, const GuideRule& rule);
