// TForm2: the transcoding group GroupBox1 (both modes' controls, their rules, defaults, loading, storing).
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include "components/ExtComDlg.h"
#include "core/Settings.h"
#include "core/TaskFile.h"

#include <algorithm>

namespace {

// Positions in the codec lists, as the task record stores them.
enum VideoCodecItem { VideoNone = 0, VideoMpeg2 = 2, NoVideo = 14 };
enum AudioCodecItem {
    AudioNone = 0,
    AudioMp2 = 1,
    AudioMp3 = 2,
    AudioFlac = 6,
    AudioPcm16 = 8,
    AudioPcm32 = 9,
    NoAudio = 10
};

// Full and simple indexes of the file types the rules single out.
constexpr int FullMp3 = 10, FullWav = 11, FullRaw = 12;
// The save dialog's FilterIndex counts in the list of the current mode: WAV is 5 in simple mode
// but 11 in advanced mode. A rule has to compare it with the constants of its own mode.
constexpr int SimpleWav = 5, SimpleRaw = 6;

} // namespace

// Changes visibility only; whether a control is enabled is left to ApplyModeRules. FitCaptions
// reads this visibility to place the columns, so it belongs after this call.
void TForm2::ShowModeControls()
{
    const bool advanced = AdvancedMode;
    for (QWidget* control :
        { static_cast<QWidget*>(ui->Label7), static_cast<QWidget*>(ui->ComboBox2), static_cast<QWidget*>(ui->CheckBox1),
            static_cast<QWidget*>(ui->Label8), static_cast<QWidget*>(ui->ComboBox3), static_cast<QWidget*>(ui->Label11),
            static_cast<QWidget*>(ui->ComboBox6) })
        control->setVisible(advanced);
    ui->CheckBox2->setVisible(!advanced);
    ui->CheckBox3->setVisible(!advanced);
}

// Fills the controls of both modes, so the values fit whichever mode is shown. The bitrates set
// here say nothing about being usable; the mode rules decide that from the codecs.
void TForm2::SetTranscodingDefaults()
{
    ui->ComboBox2->setCurrentIndex(VideoNone);
    ui->ComboBox3->setCurrentIndex(AudioNone);
    ui->CheckBox2->setChecked(false);
    ui->CheckBox3->setChecked(false);
    ui->ComboBox4->setEditText(QStringLiteral("4096"));
    ui->ComboBox5->setEditText(QStringLiteral("192"));
    ui->ComboBox6->setEditText(QStringLiteral("2"));
    ui->CheckBox1->setChecked(false);
}

void TForm2::LoadTranscoding(const TTaskRecord& task)
{
    // A tick box can only tell "transcoded" from "not transcoded": video codec 5 ticks the box
    // just as 2 does, and storing in simple mode then writes 2.
    ui->CheckBox2->setChecked(task.VideoCodec != VideoNone && task.VideoCodec != NoVideo);
    ui->CheckBox3->setChecked(task.AudioCodec != AudioNone && task.AudioCodec != NoAudio);
    // A value outside the list leaves it without a selection, as the list itself would.
    ui->ComboBox2->setCurrentIndex(
        task.VideoCodec >= 0 && task.VideoCodec < ui->ComboBox2->count() ? task.VideoCodec : -1);
    ui->ComboBox3->setCurrentIndex(
        task.AudioCodec >= 0 && task.AudioCodec < ui->ComboBox3->count() ? task.AudioCodec : -1);
    ui->ComboBox4->setEditText(QString::number(task.VideoBitrate));
    ui->ComboBox5->setEditText(QString::number(task.AudioBitrate));
    ui->ComboBox6->setEditText(QString::number(task.AudioChannels));
    ui->CheckBox1->setChecked(task.Deinterlace != 0);
}

// Brings the enabled states and forced choices in line with the file type. FilterIndex,
// AudioOnlyType and AdvancedMode must be up to date before the call, as the rules read all three.
void TForm2::ApplyModeRules()
{
    if (AdvancedMode) {
        ComboBox2Change();
        ComboBox3Change();
    } else {
        CheckBox2Click();
        CheckBox3Click();
    }
}

void TForm2::ComboBox2Change()
{
    const int type = ESaveDialog1->FilterIndex;
    if (type == FullRaw) {
        // The forced index is the same on every run, so if this change runs the handler again, the
        // second run changes nothing and the recursion ends.
        ui->ComboBox2->setCurrentIndex(VideoNone);
        ui->ComboBox2->setEnabled(false);
        ui->Label7->setEnabled(false);
    } else {
        if (AudioOnlyType)
            ui->ComboBox2->setCurrentIndex(NoVideo);
        ui->ComboBox2->setEnabled(!AudioOnlyType);
        ui->Label7->setEnabled(!AudioOnlyType);
    }
    // Read only after the file type has had its say, so a forced codec also switches off the
    // bitrate and deinterlace controls.
    const int codec = ui->ComboBox2->currentIndex();
    const bool transcoded = codec != VideoNone && codec != NoVideo;
    ui->ComboBox4->setEnabled(transcoded);
    ui->Label9->setEnabled(transcoded);
    ui->CheckBox1->setEnabled(transcoded);
}

// Raw output locks the list, while MP3 and WAV leave it enabled and put the codec back. For type
// 11, choosing item 2 returns to 8, which closes the bitrate box but leaves the channels box open.
void TForm2::ComboBox3Change()
{
    const int type = ESaveDialog1->FilterIndex;
    ui->ComboBox3->setEnabled(type != FullRaw);
    ui->Label8->setEnabled(type != FullRaw);
    // The audio file types fix their codec: any other choice returns to it at once.
    if (type == FullMp3)
        ui->ComboBox3->setCurrentIndex(AudioMp3);
    else if (type == FullWav)
        ui->ComboBox3->setCurrentIndex(AudioPcm16);
    else if (type == FullRaw)
        ui->ComboBox3->setCurrentIndex(AudioNone);
    const int codec = ui->ComboBox3->currentIndex();
    const bool hasBitrate
        = codec != AudioNone && codec != AudioFlac && codec != AudioPcm16 && codec != AudioPcm32 && codec != NoAudio;
    ui->ComboBox5->setEnabled(hasBitrate);
    ui->Label10->setEnabled(hasBitrate);
    // Wider than the bitrate test: FLAC and PCM have no bitrate to set, yet their channel count
    // can still be chosen.
    const bool transcoded = codec != AudioNone && codec != NoAudio;
    ui->ComboBox6->setEnabled(transcoded);
    ui->Label11->setEnabled(transcoded);
}

// Raw and audio-only types both untick and lock the box; other types leave the user's tick alone.
// The tick is read back afterwards, so the bitrate box follows the forced state.
void TForm2::CheckBox2Click()
{
    const int type = ESaveDialog1->FilterIndex;
    if (type == SimpleRaw) {
        ui->CheckBox2->setChecked(false);
        ui->CheckBox2->setEnabled(false);
    } else {
        ui->CheckBox2->setEnabled(!AudioOnlyType);
        if (AudioOnlyType)
            ui->CheckBox2->setChecked(false);
    }
    const bool checked = ui->CheckBox2->isChecked();
    ui->ComboBox4->setEnabled(checked);
    ui->Label9->setEnabled(checked);
    ui->CheckBox1->setEnabled(checked);
}

void TForm2::CheckBox3Click()
{
    const int type = ESaveDialog1->FilterIndex;
    if (type == SimpleRaw) {
        ui->CheckBox3->setChecked(false);
        ui->CheckBox3->setEnabled(false);
    } else {
        ui->CheckBox3->setEnabled(!AudioOnlyType);
        // An audio file needs an audio codec, so the box is ticked and locked, the opposite of the
        // video box.
        if (AudioOnlyType)
            ui->CheckBox3->setChecked(true);
    }
    const bool checked = ui->CheckBox3->isChecked();
    ui->ComboBox5->setEnabled(checked);
    ui->Label10->setEnabled(checked);
    // WAV is stored as PCM, which has no bitrate.
    if (type == SimpleWav) {
        // Has to follow the general rule above, which has just enabled both controls because WAV
        // forces the tick.
        ui->ComboBox5->setEnabled(false);
        ui->Label10->setEnabled(false);
    }
}

// fullType is a full index in both modes, hence the Full constants even in the simple branch. The
// numbers arrive already converted, so a text that is no number cannot leave the task half
// written.
void TForm2::StoreTranscoding(TTaskRecord& task, int32_t fullType, const BoxNumbers& numbers) const
{
    if (AdvancedMode) {
        // A list without a selection has index -1, which is stored as 0, the "none" item.
        task.VideoCodec = std::max(ui->ComboBox2->currentIndex(), 0);
        task.AudioCodec = std::max(ui->ComboBox3->currentIndex(), 0);
        task.AudioChannels = numbers.audioChannels;
        task.Deinterlace = ui->CheckBox1->isChecked() ? 1 : 0;
    } else {
        // The two boxes stand for fixed codecs; the audio file types win over them.
        task.VideoCodec = ui->CheckBox2->isChecked() ? VideoMpeg2 : VideoNone;
        // Overrides the value set from the tick box, so the order matters. WAV in simple mode ends
        // with video 14 and audio 8, although the audio box alone would give 1.
        if (fullType == FullMp3 || fullType == FullWav)
            task.VideoCodec = NoVideo;
        task.AudioCodec = ui->CheckBox3->isChecked() ? AudioMp2 : AudioNone;
        if (fullType == FullMp3)
            task.AudioCodec = AudioMp3;
        else if (fullType == FullWav)
            task.AudioCodec = AudioPcm16;
        // The channels and deinterlace controls are hidden in simple mode, so fixed values are
        // stored and whatever those controls hold is ignored.
        task.AudioChannels = 2;
        task.Deinterlace = 0;
    }
    // Stored in both modes, even when the codec leaves the bitrate boxes disabled.
    task.VideoBitrate = numbers.videoBitrate;
    task.AudioBitrate = numbers.audioBitrate;
}
