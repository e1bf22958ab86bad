#pragma once

// The task editor. Placeholder until the editor lands; replaced as a whole.

#include <QDialog>

extern bool EditingTask;

class TForm2 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    void FormCreate();
    Q_INVOKABLE void GUILocalize();
    // Shows the controls of the current AdvancedMode and sets the save dialog's filter.
    void ApplyModeSwitch();
};

extern TForm2* Form2;
