#pragma once
// The printed listing of a list screen's grid.
//
// TF_Relatorio_Default5 is the base report: A4 portrait with 10 mm margins, a page
// header with the company's logo (QRImage1) and the title (QRLabel1, right-aligned), and
// a page footer with the product's banner, "Emissão:" with the date and time of
// printing and "Página:" with the page number. TF_Listagem5 adds a column-header band
// and a detail band that CriaRelatorio fills from a grid's columns: placed left to
// right 10 pixels apart, each as wide as its grid column; the page turns to landscape at
// the first column that does not fit in portrait (the footer's date and page items move
// 328 pixels to the right with the wider band), and a column that does not fit in
// landscape either is left out (later, narrower columns are still tried).
//
// Alignment: for a data grid, number fields are right-aligned and the others left; for
// the grid toolkit's views, text and date fields are right-aligned too.
#include "dbgrid.h"
#include "report.h"

namespace framework {

class TF_Relatorio_Default5 : public Report {
    Q_OBJECT
public:
    explicit TF_Relatorio_Default5(QObject* parent = nullptr);

    ReportBand* QRBand2;    // page header
    ReportItem* QRImage1;   // company logo
    ReportItem* QRLabel1;   // title
    ReportItem* QRShape2;   // line under the header
    ReportBand* QRBand4;    // page footer
    ReportItem* QRLabel4;   // banner
    ReportItem* QRLabel5;   // "Emissão:"
    ReportItem* QRSysData1; // date and time of printing
    ReportItem* QRLabel6;   // "Página:"
    ReportItem* QRSysData2; // page number
    ReportItem* ShapeRodape;

    // Both run the logo step: the company's logo is loaded once per report; without one
    // (or on any failure) the report prints without a picture.
    virtual void QuickRepBeforePrint();
    virtual void QRBand2BeforePrint();
    bool logoCarregado() const { return m_logoCarregado; }

private:
    void carregaLogo();
    bool m_logoCarregado = false;
};

class TF_Listagem5 : public TF_Relatorio_Default5 {
    Q_OBJECT
public:
    explicit TF_Listagem5(QObject* parent = nullptr);

    ReportBand* ColumnHeaderBand1;
    ReportBand* DetailBand1;

    void CriaRelatorio(TDBGrid* Grid);
    void CriaRelatorio(TcxGridDBTableView* cxGridTV);
    void CriaRelatorio(TcxGridDBBandedTableView* cxGridBDTV);

    // Fields of the columns printed, in order (after CriaRelatorio).
    QStringList camposImpressos() const;

private:
    void criaColunas(TDBGridBase* grid, bool somenteVisiveis, bool viewDoToolkit);
    bool m_paisagem = false;
};

} // namespace framework
