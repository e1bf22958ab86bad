// TForm2: captions fitted to the font in use. The layout is fixed in pixels
// for an 8-point font; where a caption of the current language does not fit
// before its field in the font the system gives, the field moves right by what
// the text needs (and, in the left column, gives the room back from its
// width), and a codec list grows to show its longest item. Nothing moves
// where the text fits.
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include <QComboBox>
#include <QLabel>

namespace {

// Room between the end of a caption and its field.
constexpr int captionGap = 4;

int captionRight(const QLabel* label)
{
    return label->x() + label->sizeHint().width() + captionGap;
}

// A label as wide as its text, never narrower than designed.
void fitLabel(QLabel* label, const QRect& design, int x)
{
    label->setGeometry(x, design.y(), std::max(design.width(), label->sizeHint().width()), design.height());
}

} // namespace

void TForm2::FitCaptions()
{
    if (m_design.isEmpty())
        for (QWidget* child : findChildren<QWidget*>())
            m_design.insert(child, child->geometry());
    auto design = [this](QWidget* widget) { return m_design.value(widget); };
    Ui::TForm2& f = *ui;

    // Left column: the four fields start together, after the widest caption.
    QLabel* const left[] = { f.Label1, f.Label6, f.Label2, f.Label3 };
    int column = design(f.Edit1).x();
    for (QLabel* label : left) {
        fitLabel(label, design(label), design(label).x());
        column = std::max(column, captionRight(label));
    }
    for (QWidget* field : { static_cast<QWidget*>(f.Edit1), static_cast<QWidget*>(f.ComboBox1),
             static_cast<QWidget*>(f.DateTimePicker1) }) {
        const QRect d = design(field);
        field->setGeometry(column, d.y(), d.right() + 1 - column, d.height());
    }

    // The audio track box keeps its place at the right edge; its caption moves left if it must.
    const QRect track = design(f.ComboBox7);
    const int audioX = std::min(design(f.Label12).x(), track.x() - f.Label12->sizeHint().width() - captionGap);
    fitLabel(f.Label12, design(f.Label12), audioX);
    f.ComboBox7->setGeometry(track);
    const QRect channel = f.ComboBox1->geometry();
    const int channelRight = std::min(channel.right(), audioX - (design(f.Label12).x() - design(f.ComboBox1).right()));
    f.ComboBox1->setGeometry(channel.x(), channel.y(), channelRight + 1 - channel.x(), channel.height());

    // The time row, left to right: each box after its caption, each caption after the box before it.
    const QRect startBox = design(f.DateTimePicker2);
    f.DateTimePicker2->setGeometry(column, startBox.y(), startBox.width(), startBox.height());
    QWidget* before = f.DateTimePicker2;
    const std::pair<QLabel*, QWidget*> row[] = { { f.Label4, f.DateTimePicker3 }, { f.Label5, f.DateTimePicker4 } };
    QWidget* designBefore = f.DateTimePicker2;
    for (const auto& [label, field] : row) {
        const int spacing = design(label).x() - design(designBefore).right();
        fitLabel(label, design(label), std::max(design(label).x(), before->geometry().right() + spacing));
        const QRect d = design(field);
        field->setGeometry(std::max(d.x(), captionRight(label)), d.y(), d.width(), d.height());
        before = field;
        designBefore = field;
    }

    // The transcoding group: three columns, each after what stands before it in either row.
    for (QComboBox* codec : { f.ComboBox2, f.ComboBox3 }) {
        const QRect d = design(codec);
        codec->setGeometry(d.x(), d.y(), std::max(d.width(), codec->sizeHint().width()), d.height());
    }
    for (QLabel* label : { f.Label7, f.Label8 })
        fitLabel(label, design(label), design(label).x());
    for (QComboBox* codec : { f.ComboBox2, f.ComboBox3 }) {
        const QLabel* caption = codec == f.ComboBox2 ? f.Label7 : f.Label8;
        if (caption->isVisibleTo(this) && captionRight(caption) > codec->x())
            codec->move(captionRight(caption), codec->y());
    }
    const int codecSpacing = design(f.Label9).x() - design(f.ComboBox2).right();
    int codecsRight = design(f.ComboBox2).right();
    for (QComboBox* codec : { f.ComboBox2, f.ComboBox3 })
        if (codec->isVisibleTo(this))
            codecsRight = std::max(codecsRight, codec->geometry().right());
    const int rateX = std::max(design(f.Label9).x(), codecsRight + codecSpacing);
    int rateField = design(f.ComboBox4).x();
    for (QLabel* label : { f.Label9, f.Label10 }) {
        fitLabel(label, design(label), rateX);
        rateField = std::max(rateField, captionRight(label));
    }
    for (QComboBox* rate : { f.ComboBox4, f.ComboBox5 }) {
        const QRect d = design(rate);
        rate->setGeometry(rateField, d.y(), d.width(), d.height());
    }
    const int thirdSpacing = design(f.CheckBox1).x() - design(f.ComboBox4).right();
    const int thirdX = std::max(design(f.CheckBox1).x(), f.ComboBox4->geometry().right() + thirdSpacing);
    // The deinterlace box as wide as its caption ("Neprepleteno" is longer than "Deinterlace").
    const QRect deinterlace = design(f.CheckBox1);
    f.CheckBox1->setGeometry(
        thirdX, deinterlace.y(), std::max(deinterlace.width(), f.CheckBox1->sizeHint().width()), deinterlace.height());
    fitLabel(f.Label11, design(f.Label11), thirdX);
    const QRect channels = design(f.ComboBox6);
    f.ComboBox6->setGeometry(
        std::max(channels.x(), captionRight(f.Label11)), channels.y(), channels.width(), channels.height());
}
