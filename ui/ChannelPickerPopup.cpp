/*
 * Turns typed text and a group into a list of matching channels and shows it in a window beside
 * the channel box. The popup keeps the text and takes the group from its combo box; Filter hands
 * both to the model, which holds only channel numbers and looks up names and groups when the view
 * asks. Each filtering resets the model and so drops the highlight, which Filter then sets again.
 * SetChannels has to come before the first Filter, since without channels there are no rows.
 */
#include "ui/ChannelPickerPopup.h"

#include "core/Texts.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

ChannelMatchModel::ChannelMatchModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Keeps the bare pointer, so the ChannelSearch has to outlive its use here or be replaced through
// another call. The old rows go at once, because their numbers belong to the previous list; the
// table stays empty until the next Filter.
void ChannelMatchModel::SetChannels(const ChannelSearch* channels)
{
    beginResetModel();
    m_channels = channels;
    m_rows.clear();
    endResetModel();
}

void ChannelMatchModel::Filter(const QString& text, int group)
{
    beginResetModel();
    if (m_channels)
        m_channels->matches(text, group, m_rows);
    else
        m_rows.clear();
    endResetModel();
}

// Returns 0 for a row outside the table, including the -1 of an invalid index. Channel numbers
// start at 1, so 0 can stand for no channel.
int32_t ChannelMatchModel::ChannelAt(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : 0;
}

// A binary search, which works only while m_rows is in ascending order of channel number. With
// rows 3, 7, 12, number 7 gives row 1, while 8 stops at 12 and gives -1.
int ChannelMatchModel::RowOf(int32_t number) const
{
    const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), number);
    return found != m_rows.end() && *found == number ? static_cast<int>(found - m_rows.begin()) : -1;
}

int ChannelMatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ChannelMatchModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ChannelMatchModel::data(const QModelIndex& index, int role) const
{
    const int32_t number = ChannelAt(index.row());
    if (!m_channels || number == 0)
        return {};
    const ChannelSearch::Channel& channel = m_channels->channel(number);
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? channel.name : channel.group;
    if (role == Qt::ForegroundRole && index.column() == 1)
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    if (role == Qt::UserRole)
        return number;
    return {};
}

// The box becomes the parent, so it owns the popup, and Open reads its position through
// parentWidget().
ChannelPickerPopup::ChannelPickerPopup(QWidget* box)
    : QFrame(box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("ChannelPicker"));
    // The typing stays in the channel box.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setLineWidth(1);

    m_groups = new QComboBox(this);
    m_groups->setObjectName(QStringLiteral("ChannelPickerGroup"));
    m_groups->setFocusPolicy(Qt::NoFocus);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("ChannelPickerList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderHidden(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    m_model = new ChannelMatchModel(this);
    m_list->setModel(m_model);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_groups);
    layout->addWidget(m_list);

    // activated comes only from a user's choice, not from setCurrentIndex, so code that changes
    // the group has to filter by itself, as SetGroup does.
    connect(m_groups, &QComboBox::activated, this, [this] { Filter(m_text); });
    // A click only reports the channel number; hiding the popup is left to whoever receives the
    // signal.
    connect(m_list, &QAbstractItemView::clicked, this,
        [this](const QModelIndex& index) { emit picked(m_model->ChannelAt(index.row())); });
}

// Fills the group box with "All" at index 0 and the list's groups after it, so the combo index is
// the group number that Filter passes on. Refilling it puts the choice back to "All".
void ChannelPickerPopup::SetChannels(const ChannelSearch* channels)
{
    m_channels = channels;
    m_model->SetChannels(channels);
    m_groups->clear();
    m_groups->addItem(QString::fromStdString(Text("picker.all")));
    if (channels)
        m_groups->addItems(channels->groups());
    m_groups->setVisible(channels && !channels->groups().isEmpty());
    // The group column as wide as its longest group, up to a third of the picker.
    int groupWidth = 0;
    if (channels)
        for (const QString& group : channels->groups())
            groupWidth = std::max(groupWidth, m_list->fontMetrics().horizontalAdvance(group));
    // Without group names the second column goes, and the stretched name column takes the full
    // width.
    m_list->setColumnHidden(1, groupWidth == 0);
    m_list->header()->resizeSection(1, groupWidth + 16);
}

void ChannelPickerPopup::Filter(const QString& text, int32_t current)
{
    m_text = text;
    m_model->Filter(text, Group());
    // Without a wanted channel, or when the filter has dropped it, the first match is highlighted.
    // With no matches at all, row 0 is out of range and Highlight clears the selection.
    const int row = current > 0 ? m_model->RowOf(current) : -1;
    Highlight(row >= 0 ? row : 0);
}

void ChannelPickerPopup::Open()
{
    QWidget* box = parentWidget();
    // An empty list has no row to measure and gives a negative hint, so the font height sets the
    // least row height.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), m_list->fontMetrics().height() + 2);
    const int listHeight = rowHeight * VisibleRows + 2 * m_list->frameWidth();
    // The popup may still be hidden here, when isVisible() would be false for its children;
    // isVisibleTo asks whether the group box will show once the popup does.
    const int groupsHeight = m_groups->isVisibleTo(this) ? m_groups->sizeHint().height() + 1 : 0;
    const int width = std::max(box->width(), 320);
    QPoint at = box->mapToGlobal(QPoint(0, box->height()));
    QSize size(width, listHeight + groupsHeight + 2);
    // Above the box where the screen has no room below it.
    if (const QScreen* screen = box->screen()) {
        const QRect room = screen->availableGeometry();
        // Moves above only when the popup does not fit below and does fit above. For example, at
        // height 350 on a screen with rows 0 to 1079, a box spanning 775 to 800 would need 1150
        // below, so the popup starts at 425.
        if (at.y() + size.height() > room.bottom() && box->mapToGlobal(QPoint(0, 0)).y() - size.height() >= room.top())
            at.setY(box->mapToGlobal(QPoint(0, 0)).y() - size.height());
        // Keeps the right edge on the screen; the inner max keeps the clamp's bounds in order when
        // the popup is wider than the screen.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
    }
    setGeometry(QRect(at, size));
    show();
}

int32_t ChannelPickerPopup::Highlighted() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? m_model->ChannelAt(current.row()) : 0;
}

void ChannelPickerPopup::Highlight(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_list->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

void ChannelPickerPopup::MoveHighlight(int steps)
{
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    const QModelIndex current = m_list->currentIndex();
    // With nothing highlighted, the start lies just outside the list: one step down reaches row 0
    // and one step up the last row. The clamp below stops at the ends instead of wrapping round.
    const int from = current.isValid() ? current.row() : (steps > 0 ? -1 : count);
    Highlight(std::clamp(from + steps, 0, count - 1));
}

void ChannelPickerPopup::StepGroup(int steps)
{
    if (!m_channels || m_channels->groups().isEmpty())
        return;
    // The upper bound is the number of groups, not one less, because index 0 is "All": three
    // groups allow 0 to 3.
    SetGroup(std::clamp(Group() + steps, 0, static_cast<int>(m_channels->groups().size())));
}

int ChannelPickerPopup::Group() const
{
    return std::max(0, m_groups->currentIndex());
}

void ChannelPickerPopup::SetGroup(int group)
{
    // Read before filtering, as the model reset loses the current row. The same channel stays
    // highlighted if the new group still holds it.
    const int32_t highlighted = Highlighted();
    m_groups->setCurrentIndex(group);
    Filter(m_text, highlighted);
}

int ChannelPickerPopup::MatchCount() const
{
    return m_model->rowCount();
}
