#pragma once

// The settings dialog.
//
//   Label2, Edit1, Button1   VLC location, its browse button (">>")
//   Label1, Edit2, Button2   channel list (local M3U file or HTTP/FTP address), browse
//   Label4, ComboBox2        suspend mode: None, Standby, Hibernate, Shutdown
//   CheckBox4                check for channel updates (remote lists only)
//   CheckBox1                view while recording
//   CheckBox2                start minimized at startup (the autostart entry)
//   Label3, ComboBox1        language: English, Slovenski, Hrvatski
//   CheckBox3                advanced mode
//   Bevel1                   a horizontal rule
//   Button3, Button4         OK, Cancel
//   OpenDialog1              the file-open dialog of both browse buttons (made when first opened)
//   ShortcutLink1            writes the autostart entry

#include <QDialog>
#include <QHash>
#include <QRect>

#include <memory>

class QFileDialog;
class TShortcutLink;

namespace Ui {
class TForm3;
}

class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // Localizes; opens the dialog (queued, so the main loop runs first) when
    // VLCLocation or ChannelFile is empty.
    void FormCreate();
    Q_INVOKABLE void GUILocalize();

    void Button1Click();
    void Button2Click();
    void Edit2Change(const QString& text);
    void Button3Click(); // OK
    void Button4Click(); // Cancel

    // The autostart entry's path: the Startup folder + "/Velnaro.desktop".
    static QString StartupEntryPath();

    // Makes room pixels of room above the rule for added controls: the rule
    // and the buttons move down, the dialog grows. The room's top.
    int AddRoomAboveRule(int room);

    std::unique_ptr<Ui::TForm3> ui;
    QFileDialog* OpenDialog1 = nullptr;
    TShortcutLink* ShortcutLink1 = nullptr;

protected:
    // Cancel, Escape and the close box wait while OK is at work.
    void reject() override;

private:
    void ConnectHandlers();
    // Runs the file-open dialog with the two filters; empty when cancelled.
    QString BrowseFile(const QString& filter, const QString& current);
    // Step 6 of OK: the autostart entry follows StartMinimized.
    void KeepStartupEntryInStep();
    // Lays the controls out at the designed positions, scaled up as a whole
    // when the captions of this font and language need more room than the
    // design gave them (the design assumed a narrower font).
    void FitLayoutToCaptions();

    bool m_okRunning = false;
    QHash<QWidget*, QRect> m_designGeometry;
    QSize m_designSize;
};

extern TForm3* Form3;
