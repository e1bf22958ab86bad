#include "platform/ExecutableSearch.h"

#include <QStandardPaths>

std::string FindExecutableOnPath(const std::string& name)
{
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}
