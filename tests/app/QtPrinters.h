// Readable Qt values in test failure messages.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '{';
    for (const QString& s : value)
        *out << " \"" << s.toStdString() << '"';
    *out << " }";
}

inline void PrintTo(const QByteArray& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QRect& r, std::ostream* out)
{
    *out << r.left() << ',' << r.top() << ' ' << r.width() << 'x' << r.height();
}

inline void PrintTo(const QSize& s, std::ostream* out)
{
    *out << s.width() << 'x' << s.height();
}

inline void PrintTo(const QPoint& p, std::ostream* out)
{
    *out << p.x() << ',' << p.y();
}
