#include "core/TaskRowName.h"

#include <QString>

std::string TaskRowName(const std::string& path)
{
    // Counted in characters, not bytes, so a name is never cut inside a letter.
    QString name = QString::fromStdString(path);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.remove(dot, 4);
    return name.toStdString();
}
