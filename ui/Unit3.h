#pragma once

// The settings dialog. Placeholder until the dialog lands; replaced as a whole.

#include <QDialog>

class TForm3 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);

    // Localizes; opens the dialog (queued) when VLCLocation or ChannelFile is empty.
    void FormCreate();
    Q_INVOKABLE void GUILocalize();
};

extern TForm3* Form3;
