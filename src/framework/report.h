#pragma once
// A small banded report: page header, column header, detail (once per row of a dataset)
// and page footer bands of items (labels, field texts, growing memo texts, the print
// date, the page number, pictures, lines), laid out on A4 pages, shown in a print
// preview from which the user prints or saves a PDF, printed directly, or written to a
// PDF file.
//
// Geometry is in design pixels of 96 per inch (a 190 mm wide A4 portrait band is 718
// pixels), measured from the page's margins; fonts are in points. Report fonts do not
// use ligatures or other shaping, so that text read back from a PDF is the text printed.
//
// Pages: the page header and the column header start every page, the page footer ends
// every page at its bottom margin, detail bands follow one another and break to a new
// page when the next one does not fit. A detail band grows with its growing memo items.
// An empty dataset still prints one page with the header and the footer.
//
// How a report is shown (preview or print) goes through a handler that tests replace.
#include "db/dataset.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QRect>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace framework {

class ReportItem : public QObject {
    Q_OBJECT
public:
    enum class Kind { Label, DBText, Memo, SysDateTime, SysPageNumber, Image, Shape };
    ReportItem(QObject* band, const QString& name, Kind kind);

    Kind kind;
    QRect geometry;      // within the band, design pixels
    QString text;        // Label
    QString field;       // DBText, Memo
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    QColor color = Qt::black;
    QColor background;   // invalid: transparent
    bool enabled = true;
    bool alignToBandRight = false;  // the item keeps its right edge on the band's
    QImage image;        // Image, stretched to the item
    int penWidth = 1;    // Shape: a horizontal line across the item's middle

    int right() const { return geometry.x() + geometry.width(); }
};

class ReportBand : public QObject {
    Q_OBJECT
public:
    enum class Type { PageHeader, ColumnHeader, Detail, PageFooter };
    ReportBand(QObject* report, const QString& name, Type type, int height);

    Type type;
    int height;
    QColor color;  // invalid: no fill
    bool enabled = true;
    std::function<void(ReportBand&)> beforePrint;

    QList<ReportItem*> items() const;
    ReportItem* add(const QString& name, ReportItem::Kind kind, const QRect& geometry);
    ReportItem* addLabel(const QString& name, const QString& text, const QRect& geometry, const QFont& font,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // The rightmost right edge of the band's enabled items, -1 when it has none.
    int rightmostEdge() const;
};

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);

    enum class Acao { Preview, Print };

    // The rows of the detail bands (not owned).
    db::Dataset* DataSet = nullptr;
    QString ReportTitle;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{10, 10, 10, 10};  // left, top, right, bottom
    // Runs before the report prints or previews.
    std::function<void(Report&)> beforePrint;

    QList<ReportBand*> bands() const;
    ReportBand* band(ReportBand::Type type) const;  // the first of a type

    // Printable width and height of a page in design pixels.
    int bandWidth() const;
    int pageHeight() const;

    // Writes the whole report to a PDF file; returns the number of pages.
    int savePdf(const QString& path);
    // Renders onto a printer (or any paged device set up by the caller).
    int print(QPrinter& printer);
    // The preview window (printing and saving as PDF from it), or a direct print with the
    // print dialog first; both through the show handler.
    void Preview(QWidget* parent = nullptr);
    void PrintDirect(QWidget* parent = nullptr);

    // Replaces how reports are shown (tests); null restores the real windows.
    static void setShowHandler(std::function<void(Report&, Acao)> handler);

    // A report font: the family and size given, no shaping.
    static QFont reportFont(const QString& family, double pointSize, bool bold = false, bool italic = false);

private:
    int paint(QPrinter& printer);
    int render(QPagedPaintDevice& device, QPainter& painter);
    void runPreview(QWidget* parent);
    void runPrint(QWidget* parent);
};

// The date and time printed by the report's SysDateTime items; tests fix it.
void setReportClock(std::function<QDateTime()> clock);

} // namespace framework
