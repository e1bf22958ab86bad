#pragma once

// File dialogs whose file-name field follows the chosen file type.
//
//   TEOpenDialog  Qt's own (non-native) open dialog; with AutoExtention on, picking another entry of the
//                 type list gives the name in the name field the extension of that type
//   TESaveDialog  the same as a save dialog; AutoExtention is on by default
//
// The type list is given as "description|pattern|description|pattern", FilterIndex counts from 1.

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QFileDialog;
class QLineEdit;
class QWidget;

class TEOpenDialog : public QObject {
    Q_OBJECT

public:
    // The owner is the window the dialog belongs to; it becomes the dialog's parent.
    explicit TEOpenDialog(QObject* owner = nullptr);
    ~TEOpenDialog() override;

    // When true, a change of the selected type replaces the extension of the name in the name field.
    bool AutoExtention = false;
    QString Filter; // "description|pattern|..." (no "|" at the end)
    int FilterIndex = 1; // the type selected when the dialog opens; set from the dialog when the user confirms
    QString DefaultExt; // without the dot; used where the selected type has no single extension
    QString InitialDir; // the folder shown first when the file name has none
    QString Title; // empty: Qt's own title
    bool OverwritePrompt = false;

    // While the dialog is open: the full path it holds now (folder and name field). Otherwise the stored name.
    QString FileName() const;
    // Stores the name; while the dialog is open it also goes into the name field.
    void SetFileName(const QString& name);

    // The folder the open dialog shows; empty while no dialog is open.
    QString GetFolderPath() const;
    // The extension (with its dot) of the selected type, or "." + DefaultExt where it has none.
    QString GetFilterExt() const;

    // Shows the dialog modally; true when the user confirmed. Runs the type-change step once first.
    virtual bool Execute();

    // The dialog while it is open, else nullptr (tests drive it through this).
    QFileDialog* OpenDialogWindow() const { return m_dialog; }
    // The type selected in the open dialog (1-based); FilterIndex while none is open.
    int CurrentFilterIndex() const;

signals:
    // The user picked another type in the open dialog (after the name was adjusted).
    void OnTypeChange();

protected:
    // The type-change step: adjusts the name (AutoExtention), then fires OnTypeChange.
    virtual void DoTypeChange();
    // Shows the dialog and commits FileName and FilterIndex on confirmation.
    bool RunDialog(bool saveDialog);

private:
    void TypeSelected(int comboIndex);
    QStringList QtNameFilters() const;

    QString m_fileName;
    QFileDialog* m_dialog = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_typeList = nullptr;
    int m_currentFilterIndex = 1;
};

class TESaveDialog : public TEOpenDialog {
    Q_OBJECT

public:
    explicit TESaveDialog(QObject* owner = nullptr);

    // Shows the save dialog, without the preceding type-change step of the open dialog.
    bool Execute() override;
};

// The name with its extension (from its last "." after the last "/") replaced by extension; a name without
// one gets it appended, an empty extension removes the old one.
QString ReplaceFileExtension(const QString& name, const QString& extension);
