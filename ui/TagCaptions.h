#pragma once

// The Tag convention of the windows: a control's "Tag" property is the offset
// of its caption in the string table, and text LanguageBase + offset is its
// caption in the current language. A Tag of 0 keeps the designed caption.

#include <QObject>
#include <QString>
#include <QWidget>

int TagOf(const QObject* object);

// The text at LanguageBase + offset.
QString LangCaption(int offset);

// Every child of this kind with a Tag gets its caption (setText).
template <typename Control> void CaptionTagged(QWidget* window)
{
    for (Control* control : window->findChildren<Control*>())
        if (TagOf(control) != 0)
            control->setText(LangCaption(TagOf(control)));
}

// The window's own title from its Tag, when it has one.
void TitleByTag(QWidget* window);
