/*
 * Measures table header sections in the font they are painted in, repeating the steps of Qt's own
 * measurement without its bold, and gives the grid such headers at construction.
 */
#include "ui/TaskGrid.h"

#include <QIcon>
#include <QPixmap>
#include <QStyleOptionHeader>

PlainHeader::PlainHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setHighlightSections(false);
}

QSize PlainHeader::sectionSizeFromContents(int logicalIndex) const
{
    // With highlighting switched on again, bold can be painted, so Qt's wider measurement applies.
    if (highlightSections())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    ensurePolished();
    const QAbstractItemModel* headerModel = model();
    const QVariant hint = headerModel->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    const QVariant font = headerModel->headerData(logicalIndex, orientation(), Qt::FontRole);
    option.fontMetrics = QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    option.text = headerModel->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = headerModel->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    if (option.icon.isNull())
        option.icon = QIcon(decoration.value<QPixmap>());
    // Set for whichever section is asked about, not just the sorted one, so widths hold when the
    // sort moves.
    if (isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

TaskGrid::TaskGrid(QWidget* parent)
    : QTableWidget(parent)
{
    // A header built by hand starts with unclickable sections; a window wanting header clicks must
    // enable them.
    setHorizontalHeader(new PlainHeader(Qt::Horizontal, this));
    setVerticalHeader(new PlainHeader(Qt::Vertical, this));
}
