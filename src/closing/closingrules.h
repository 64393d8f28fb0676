#pragma once
// The rules of an accounting closing (one row of KORVO_FIS.APURACAO_CONTABIL): how a new
// closing is filled, what a save checks and derives, when a closing may be deleted,
// closed or reopened, and what switching between annual and quarterly assessment does
// to the tax books. The closing screens drive this class; the command line and the
// tests reach the same rules without a window.
//
// The rules work on the edit buffer of a db::Dataset whose fields are the columns of
// columns() (the list screen's MainTable), and read the stored rows through the
// connection for the questions about other closings.
//
// Transactions: nothing here commits. The deletions (a closing's dependent rows, a
// book's periods) run inside the caller's transaction when one is open.
//
// Errors: a refused save throws Recusa (the user's message and the column whose editor
// takes the focus); database failures throw db::DatabaseError.
#include "closing/generation.h"
#include "db/dataset.h"
#include "db/error.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace hostdb {
class Routines;
}

namespace closing {

// Caption of the messages of a closing's save.
inline const QString kTitulo = QStringLiteral("Apuração Contábil");
// The question label of ECF_IND_PJ_HAB, which the benefit check's message quotes.
extern const QString kPerguntaPjHab;

// A stored column of the closing as the list's dataset holds it (the three large
// objects are not part of it).
struct Column {
    QString name;
    db::Field::Type type;
};
const std::vector<Column>& columns();
// Columns a new closing takes from the company's latest closing (ECF_PROCURADOR_COD_QUALIF
// only when it is set there).
const QStringList& copiedColumns();
// The seven benefit regimes asked when ECF_IND_PJ_HAB is "S".
const QStringList& benefitColumns();

// Statements of the list's dataset: the company's closings (parameter EMPRESA) with the
// marker lines of the list screens, and the insert, modify and delete statements. The
// modify statement is guarded by the old values of the closing and generation stamps,
// so a screen holding a stale row cannot reopen or re-stamp a closing changed elsewhere;
// the delete statement touches only a closing that is not closed (DATA_FECHAMENTO empty),
// so a closing closed after the list was read is never deleted.
QStringList sqlPrincipal();
QStringList sqlInsere();
QStringList sqlAltera();
QStringList sqlExclui();
// Declares every column's type, so an empty list still knows its fields.
void defineFields(db::Dataset& dataset);

// A save refused after a check: the message for the user and the column whose editor
// takes the focus (empty: none).
class Recusa : public korvo::Error {
public:
    Recusa(const QString& message, const QString& column = {}) : korvo::Error(message), m_column(column) {}
    const QString& column() const { return m_column; }

private:
    QString m_column;
};

// Every write that belongs to a closing (its consolidation, extemporaneous entries,
// auditors) runs only while the stored closing is open: throws korvo::Error with
// mensagemApuracaoFechada() when it is closed (both closing stamps set) or gone.
void exigeApuracaoAberta(db::Connection& connection, qint64 idApuracao);
QString mensagemApuracaoFechada(qint64 idApuracao);

// What a new closing receives from its caller (steps 2 to 5 of the creation).
struct NovaApuracao {
    qint64 id = 0;
    qint64 empresa = 0;
    QDate dataCriacao;
    QString usuario;
};

// What the save needs from the screen, besides the row.
struct Gravacao {
    // The two "Responsável Legal" choices.
    bool contadorResponsavel = false;
    bool procuradorResponsavel = false;
    // Shows a warning after which the save goes on.
    std::function<void(const QString&)> aviso;
};

enum class Livro { Lalur, Lacs, L210 };

// The CSLL rate question for a start year.
struct PerguntaCsll {
    QString caption;
    QList<QPair<QString, QString>> choices;  // caption, stored value
    QString reset;                           // value a changed start date sets
};

class ClosingRules {
public:
    ClosingRules(db::Connection& connection, hostdb::Routines& routines);

    db::Connection& connection() const { return m_c; }

    // --- creation ---------------------------------------------------------------
    // Fills a new row in insert state: key, company, creation day and user, the
    // defaults in their order, then the copied columns of the company's latest closing.
    // Returns that closing's id (v_ultima_apuracao), 0 when the company has none.
    qint64 preencheNova(db::Dataset& dataset, const NovaApuracao& nova) const;
    // The company's latest closing: the one with the latest start date (closings
    // without a start date are not candidates), ties broken by the higher id.
    std::optional<qint64> ultimaApuracao(qint64 empresa, qint64 excetoId = 0) const;

    // --- save -------------------------------------------------------------------
    // The checks and derivations of a save, on the row being posted. The closing checks
    // run when the row is being closed (DATA_FECHAMENTO set while the row as read was not
    // closed): a closed closing is not judged again by the saves that keep it (its
    // justification, the stamps of a generation). Throws Recusa.
    void antesDeGravar(db::Dataset& dataset, const Gravacao& gravacao) const;
    // The closing checks alone (the assessment answers, the ECF parameters, the legal
    // signer and the CRC data): what a closing must satisfy to be closed. Throws Recusa.
    static void checagensDeFechamento(const db::Dataset& dataset, const Gravacao& gravacao);
    // The ECF taxation parameters that cannot go together (lucro real with the cash
    // book, estimates with a quarterly or quarter-by-quarter assessment, a referential
    // chart of another taxation) and a CRC number with other characters than digits.
    // Part of the save that closes a closing. Throws Recusa.
    static void recusaParametrosEcf(const db::Dataset& dataset);
    // The codes of the period's form of taxation (ECF_FORMA_TRIB_PER) that the ECF accepts
    // for a form of taxation of the year, the REFIS option and the assessment ("A"/"T")
    // (sped::validate::periodTaxationCodes, which the file's check applies too); empty
    // when the field must stay empty (immune and exempt entities).
    static QString formasTribPerAceitas(qint64 tributacao, const QString& refis, const QString& forma);
    static QString nomeFormaTribPer(QChar codigo);
    // DATA_FINAL of an open closing: 31 December of the start year, or the day before
    // (situation 9) or the day of a special situation after the start. naoAceita tells
    // that a special-situation date was given but not accepted (not after the start).
    static QDate dataFinal(const QDate& inicio, int situacaoEspecial, const QDate& dataSituacao,
                           bool* naoAceita = nullptr);

    // --- delete -----------------------------------------------------------------
    // The stored closing has DATA_FECHAMENTO set: it cannot be deleted (whatever the
    // list read before).
    bool exclusaoRecusada(qint64 idApuracao) const;
    static QString mensagemExclusaoRecusada();
    // Deletes every row that depends on the closing, children first: tax-book rows and
    // their details, part B accounts and the amounts linked to them, consolidation rows
    // and extemporaneous entries.
    void apagaDependentes(qint64 idApuracao) const;

    // --- closing and reopening ---------------------------------------------------
    // The stored closing has both closing stamps.
    bool ApuracaoFechada(qint64 idApuracao) const;
    // An open closing of the company, other than idApuracao, ending before inicio: the
    // period being closed is the edit buffer's, stored or not yet.
    bool ExisteApuracaoAnterior(qint64 empresa, qint64 idApuracao, const QDate& inicio) const;
    // A closed closing of the company, other than idApuracao, starting after fim.
    bool ExisteApuracaoPosterior(qint64 empresa, qint64 idApuracao, const QDate& fim) const;
    static QString mensagemAnteriorAberta();
    static QString mensagemPosteriorFechada();
    // The refusals as the user reads them: the message above, then the closings in the
    // way, by key and period ("Em aberto: apuração 11, de 01/01/2022 a 31/12/2022.").
    QString recusaAnteriorAberta(qint64 empresa, qint64 idApuracao, const QDate& inicio) const;
    QString recusaPosteriorFechada(qint64 empresa, qint64 idApuracao, const QDate& fim) const;
    // Some stored column of the row differs from the row's old value (or the row is gone):
    // it was changed elsewhere since it was read.
    bool alteradaPorOutro(const db::Dataset& dataset) const;
    // Part of the save of a stored row, inside the save's transaction: locks the stored row
    // (so no other save passes between this check and the write) and refuses, with the
    // framework's "changed by another user" message, a row changed elsewhere since it was
    // read. Throws db::DatabaseError.
    void exigeNaoAlteradaPorOutro(const db::Dataset& dataset) const;

    // Part of the save of a stored closing, after its row is written, inside the save's
    // transaction: when the period changed (start date, special situation) the rows of
    // its books move to the new period's dates, and an open closing's books are
    // recalculated for them, so that no book is left on dates the closing no longer has.
    // Returns the rows moved.
    qint64 livrosSeguemPeriodo(const db::Dataset& dataset) const;

    // Part of the save that closes a closing, after its row is written, inside the save's
    // transaction: a closing whose taxation keeps the books (ECF_FORMA_TRIB_PER "R" or
    // "E") has every period of its LALUR, LACS and L210 prepared and recalculated, so
    // its ECF carries them all, whichever pages were opened.
    void livrosAoFechar(const db::Dataset& dataset) const;
    // The row is being closed by this save: DATA_FECHAMENTO is set and the row as read
    // was not closed (new, open, or with a single stamp, which the screens treat as open).
    static bool sendoFechada(const db::Dataset& dataset);

    // --- annual / quarterly -------------------------------------------------------
    // The books that hold rows of the closing, in the order LALUR, LACS, L210.
    QList<Livro> livrosComLinhas(qint64 idApuracao) const;
    static QString perguntaPeriodicidade(Livro livro, bool paraTrimestral);
    // Deletes a book's rows of the closing (with their details).
    void apagaLivro(Livro livro, qint64 idApuracao, const QDate& dataInicial) const;

    // --- questions of the screen -------------------------------------------------
    // threshold: 2020 when a start date is typed, 2019 when an existing closing is opened.
    static PerguntaCsll perguntaCsll(int anoInicial, int limiteNoveQuinze);
    // Refusal of a CPF (11 digits) or CNPJ (14 digits), empty when it is valid.
    static QString validaCpfCnpj(const QString& digits);
    // Layout versions for the start date (and special situation).
    QString versaoEcd(const QDate& dataInicial) const;
    QString versaoEcf(const QDate& dataInicial, int situacaoEspecial) const;
    // The ECF layout of a period, or the refusal when it has none (closing::leiauteEcf).
    LeiauteEcf leiauteEcf(const QDate& dataInicial, int situacaoEspecial) const;

private:
    db::Connection& m_c;
    hostdb::Routines& m_routines;
};

} // namespace closing
