#pragma once

#include <QString>

// Long enough that a write takes a while, distinct per key so that a mix-up shows.
inline QString writerValue(const QString &prefix, int i)
{
    return prefix + QLatin1Char('-') + QString::number(i) + QLatin1Char('-') + QString(200, QLatin1Char('a' + i % 26));
}
