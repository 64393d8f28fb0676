#pragma once
// The page "IRPJ e CSLL" of the closing detail screen: the LALUR (part B accounts and
// the M300 lines), the LACS (part B accounts and the M350 lines) and the L210, one grid
// per period ("Anual", or "1º Trimestre" to "4º Trimestre").
//
// Entering the page, or moving between its books, prepares the book shown: the closing
// is saved through the screen's own save (one transaction; a failed save stops here),
// the host inserts the rows that are missing, and the grids are read again. Moving
// between other pages of the screen writes nothing.
//
// Every change goes through the engine in one transaction: a line edited through its
// dialog with the totals of its period, an L210 value with the computed lines of its
// period, the delete of a part B account (refused while a line links to it). Without
// the right to change, or on a closed closing, no action that writes is reachable.
#include "taxbooks/books.h"

#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace db {
class Dataset;
}

namespace taxbooks::ui {

// What the page needs from the screen that holds it.
struct ClosingLink {
    std::function<db::Dataset*()> apuracao;  // the closing row being edited
    std::function<void()> grava;             // the screen's save; throws when it fails
    std::function<bool()> podeAlterar;       // the user may change this closing
};

class PaginaIrpjCsll : public QWidget {
    Q_OBJECT
public:
    explicit PaginaIrpjCsll(ClosingLink link, QWidget* parent = nullptr);

    QTabWidget* PageControlLivros;  // "LALUR", "LACS", "L210 - Informativo da Composição de Custos"
    QTabWidget* PageControlLalur;   // "M010 - ...", "M300 - Demonstração do Lucro Real"
    QTabWidget* PageControlLacs;    // "M010 - ...", "M350 - Demonstração da Base de Cálculo da CSLL"
    QTabWidget* TrimestresM300;
    QTabWidget* TrimestresM350;
    QTabWidget* TrimestresL210;     // shown for a quarterly closing only
    std::array<QTableWidget*, 4> GridM300{};
    std::array<QTableWidget*, 4> GridM350{};
    QTableWidget* GridL210;
    QTableWidget* GridM010Lalur;
    QTableWidget* GridM010Lacs;
    QToolButton* B_AlteraM300;
    QToolButton* B_AlteraM350;
    QToolButton* B_CopiarM300;  // the copies of a period's parametrization
    QToolButton* B_CopiarM350;
    QToolButton* B_CopiarL210;
    QToolButton* B_NovoM010Lalur;
    QToolButton* B_NovoM010Lacs;
    QToolButton* B_AlteraM010Lalur;
    QToolButton* B_AlteraM010Lacs;
    QToolButton* B_ExcluiM010Lalur;
    QToolButton* B_ExcluiM010Lacs;
    // Recalculates the three books of the closing (as `apuracao books --recalculate`),
    // enabled on an open closing the user may change.
    QToolButton* B_Recalcular;
    // What the last recalculation did and, for the period shown, why the balance lines
    // stay 0 when the period has no closing entries yet.
    QLabel* lblSituacao;

    // The dialog that edits a line; returns true when the line was saved. The default
    // is the line's detail dialog (TF_Lalur_DemonstracaoLucro_Detalhes or
    // TF_Lacs_DemonstracaoLucro_Detalhes).
    std::function<bool(Book book, qint64 linha)> editaLinha;

    // Entering the page from the page control of "Parâmetros": LALUR on its first
    // inner page and first quarter, the LACS likewise, then the preparation.
    void entra();
    // The preparation of the book shown (see above).
    void prepara();

    // The actions follow the closing's state (closed or reopened) and the user's rights.
    void AtivaDesativaCampos() { ativaBotoes(); }
    void AbreTrimestresLalur();
    void AbreTrimestresLacs();
    void MontaAbasL210();
    void AbreMovimentosL210(int indice);
    void AlteraLinhaM300();
    void AlteraLinhaM350();
    // "I" on the LALUR, "C" on the LACS, empty on the L210.
    QString tipoTributo() const;

private:
    QWidget* criaLivro(Book book, QTabWidget** interno, QTabWidget** trimestres, std::array<QTableWidget*, 4>& grids,
                       QTableWidget** m010, QToolButton** altera, QToolButton** copiar, QToolButton** novoM010,
                       QToolButton** alteraM010, QToolButton** exclui);
    void abreTrimestres(Book book);
    void abreM010(QTableWidget* grid, const QString& tributo);
    void preenche(QTableWidget* grid, Book book, const Period& p);
    void alteraLinha(Book book);
    void excluiM010(QTableWidget* grid);
    void novoM010(Book book);
    void copia(Book book);
    void alteraM010(Book book);
    void alteraL210(QTableWidgetItem* item);
    void recalcula();
    void mostraSituacao();
    void ativaBotoes();
    bool aberta() const;
    // The copy buttons: the closing is the copy's source and may be closed.
    bool podeCopiar() const;
    std::optional<Closing> apuracao() const;
    std::vector<Period> periodos() const;

    ClosingLink m_link;
    bool m_preenchendo = false;
    bool m_entrando = false;
    QString m_ultimoRecalculo;
};

} // namespace taxbooks::ui
