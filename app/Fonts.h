#pragma once

#include <QFont>

// Geneva where it is installed; elsewhere the closest sans-serif face.
inline QFont GenevaFont(int pointSize, bool bold = false)
{
    QFont font(QStringLiteral("Geneva"), pointSize, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
