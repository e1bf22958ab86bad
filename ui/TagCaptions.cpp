/*
 * Looks captions up at LanguageBase plus a widget's Tag; a missing Tag property reads as 0.
 */
#include "ui/TagCaptions.h"

#include "core/Language.h"

int TagOf(const QObject* object)
{
    return object->property("Tag").toInt();
}

QString LangCaption(int offset)
{
    return QString::fromStdString(GetLangString(LanguageBase + offset));
}

void TitleByTag(QWidget* window)
{
    if (TagOf(window) != 0)
        window->setWindowTitle(LangCaption(TagOf(window)));
}
