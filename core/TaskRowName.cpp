#include "core/TaskRowName.h"

#include <QString>

std::string TaskRowName(const std::string& path)
{
    // Counted in characters (code points), not bytes or UTF-16 units, so a
    // name is never cut inside a letter.
    std::u32string name = QString::fromStdString(path).toStdU32String();
    const size_t slash = name.rfind(U'/');
    if (slash != std::u32string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind(U'.');
    if (dot != std::u32string::npos)
        name.erase(dot, 4);
    return QString::fromStdU32String(name).toStdString();
}
