#pragma once

// Notes that the object it filters has been painted: the benchmarks time
// until a window or view has drawn what it was asked to show.

#include <QEvent>
#include <QObject>

class PaintSeen : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};
