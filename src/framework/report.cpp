#include "report.h"

#include "prompter.h"
#include "services.h"

#include <QAction>
#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTextLayout>
#include <QToolBar>
#include <cmath>

namespace framework {

namespace {

std::function<void(Report&, Report::Acao)>& showHandler()
{
    static std::function<void(Report&, Report::Acao)> h;
    return h;
}

std::function<QDateTime()>& reportClock()
{
    static std::function<QDateTime()> c;
    return c;
}

constexpr double kDesignDpi = 96.0;

int mmToPx(double mm) { return int(std::lround(mm * kDesignDpi / 25.4)); }

// Design pixels to device units.
struct Scale {
    double f;
    QRectF operator()(const QRectF& r) const { return QRectF(r.x() * f, r.y() * f, r.width() * f, r.height() * f); }
    double operator()(double v) const { return v * f; }
};

QString itemText(const ReportItem& item, const db::Dataset* ds, int row, int page, const QDateTime& now)
{
    switch (item.kind) {
    case ReportItem::Kind::Label:
        return item.text;
    case ReportItem::Kind::DBText:
    case ReportItem::Kind::Memo: {
        if (!ds || row < 0) return {};
        const db::Field* f = ds->findField(item.field);
        return f ? f->displayText(ds->value(row, f->index())) : QString();
    }
    case ReportItem::Kind::SysDateTime:
        return now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    case ReportItem::Kind::SysPageNumber:
        return QString::number(page);
    default:
        return {};
    }
}

// Height in design pixels a memo needs for its text at its width.
double memoHeight(const ReportItem& item, const QString& text, QPaintDevice* device, double f)
{
    const QFontMetricsF fm(item.font, device);
    const QRectF box = fm.boundingRect(QRectF(0, 0, item.geometry.width() * f, 1e9),
                                       int(item.alignment) | Qt::TextWordWrap, text);
    return box.height() / f + 2;
}

} // namespace

// ---------------------------------------------------------------------------------------

ReportItem::ReportItem(QObject* band, const QString& name, Kind k) : QObject(band), kind(k)
{
    setObjectName(name);
    font = Report::reportFont(QStringLiteral("Arial"), 8);
}

ReportBand::ReportBand(QObject* report, const QString& name, Type t, int h) : QObject(report), type(t), height(h)
{
    setObjectName(name);
}

QList<ReportItem*> ReportBand::items() const { return findChildren<ReportItem*>(QString(), Qt::FindDirectChildrenOnly); }

ReportItem* ReportBand::add(const QString& name, ReportItem::Kind kind, const QRect& geometry)
{
    auto* item = new ReportItem(this, name, kind);
    item->geometry = geometry;
    return item;
}

ReportItem* ReportBand::addLabel(const QString& name, const QString& text, const QRect& geometry, const QFont& font,
                                 Qt::Alignment alignment)
{
    ReportItem* item = add(name, ReportItem::Kind::Label, geometry);
    item->text = text;
    item->font = font;
    item->alignment = alignment;
    return item;
}

int ReportBand::rightmostEdge() const
{
    int edge = -1;
    for (const ReportItem* i : items())
        if (i->enabled) edge = std::max(edge, i->right());
    return edge;
}

// ---------------------------------------------------------------------------------------

Report::Report(QObject* parent) : QObject(parent) {}

QList<ReportBand*> Report::bands() const { return findChildren<ReportBand*>(QString(), Qt::FindDirectChildrenOnly); }

ReportBand* Report::band(ReportBand::Type type) const
{
    for (ReportBand* b : bands())
        if (b->type == type) return b;
    return nullptr;
}

int Report::bandWidth() const
{
    const double paper = orientation == QPageLayout::Portrait ? 210.0 : 297.0;
    return int(std::floor((paper - marginsMm.left() - marginsMm.right()) * kDesignDpi / 25.4));
}

int Report::pageHeight() const
{
    const double paper = orientation == QPageLayout::Portrait ? 297.0 : 210.0;
    return int(std::floor((paper - marginsMm.top() - marginsMm.bottom()) * kDesignDpi / 25.4));
}

QFont Report::reportFont(const QString& family, double pointSize, bool bold, bool italic)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

void setReportClock(std::function<QDateTime()> clock) { reportClock() = std::move(clock); }

int Report::render(QPagedPaintDevice& device, QPainter& painter)
{
    if (beforePrint) beforePrint(*this);
    const double f = device.logicalDpiX() / kDesignDpi;
    const Scale s{f};
    const int width = bandWidth();
    const int left = mmToPx(marginsMm.left());
    const int top = mmToPx(marginsMm.top());
    const int bottom = top + pageHeight();
    const QDateTime now = reportClock() ? reportClock()() : QDateTime::currentDateTime();

    ReportBand* header = band(ReportBand::Type::PageHeader);
    ReportBand* columns = band(ReportBand::Type::ColumnHeader);
    ReportBand* detail = band(ReportBand::Type::Detail);
    ReportBand* footer = band(ReportBand::Type::PageFooter);
    const auto on = [](ReportBand* b) { return b && b->enabled; };

    const auto drawBand = [&](ReportBand& b, int y, int height, int row, int page) {
        if (b.beforePrint) b.beforePrint(b);
        if (b.color.isValid()) painter.fillRect(s(QRectF(left, y, width, height)), b.color);
        for (ReportItem* item : b.items()) {
            if (!item->enabled) continue;
            QRectF r = item->geometry;
            if (item->alignToBandRight) r.moveLeft(width - r.width());
            r.translate(left, y);
            if (item->kind == ReportItem::Kind::Memo) r.setHeight(std::max<double>(r.height(), height - item->geometry.y()));
            if (item->background.isValid()) painter.fillRect(s(r), item->background);
            if (item->kind == ReportItem::Kind::Shape) {
                painter.setPen(QPen(Qt::black, std::max(1.0, s(item->penWidth))));
                const double yMid = s(r.center().y());
                painter.drawLine(QPointF(s(r.left()), yMid), QPointF(s(r.right()), yMid));
                continue;
            }
            if (item->kind == ReportItem::Kind::Image) {
                if (!item->image.isNull()) painter.drawImage(s(r), item->image);
                continue;
            }
            const QString text = itemText(*item, DataSet, row, page, now);
            if (text.isEmpty()) continue;
            painter.setFont(item->font);
            painter.setPen(item->color);
            int flags = int(item->alignment);
            if (item->kind == ReportItem::Kind::Memo) flags |= Qt::TextWordWrap;
            else flags |= Qt::TextSingleLine;
            painter.save();
            painter.setClipRect(s(r));
            painter.drawText(s(r), flags, text);
            painter.restore();
        }
    };

    const auto detailHeight = [&](int row) {
        double h = detail->height;
        for (ReportItem* item : detail->items())
            if (item->enabled && item->kind == ReportItem::Kind::Memo)
                h = std::max(h, item->geometry.y() + memoHeight(*item, itemText(*item, DataSet, row, 0, now), &device, f));
        return int(std::ceil(h));
    };

    int page = 0;
    int y = 0;
    const int footerTop = on(footer) ? bottom - footer->height : bottom;
    const auto startPage = [&] {
        if (page > 0) device.newPage();
        ++page;
        y = top;
        if (on(header)) {
            drawBand(*header, y, header->height, -1, page);
            y += header->height;
        }
        if (on(columns)) {
            drawBand(*columns, y, columns->height, -1, page);
            y += columns->height;
        }
    };
    const auto endPage = [&] {
        if (on(footer)) drawBand(*footer, footerTop, footer->height, -1, page);
    };

    startPage();
    const int rows = on(detail) && DataSet && DataSet->isActive() ? DataSet->recordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const int h = detailHeight(row);
        if (y + h > footerTop && y > top + (on(header) ? header->height : 0) + (on(columns) ? columns->height : 0)) {
            endPage();
            startPage();
        }
        drawBand(*detail, y, h, row, page);
        y += h;
    }
    endPage();
    return page;
}

int Report::savePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(ReportTitle);
    writer.setCreator(QStringLiteral("Korvo Apuração Contábil"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter(&writer);
    const int pages = render(writer, painter);
    painter.end();
    return pages;
}

namespace {

void preparaImpressora(QPrinter& printer, QPageLayout::Orientation orientation, const QString& title)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    printer.setDocName(title);
}

} // namespace

int Report::print(QPrinter& printer)
{
    preparaImpressora(printer, orientation, ReportTitle);
    return paint(printer);
}

int Report::paint(QPrinter& printer)
{
    QPainter painter(&printer);
    const int pages = render(printer, painter);
    painter.end();
    return pages;
}

void Report::setShowHandler(std::function<void(Report&, Acao)> handler) { showHandler() = std::move(handler); }

void Report::Preview(QWidget* parent)
{
    if (showHandler()) showHandler()(*this, Acao::Preview);
    else runPreview(parent);
}

void Report::PrintDirect(QWidget* parent)
{
    if (showHandler()) showHandler()(*this, Acao::Print);
    else runPrint(parent);
}

void Report::runPreview(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparaImpressora(printer, orientation, ReportTitle);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(ReportTitle.isEmpty() ? QStringLiteral("Visualização") : ReportTitle);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { guarded([&] { paint(*p); }); });
    // Saving as PDF comes first on the preview's tool bar.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        auto* pdf = new QAction(QStringLiteral("Salvar PDF"), &dialog);
        pdf->setObjectName(QStringLiteral("SalvarPDF"));
        bar->insertAction(bar->actions().value(0), pdf);
        connect(pdf, &QAction::triggered, &dialog, [this, &dialog] {
            guarded([&] {
                FileRequest request;
                request.title = QStringLiteral("Salvar PDF");
                request.filters = {QStringLiteral("PDF (*.pdf)")};
                request.fileName = ReportTitle.isEmpty() ? QStringLiteral("relatorio.pdf") : ReportTitle + QStringLiteral(".pdf");
                FileAnswer answer = Prompter::current().saveFile(&dialog, request);
                if (answer.fileName.isEmpty()) return;
                if (!answer.fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) answer.fileName += QStringLiteral(".pdf");
                if (!Prompter::current().confirmReplace(&dialog, answer.fileName)) return;
                savePdf(answer.fileName);
            });
        });
    }
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) preview->fitInView();
    dialog.setWindowState(Qt::WindowMaximized);
    dialog.exec();
}

void Report::runPrint(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparaImpressora(printer, orientation, ReportTitle);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    print(printer);
}

} // namespace framework
