#include "core/ui/hygrid.h"

#include "core/datamodule.h"
#include "core/inistore.h"
#include "core/listmodel.h"
#include "core/prompter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

namespace hy {

namespace {

const QString kFieldsKey = QStringLiteral("HyFields");
const QString kStateKey = QStringLiteral("HyHeaderState");
constexpr int kMaxFittedWidth = 320;
// Room left and right of a footer's text inside its cell.
constexpr int kFooterPadding = 6;

QString fieldsOf(const SqlListModel &model)
{
    QStringList fields;
    for (const SqlListModel::ColumnSpec &c : model.columns())
        fields << c.field;
    return fields.join(u',');
}

Qt::Alignment footerAlignment(SqlListModel::Kind kind)
{
    if (SqlListModel::isNumber(kind))
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Cells with room on both sides of the text; selection and alternate colours as the style paints them.
class PaddedDelegate : public QStyledItemDelegate {
public:
    static constexpr int kPadding = 6;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        o.state &= ~QStyle::State_HasFocus;
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        const QRect r = o.rect.adjusted(kPadding, 0, -kPadding, 0);
        painter->save();
        painter->setFont(o.font);
        painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r, int(o.displayAlignment), o.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += 2 * kPadding;
        return s;
    }
};

} // namespace

// The footer row: one cell per shown column, painted at the header's section positions so it follows
// resizing, moving, hiding and the horizontal scroll.
class GridFooter : public QWidget {
public:
    explicit GridFooter(HyGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("gridFooter"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QRect cellRect(int column) const
    {
        const QHeaderView *h = m_grid->horizontalHeader();
        if (column < 0 || column >= h->count() || h->isSectionHidden(column))
            return {};
        return QRect(h->sectionViewportPosition(column), 0, h->sectionSize(column), height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette pal = m_grid->palette();
        p.fillRect(rect(), QColor(236, 240, 245));
        const QColor line = pal.color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
        const SqlListModel *model = m_grid->listModel();
        if (!model)
            return;
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        const QHeaderView *h = m_grid->horizontalHeader();
        for (int visual = 0; visual < h->count(); ++visual) {
            const int column = h->logicalIndex(visual);
            const QRect cell = cellRect(column);
            if (cell.isEmpty() || cell.right() < 0 || cell.left() > width())
                continue;
            p.setPen(line);
            p.drawLine(cell.right(), 1, cell.right(), height());
            // Footers arrive after the first screen; until then the strip stays empty.
            const QString text = model->footersReady() ? model->footerText(column) : QString();
            if (text.isEmpty())
                continue;
            p.setPen(pal.color(QPalette::Text));
            const QRect inner = cell.adjusted(kFooterPadding, 1, -kFooterPadding, 0);
            const auto &spec = model->columns().at(column);
            const Qt::Alignment align = spec.footer == SqlListModel::Footer::Caption || spec.footer == SqlListModel::Footer::None
                                            ? Qt::AlignRight | Qt::AlignVCenter
                                            : footerAlignment(spec.kind);
            p.drawText(inner, int(align), p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
    }

private:
    HyGrid *m_grid;
};

// The column titles, with the filter row under them when it is shown: one box per column, kept under its
// column through resizing, moving, hiding and the horizontal scroll.
class FilterHeader : public QHeaderView {
public:
    explicit FilterHeader(HyGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        connect(this, &QHeaderView::sectionResized, this, &FilterHeader::placeEditors);
        connect(this, &QHeaderView::sectionMoved, this, &FilterHeader::placeEditors);
        connect(this, &QHeaderView::geometriesChanged, this, &FilterHeader::placeEditors);
        connect(this, &QHeaderView::sectionCountChanged, this, &FilterHeader::rebuild);
    }

    bool filterVisible() const { return m_visible; }
    void setFilterVisible(bool on)
    {
        if (m_visible == on)
            return;
        m_visible = on;
        rebuild();
        updateGeometry();
        m_grid->updateGeometriesNow();
    }
    QLineEdit *editor(int column) const { return m_edits.value(column); }
    void syncTexts()
    {
        const SqlListModel *model = m_grid->listModel();
        for (int c = 0; c < m_edits.size(); ++c)
            if (model && m_edits[c]->text() != model->columnFilter(c))
                m_edits[c]->setText(model->columnFilter(c));
    }
    int filterHeight() const { return m_visible ? fontMetrics().height() + 12 : 0; }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.rheight() += filterHeight() + (hasBands() ? fontMetrics().height() + 6 : 0);
        return s;
    }

    // Two-level titles "band|title": the band over the adjacent columns that share it, the title below.
    static QString bandOf(const QString &caption)
    {
        const qsizetype bar = caption.indexOf(u'|');
        return bar < 0 ? QString() : caption.left(bar);
    }
    QString captionOf(int logical) const { return model() ? model()->headerData(logical, orientation()).toString() : QString(); }
    bool hasBands() const
    {
        for (int c = 0; c < count(); ++c)
            if (captionOf(c).contains(u'|'))
                return true;
        return false;
    }

    void placeEditors()
    {
        const int h = filterHeight();
        for (int c = 0; c < m_edits.size(); ++c) {
            QLineEdit *e = m_edits[c];
            if (isSectionHidden(c)) {
                e->hide();
                continue;
            }
            e->setGeometry(sectionViewportPosition(c) + 1, height() - h + 2, sectionSize(c) - 2, h - 4);
            e->show();
        }
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        const int h = filterHeight();
        if (h > 0)
            painter->fillRect(QRect(rect.left(), rect.bottom() - h + 1, rect.width(), h), QColor(246, 248, 250));
        const QRect titles = rect.adjusted(0, 0, 0, -h);
        const QString caption = captionOf(logicalIndex);
        const QString band = bandOf(caption);
        if (band.isEmpty()) {
            QHeaderView::paintSection(painter, titles, logicalIndex);
            return;
        }
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = titles;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        // The band's span: the neighbouring shown columns with the same band.
        int first = visualIndex(logicalIndex), last = first;
        auto sameBand = [&](int visual) {
            const int l = this->logicalIndex(visual);
            return l >= 0 && !isSectionHidden(l) && bandOf(captionOf(l)) == band;
        };
        while (first > 0 && sameBand(first - 1))
            --first;
        while (last + 1 < count() && sameBand(last + 1))
            ++last;
        const int left = sectionViewportPosition(this->logicalIndex(first));
        const int right = sectionViewportPosition(this->logicalIndex(last)) + sectionSize(this->logicalIndex(last));
        const int bandHeight = titles.height() / 2;
        painter->save();
        painter->setClipRect(titles);
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        // The band row is one cell over its columns: the sections' own separators are painted over, and only
        // the band's last column closes it on the right.
        const QRect bandRow(titles.left(), titles.top() + 1, titles.width(), bandHeight - 1);
        painter->fillRect(bandRow, palette().color(QPalette::Button));
        painter->setPen(QColor(180, 186, 194));
        painter->drawLine(titles.left(), titles.top() + bandHeight, titles.right(), titles.top() + bandHeight);
        if (visualIndex(logicalIndex) == last)
            painter->drawLine(titles.right(), titles.top(), titles.right(), titles.top() + bandHeight);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(QRect(left, titles.top(), right - left, bandHeight), Qt::AlignCenter, band);
        painter->drawText(QRect(titles.left(), titles.top() + bandHeight, titles.width(), titles.height() - bandHeight), Qt::AlignCenter,
                          caption.mid(band.size() + 1));
        painter->restore();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QHeaderView::resizeEvent(event);
        placeEditors();
    }

private:
    void rebuild()
    {
        qDeleteAll(m_edits);
        m_edits.clear();
        if (m_visible) {
            for (int c = 0; c < count(); ++c) {
                auto *e = new QLineEdit(this);
                const SqlListModel *model = m_grid->listModel();
                e->setObjectName(QStringLiteral("filter_") + (model ? model->columns().at(c).field : QString::number(c)));
                e->setClearButtonEnabled(true);
                e->setFrame(true);
                connect(e, &QLineEdit::editingFinished, this, [this, c] {
                    if (SqlListModel *m = m_grid->listModel())
                        m->setColumnFilter(c, m_edits.value(c) ? m_edits[c]->text() : QString());
                });
                m_edits << e;
            }
            syncTexts();
        }
        placeEditors();
    }

    HyGrid *m_grid;
    bool m_visible = false;
    QVector<QLineEdit *> m_edits;
};

HyGrid::HyGrid(QWidget *parent) : QTableView(parent)
{
    m_header = new FilterHeader(this);
    setHorizontalHeader(m_header);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    QPalette pal = palette();
    pal.setColor(QPalette::AlternateBase, kAlternateRowColor);
    setPalette(pal);
    setWordWrap(false);
    setItemDelegate(new PaddedDelegate(this));
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setMinimumSectionSize(30);
    pal.setColor(QPalette::Highlight, QColor(47, 111, 181));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);
    // Colours of the rows stay in the palette, so SetupGridColored can change them.
    horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: #e9edf2; border: none; border-right: 1px solid #c8ccd2;"
                                                     " border-bottom: 1px solid #b4bac2; padding: 4px 6px; font-weight: bold; }"));

    m_footer = new GridFooter(this);
    m_footer->hide();
    connect(horizontalHeader(), &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    // A total is never cut: neither a saved layout nor the operator's drag makes a column narrower than its
    // footer's text (hiding a column is not a resize to keep).
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && !isColumnHidden(column) && size < footerWidth(column))
            horizontalHeader()->resizeSection(column, footerWidth(column));
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(horizontalHeader(), &QHeaderView::geometriesChanged, m_footer, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &FilterHeader::placeEditors);
    // Rows scrolled into view may hold wider values than the ones seen so far.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { widenToContents(); });

    m_menu = new QMenu(this);
    m_popupSeparator = m_menu->addSeparator();
    m_saveLayout = m_menu->addAction(QStringLiteral("保存布局"));
    m_saveLayout->setObjectName(QStringLiteral("actSaveLayout"));
    connect(m_saveLayout, &QAction::triggered, this, [this] { saveLayout(); });

    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });
}

HyGrid::~HyGrid() = default;

void HyGrid::setListModel(SqlListModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (model) {
        // A reloaded list starts at its first rows: a view left scrolled down would find itself at the end of
        // the first page and fetch the next one before a located row's place is known.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { verticalScrollBar()->setValue(0); });
        connect(model, &SqlListModel::reloaded, this, [this] {
            m_header->syncTexts();
            updateFooter();
            if (m_fitPending && m_model->rowCount() > 0)
                fitColumns();
            else
                widenToContents();
        });
        connect(model, &SqlListModel::footersChanged, this, [this] {
            keepFootersWhole();
            m_footer->update();
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
            if (m_fitPending)
                fitColumns();
            else
                widenToContents();
        });
    }
    updateFooter();
}

QString HyGrid::layoutFile() { return dm().path(QStringLiteral("data/config.ini")); }

bool HyGrid::saveLayout()
{
    bool ok = false;
    if (m_model && !m_section.isEmpty()) {
        IniStore store(layoutFile());
        ok = store.replaceSection(m_section,
                                  {{kFieldsKey, fieldsOf(*m_model)}, {kStateKey, QString::fromLatin1(horizontalHeader()->saveState().toBase64())}});
    }
    prompt(ok ? QStringLiteral("列状态保存成功!") : QStringLiteral("列状态保存失败!"));
    return ok;
}

bool HyGrid::restoreLayout()
{
    bool restored = false;
    if (m_model && !m_section.isEmpty() && QFileInfo(layoutFile()).isFile()) {
        const IniStore store(layoutFile());
        const QString fields = store.readString(m_section, kFieldsKey);
        const QByteArray state = QByteArray::fromBase64(store.readString(m_section, kStateKey).toLatin1());
        // A layout saved for other columns (an older version of the window) would misplace them.
        if (fields == fieldsOf(*m_model) && !state.isEmpty())
            restored = horizontalHeader()->restoreState(state);
    }
    if (!restored)
        applyDesignedWidths();
    m_savedLayout = restored;
    m_fitPending = false;
    keepFootersWhole();
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    updateFooter();
    return restored;
}

void HyGrid::applyDesignedWidths()
{
    if (!m_model)
        return;
    bool anyFitted = false;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int w = m_model->columns().at(c).width;
        if (w > 0)
            horizontalHeader()->resizeSection(c, w);
        else
            anyFitted = true;
    }
    if (!anyFitted)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->columns().at(c).width <= 0)
            horizontalHeader()->resizeSection(c, fittedWidth(c));
}

int HyGrid::fittedWidth(int column) const { return boundedWidth(column, sizeHintForColumn(column)); }

int HyGrid::widthInView(int column) const { return boundedWidth(column, heldContentWidth(column, 0)); }

int HyGrid::boundedWidth(int column, int content) const
{
    return qMax(qMin(kMaxFittedWidth, qMax(content, horizontalHeader()->sectionSizeHint(column))), footerWidth(column));
}

int HyGrid::sizeHintForColumn(int column) const
{
    if (!m_model)
        return QTableView::sizeHintForColumn(column);
    return heldContentWidth(column, horizontalHeader()->resizeContentsPrecision());
}

// Measuring asks the delegate for each cell's size, which asks the model for the cell's text: a row the model
// does not hold would be fetched (and a located row's list holds pages it never read), so only held rows count.
// The rows in view first, then outwards from them, as the table's own measure goes; limit: rows measured at
// most, 0 the rows in view only, below 0 every held row.
int HyGrid::heldContentWidth(int column, int limit) const
{
    ensurePolished();
    const int rows = m_model->rowCount();
    int top = qMax(0, rowAt(0));
    int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0)
        bottom = qMin(rows - 1, top + viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    int measured = 0;
    auto full = [&] { return limit > 0 && measured >= limit; };
    auto measure = [&](int row) {
        if (!m_model->isRowFetched(row) || isRowHidden(row))
            return;
        const QModelIndex index = m_model->index(row, column);
        hint = qMax(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
        ++measured;
    };
    for (int row = top; row <= bottom && !full(); ++row)
        measure(row);
    for (int up = top - 1, down = bottom + 1; limit != 0 && !full() && (up >= 0 || down < rows);) {
        if (up >= 0)
            measure(up--);
        if (down < rows && !full())
            measure(down++);
    }
    return showGrid() ? hint + 1 : hint;
}

int HyGrid::footerWidth(int column) const
{
    const QString foot = m_model && m_model->footersReady() ? m_model->footerText(column) : QString();
    if (foot.isEmpty())
        return 0;
    QFont bold = m_footer->font();
    bold.setBold(true);
    // The text, its padding on both sides and the cell's dividing line.
    return QFontMetrics(bold).horizontalAdvance(foot) + 2 * kFooterPadding + 1;
}

void HyGrid::keepFootersWhole() { widenColumns(&HyGrid::footerWidth); }

void HyGrid::widenColumns(int (HyGrid::*needed)(int) const)
{
    if (!m_model)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const int w = (this->*needed)(c);
        if (horizontalHeader()->sectionSize(c) < w)
            horizontalHeader()->resizeSection(c, w);
    }
}

void HyGrid::fitColumns()
{
    if (!m_model)
        return;
    m_fitPending = m_model->rowCount() == 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        horizontalHeader()->resizeSection(c, fittedWidth(c));
}

// New rows (a product added, a reload, rows scrolled into view) may hold wider values than the ones the
// columns were fitted to: columns grow to show the rows in view and their footers whole, and never shrink under
// the operator's eyes. Only the rows in view are measured: a page of rows measured cell by cell costs more
// than the page's fetch.
void HyGrid::widenToContents()
{
    if (!m_model || m_savedLayout || m_model->rowCount() == 0)
        return;
    widenColumns(&HyGrid::widthInView);
}

void HyGrid::addPopupAction(QAction *action) { m_menu->insertAction(m_popupSeparator, action); }

void HyGrid::setFilterRowVisible(bool visible)
{
    if (!visible && m_model)
        m_model->clearColumnFilters();
    m_header->setFilterVisible(visible);
}

bool HyGrid::isFilterRowVisible() const { return m_header->filterVisible(); }

QLineEdit *HyGrid::filterEditor(int column) const { return m_header->editor(column); }

void HyGrid::updateGeometriesNow() { updateGeometries(); }

QWidget *HyGrid::footer() const { return m_footer; }

QRect HyGrid::footerCellRect(int column) const { return m_footer->isHidden() ? QRect() : m_footer->cellRect(column); }

QVector<int> HyGrid::shownColumns() const
{
    QVector<int> columns;
    const QHeaderView *h = horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (!h->isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

int HyGrid::footerHeight() const { return m_model && m_model->hasFooter() ? verticalHeader()->defaultSectionSize() + 2 : 0; }

void HyGrid::updateFooter()
{
    const bool show = footerHeight() > 0;
    m_footer->setVisible(show);
    updateGeometries();
    m_footer->update();
}

void HyGrid::updateGeometries()
{
    // The table lays out its headers and scroll bars with no room below the rows; make room for the
    // footer there (the nested layout pass this triggers settles at once, the margins being unchanged).
    QTableView::updateGeometries();
    const int h = footerHeight();
    const QMargins m = viewportMargins();
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    if (h > 0) {
        const QRect vg = viewport()->geometry();
        m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), h);
    }
}

void HyGrid::contextMenuEvent(QContextMenuEvent *event) { m_menu->exec(event->globalPos()); }

void HyGrid::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowActivated(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void SetupGrid(HyGrid *grid, const QString &section) { SetupGridColored(grid, section, HyGrid::kAlternateRowColor); }

void SetupGridColored(HyGrid *grid, const QString &section, const QColor &color)
{
    QPalette pal = grid->palette();
    pal.setColor(QPalette::AlternateBase, color);
    grid->setPalette(pal);
    grid->setAlternatingRowColors(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setLayoutSection(section);
    if (QFileInfo(HyGrid::layoutFile()).isFile())
        grid->restoreLayout();
    else
        grid->fitColumns();
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

} // namespace hy
