#pragma once

#include <QHeaderView>
#include <QTableWidget>

// A header measured in its own font. Qt's header measures every section in
// bold, for the bold a highlighted section is painted in; a header that
// highlights nothing never paints bold, and measuring in it loads a second
// font face (a quarter of a megabyte mapped) for nothing.
class PlainHeader : public QHeaderView {
public:
    PlainHeader(Qt::Orientation orientation, QWidget* parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

// The task list's table: a QTableWidget whose headers are PlainHeaders from
// the start, before the first row or column is measured.
class TaskGrid : public QTableWidget {
public:
    explicit TaskGrid(QWidget* parent = nullptr);
};
