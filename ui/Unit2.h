#pragma once

// The task editor: adds a task or changes one.
//
//   Edit1            name box: the output file path
//   Button1          ">>": browse with the save dialog ESaveDialog1
//   ComboBox1        channel box (the channel list's names)
//   Label12          "Audio:", the caption of ComboBox7
//   ComboBox7        audio track box (editable: 1, 2, 3 or any whole number)
//   DateTimePicker1  date box
//   DateTimePicker2  start box (time of day)
//   DateTimePicker3  end box (time of day; follows start + duration, never stored)
//   DateTimePicker4  duration box (a time of day, so less than 24 hours)
//   GroupBox1        transcoding group, see below
//   Button2          OK: checks, stores the task, updates the grid, closes, reschedules
//   Button3          Cancel
//   ESaveDialog1     the save dialog; its FilterIndex is the task's file type
//
// The transcoding group [Unit2Transcoding.cpp]:
//   advanced mode: Label7 + ComboBox2 (video codec), CheckBox1 (deinterlace),
//                  Label8 + ComboBox3 (audio codec), Label11 + ComboBox6 (audio channels)
//   simple mode:   CheckBox2 (video: MPEG-2), CheckBox3 (audio: MP2)
//   both modes:    Label9 + ComboBox4 (video bitrate), Label10 + ComboBox5 (audio bitrate)

#include <QDialog>
#include <QHash>
#include <QRect>

#include <cstdint>
#include <memory>

struct TTaskRecord;
class QTimeEdit;
class TESaveDialog;

namespace Ui {
class TForm2;
}

// True after the editor was opened for editing, false after it was opened for adding; OK reads it.
extern bool EditingTask;
// True when the current file type is MP3 or WAV; the transcoding rules read it.
extern bool AudioOnlyType;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Once at start-up, after the main window: font, captions, mode.
    void FormCreate();
    // The captions of the current language (LanguageBase as the main window left it).
    Q_INVOKABLE void GUILocalize();
    // Shows the controls of the current AdvancedMode and sets the save dialog's filter (not its index).
    void ApplyModeSwitch();

    // Opening: the main window's Add and Edit buttons. Each fills the dialog and shows it modally.
    void OpenForAdding();
    void OpenForEditing(int row);
    // The same fillings without showing the dialog; editing refuses a row that holds no task.
    void PrepareForAdding();
    bool PrepareForEditing(int row);

    // Handlers.
    void Button1Click(); // browse
    void Button2Click(); // OK
    void Button3Click(); // Cancel
    void DateTimePicker2Change();
    void DateTimePicker3Change();
    void DateTimePicker4Change();

    // The transcoding group [Unit2Transcoding.cpp].
    void ComboBox2Change(); // video rule, advanced mode
    void ComboBox3Change(); // audio rule, advanced mode
    void CheckBox2Click(); // video rule, simple mode
    void CheckBox3Click(); // audio rule, simple mode
    void ShowModeControls();
    void SetTranscodingDefaults();
    void LoadTranscoding(const TTaskRecord& task);
    void ApplyModeRules();

    // The proposed start of a new task: the first whole or half hour strictly after now (OLE date).
    static double DefaultStartTime(double now);

    // The type for a task of this name: the type of a known extension typed
    // into the name box, else the stored one (a name as the save dialog
    // gave it back goes with the type picked there). [Unit2.cpp]
    int32_t FileTypeForName(const std::string& name) const;

    std::unique_ptr<Ui::TForm2> ui;
    TESaveDialog* ESaveDialog1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The numbers of the dialog's boxes, converted before anything is written.
    struct BoxNumbers {
        int32_t audioTrack = 0;
        int32_t videoBitrate = 0;
        int32_t audioBitrate = 0;
        int32_t audioChannels = 2;
    };
    BoxNumbers ConvertBoxNumbers() const;
    void StoreTranscoding(TTaskRecord& task, int32_t fullType, const BoxNumbers& numbers) const;
    // The file type as OK stores it: a full index 1..12.
    int32_t StoredFileType() const;
    // Makes a full type the editor's current one, as picking it in the save dialog does.
    void KeepFileType(int32_t fullType);
    // A filter index that names no entry of the current list is brought back into it.
    void SettleFilterIndex();
    void RefillChannelBox();
    void SetCaption(int offset);
    void ConnectHandlers();
    // Sets a time box without its change handler running.
    void SetBoxTime(QTimeEdit* box, int msecsOfDay);

    // Moves fields right of captions that would touch them in the font in
    // use, and widens the codec lists to their longest item. [Unit2Layout.cpp]
    void FitCaptions();
    QHash<QWidget*, QRect> m_design; // the designed geometry of every control

    bool m_settingBoxes = false;
    // A full type with no simple index (4..9) of a task edited in simple mode: kept unless the user browses.
    int32_t m_keptFullType = 0;
    // The mode whose list the save dialog's filter index belongs to.
    bool m_indexAdvanced = false;
    // The name the last confirmed browse gave, until the editor is opened again.
    QString m_browsedName;
    // The row opened for editing.
    int m_editRow = 0;
};

extern TForm2* Form2;

// The number in a box's text, as a whole decimal number within int32 (blanks around it allowed); otherwise
// throws std::runtime_error("'<text>' is not a valid integer value").
int32_t StrToInt(const QString& text);
