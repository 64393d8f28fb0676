// The run of the ECD engine: inputs and checks, the file and its publication, block 0
// and block 9, and the helpers the blocks share. Block I is in blocki.cpp, block J in
// blockj.cpp, block K in blockk.cpp.
#include "generator.h"
#include "composition.h"
#include "run.h"

#include "sped/format.h"
#include "sped/outputfile.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <QFileInfo>
#include <algorithm>

namespace ecd {

namespace {

struct Nature { const char* caption; const char* text; };
constexpr Nature kNatures[12] = {
    {"Diário Geral", "DIARIO GERAL"},
    {"Razão", "RAZAO"},
    {"Diário Auxiliar de Bancos", "DIARIO AUXILIAR DE BANCOS"},
    {"Diário Auxiliar de Clientes", "DIARIO AUXILIAR DE CLIENTES"},
    {"Diário Auxiliar de Fornecedores", "DIARIO AUXILIAR DE FORNECEDORES"},
    {"Registro de Entradas", "REGISTRO DE ENTRADAS"},
    {"Registro de Saídas", "REGISTRO DE SAIDAS"},
    {"Registro de Apuração de ICMS", "REGISTRO DE APURACAO DE ICMS"},
    {"Registro de Duplicatas", "REGISTRO DE DUPLICATAS"},
    {"Registro de Inventário", "REGISTRO DE INVENTARIO"},
    {"Diário com Escrituração Resumida", "DIARIO COM ESCRITURACAO RESUMIDA"},
    {"Livro Balancete Diário", "LIVRO BALANCETE DIARIO"},
};

QString digitsOnly(const QString& s) { return hostdb::soNumero(s); }

QString withoutPunctuation(QString s)
{
    s.remove(u'.');
    s.remove(u'-');
    s.remove(u'/');
    return s.trimmed();
}

} // namespace

QString natureText(int nature)
{
    return nature >= 1 && nature <= 12 ? QString::fromUtf8(kNatures[nature - 1].text) : QString();
}

QString natureCaption(int nature)
{
    return nature >= 1 && nature <= 12 ? QString::fromUtf8(kNatures[nature - 1].caption) : QString();
}

std::optional<QList<int>> naturesAllowed(const QString& form)
{
    const QString f = form.trimmed();
    if (f == QLatin1String("G")) return QList<int>{};
    if (f == QLatin1String("R") || f == QLatin1String("B")) return QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    if (f == QLatin1String("A") || f == QLatin1String("Z")) return QList<int>{11, 12};
    return std::nullopt;
}

Generator::Generator(db::Connection& connection, hostdb::Routines& routines, sped::Progress* progress)
    : m_c(connection), m_routines(routines), m_progress(progress)
{
}

Result Generator::run(const Request& request)
{
    // The final name is checked and locked before any work: a name that cannot take the
    // book, or that another run is writing, stops the run at once. An empty one is
    // refused by the checks of the inputs.
    std::optional<sped::OutputFile> file;
    if (const QString path = request.path.trimmed(); !path.isEmpty()) {
        try {
            file.emplace(path);
        } catch (const korvo::Error& e) {
            throw InputError(e.message(), InputError::Field::Path);
        }
    }
    detail::Run run(m_c, m_routines, m_progress, request);
    run.prepare();
    if (!file) throw korvo::Error(QStringLiteral("Nome do arquivo não informado."));  // prepare() refuses it first
    return run.write(*file);
}

namespace detail {

using db::Decimal;
using db::Query;
using Field = InputError::Field;

Run::Run(db::Connection& c, hostdb::Routines& routines, sped::Progress* progress, const Request& request)
    : m_c(c), m_routines(routines), m_progress(progress), m_request(request)
{
}

Run::~Run() = default;

// --- preparation ---------------------------------------------------------------------

void Run::prepare()
{
    loadClosing();
    chooseLayout();
    if (const QString refusal = periodRefusal(*m_layout, m_closing.start, m_closing.end); !refusal.isEmpty())
        throw InputError(refusal, Field::None, true);
    resolveBranches();
    loadConsolidation();
    checkInputs();
    loadCompany();
    checkBooks();
    loadAuditors();
    loadYearEnds();

    // The accountant of the period: the first fiscal-year configuration lying within it.
    Query q(m_c, QStringList{
        "SELECT CONTADOR_NOME, CONTADOR_CPF FROM KORVO_FIS.CONFIGURACAO_EXERCICIO",
        " WHERE CODIGO_EMPRESA = :empresa",
        "   AND DATA_INICIO >= :inicio AND DATA_INICIO <= :fim",
        "   AND DATA_FINAL >= :inicio AND DATA_FINAL <= :fim",
        " ORDER BY DATA_INICIO, ID_CONFIGURACAO_EXERCICIO"});
    q.bind("empresa", m_closing.company).bind("inicio", m_closing.start).bind("fim", m_closing.end).open();
    if (q.next()) {
        m_accountantName = q.text(0);
        m_accountantCpf = q.text(1);
    }
    q.close();
    // Layouts whose signatories come from that configuration refuse a book without them.
    const AccountantCheck check = m_layout->accountantCheck;
    const QString form = m_company.form.trimmed();
    if (m_accountantName.trimmed().isEmpty()
        && (check == AccountantCheck::EveryForm
            || (check == AccountantCheck::BookForms && (form == QLatin1String("R") || form == QLatin1String("B")))))
        throw InputError(QStringLiteral("%1 %2!")
                             .arg(check == AccountantCheck::EveryForm
                                      ? QStringLiteral("É necessário informar o nome do Contador no Cadastro de "
                                                       "Configuração do Exercício Contábil ou o período de "
                                                       "configuração do exercício não é mesmo da geração do arquivo, "
                                                       "para a Empresa")
                                      : QStringLiteral("É necessário informar o nome do Contador no Cadastro de "
                                                       "Configuração do Exercício Contábil, para a Empresa"))
                             .arg(m_company.code),
                         Field::Company);

    QList<qint64> companies{m_closing.company};
    for (qint64 e : m_consCompanies + m_mappedCompanies)
        if (!companies.contains(e)) companies << e;
    m_charts = sped::readCharts(m_c, companies);
    m_chart = chartOf(m_closing.company);
    loadLateEntries();
}

void Run::loadLateEntries()
{
    if (!writes("I200") || !m_layout->extemporaneousEntries) return;
    // The entries the book writes with IND_LCTO "X": dated before the book (and after
    // 1980), with a debit in the selected branches; their items that I250 lists.
    Query q(m_c, QStringList{
        "SELECT L.ID_LANCAMENTO_CONTABIL, L.DATA, I.CODIGO_CONTA_CONTABIL, I.TIPO, " + sped::scaledSql(QStringLiteral("I.VALOR")),
        "  FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X",
        "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = X.ID_LANCAMENTO_CONTABIL",
        "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
        " WHERE X.ID_APURACAO_CONTABIL = :id AND L.CODIGO_EMPRESA = :e AND L.DATA < :inicio AND L.DATA > :antiga",
        "   AND " + branchListSql(QStringLiteral("I.ID_FILIAL"), QStringLiteral("f")),
        " ORDER BY L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO"});
    q.bind("id", m_closing.id).bind("e", m_closing.company).bind("inicio", m_closing.start).bind("antiga", QDate(1980, 1, 1));
    bindBranches(q, QStringLiteral("f"));
    q.open();
    std::vector<LateItem> entry;
    qint64 current = 0;
    Decimal debits;
    auto flush = [&]() {
        if (!debits.isZero() && !debits.isNegative()) m_lateItems.insert(m_lateItems.end(), entry.begin(), entry.end());
        entry.clear();
        debits = Decimal();
    };
    while (q.next()) {
        if (q.integer(0) != current) {
            flush();
            current = q.integer(0);
        }
        const bool debit = q.text(3).trimmed() == QLatin1String("D");
        const Decimal value = sped::fromScaled(q.integer(4));
        if (debit) debits += value;
        const Account* a = chart().byKey(q.integer(2));
        if (a && a->active && a->passesHierarchy())
            entry.push_back({current, q.date(1), q.integer(2), debit ? value : Decimal(), debit ? Decimal() : value});
    }
    flush();

    // A correction of an earlier year reaches the result only through the equity
    // accounts: the tax authority's program rejects an extemporaneous entry on a result
    // account (its rule REGRA_LANC_EXT_CONTA_RESULTADO).
    for (const LateItem& i : m_lateItems) {
        const Account* a = chart().byKey(i.account);
        if (a && a->group == 4)
            throw InputError(QStringLiteral("Não é possível gerar o arquivo ECD: o lançamento extemporâneo %1, de %2, "
                                            "movimenta a conta de resultado %3. Um lançamento extemporâneo só pode "
                                            "movimentar contas patrimoniais.")
                                 .arg(i.entry)
                                 .arg(i.date.toString(QStringLiteral("dd/MM/yyyy")), a->code),
                             Field::None);
    }
}

void Run::bookLateEntries(QDate from, QDate to, sped::AccountMovements& movements) const
{
    const QDate booked = m_closing.end;
    for (const LateItem& i : m_lateItems) {
        sped::Movement& m = movements[i.account];
        const Decimal net = i.debit - i.credit;
        // Out of its own date ...
        if (i.date < from) m.opening -= net;
        else if (i.date <= to) {
            m.debit -= i.debit;
            m.credit -= i.credit;
        }
        // ... into the book's final date.
        if (booked < from) m.opening += net;
        else if (booked <= to) {
            m.debit += i.debit;
            m.credit += i.credit;
        }
    }
}

void Run::loadClosing()
{
    m_row = sped::Closing::read(m_c, m_request.closingId);
    if (!m_row)
        throw InputError(QStringLiteral("Apuração contábil %1 não encontrada.").arg(m_request.closingId), Field::None);
    const sped::Closing& a = *m_row;
    ClosingRow& r = m_closing;
    r.id = a.id();
    r.company = a.value("CODIGO_EMPRESA").toLongLong();
    r.start = a.start();
    r.end = a.end();
    r.situation = a.value("ECF_SIT_ESPECIAL");
    r.situationDate = a.date("ECD_DATA_SIT_ESP");
    r.startIndicator = a.value("ECF_IND_SIT_INI_PER");
    r.purpose = a.value("ECD_FINALIDADE_ESCRITURACAO");
    r.replacedHash = a.text("ECD_HASH_ESCRITU_SUBSTITUIDA");
    r.ecdType = a.value("ECF_ECD_TIPO");
    r.scpCode = a.text("ECF_ECD_COD_SCP");
    r.consolidated = !a.isNull("ESCRITURACAO_CONSOLIDADA") && a.value("ESCRITURACAO_CONSOLIDADA").toLongLong() == 1;
    r.chartChanged = a.value("INDICADOR_MUDANCA_PLANO_CONTAS");
    r.referentialChart = a.value("CODIGO_PLANO_REFERENCIAL");
    r.rtfName = a.text("ECD_NOME_ARQUIVO_RTF");
    r.replacementReason = a.text("CODIGO_MOTIVO_SUBSTITUICAO");
}

void Run::chooseLayout()
{
    const QString version = m_closing.start.isValid() ? m_routines.BuscaVersaoECD(m_closing.start) : QString();
    m_layout = layoutFor(version);
    if (!m_layout)
        throw InputError(QStringLiteral("O leiaute %1 da ECD, que vale para o período iniciado em %2, ainda não é "
                                        "gerado por este sistema.")
                             .arg(version.isEmpty() ? QStringLiteral("(desconhecido)") : version,
                                  m_closing.start.toString(QStringLiteral("dd/MM/yyyy"))),
                         Field::Layout);
}

void Run::resolveBranches()
{
    // The company's branch list: its affiliations, its own active non-affiliated
    // branches and the head office (code 0). The branch memo may only narrow it: a code
    // that is not on it (another company's branch, say) is refused, never matched
    // against some other branch that happens to carry the same code.
    QList<std::pair<qint64, qint64>> list{{0, 0}};  // (code, ID_FILIAL)
    {
        Query q(m_c, QStringList{
            "SELECT CODIGO_FILIAL, ID_FILIAL FROM KORVO_FIS.FILIAL",
            " WHERE (CODIGO_EMPRESA_FILIAL = :e AND ATIVO = 1 AND COLIGADA = 1)",
            "    OR (CODIGO_EMPRESA = :e AND ATIVO = 1 AND COLIGADA = 0)",
            " ORDER BY CODIGO_FILIAL, ID_FILIAL"});
        q.bind("e", m_closing.company).open();
        while (q.next()) list.append({q.integer(0), q.integer(1)});
    }

    QStringList lines;
    if (m_request.branchCodes)
        for (const QString& l : *m_request.branchCodes)
            if (!l.trimmed().isEmpty()) lines << l;

    QList<qint64> ids;
    if (lines.isEmpty()) {
        for (const auto& [code, id] : list) ids << id;
    } else {
        for (const QString& line : lines) {
            bool ok = false;
            const qint64 code = line.trimmed().toLongLong(&ok);
            const auto it = std::find_if(list.cbegin(), list.cend(), [&](const auto& b) { return ok && b.first == code; });
            if (it == list.cend())
                throw InputError(QStringLiteral("Filial (%1) não cadastrada para empresa informada!").arg(line),
                                 Field::Branches);
            ids << it->second;
        }
    }
    m_branches = sped::BranchSet(ids);
}

void Run::loadConsolidation()
{
    // Key 4: every active non-affiliated branch of the consolidated companies, and 0.
    if (m_closing.consolidated) {
        QList<qint64> ids{0};
        Query q(m_c, QStringList{
            "SELECT F.ID_FILIAL FROM KORVO_FIS.FILIAL F",
            "  JOIN KORVO_FIS.ECD_EMPRESA_CONSOLIDADA EC ON EC.CODIGO_EMPRESA = F.CODIGO_EMPRESA",
            " WHERE EC.ID_APURACAO_CONTABIL = :id AND F.ATIVO = 1 AND F.COLIGADA = 0"});
        q.bind("id", m_closing.id).open();
        while (q.next()) ids << q.integer(0);
        m_consBranches = sped::BranchSet(ids);
    }
    Query companies(m_c, QStringList{
        "SELECT DISTINCT CODIGO_EMPRESA FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
        " WHERE ID_APURACAO_CONTABIL = :id AND CODIGO_EMPRESA <> :empresa ORDER BY CODIGO_EMPRESA"});
    companies.bind("id", m_closing.id).bind("empresa", m_closing.company).open();
    while (companies.next()) m_consCompanies << companies.integer(0);
    companies.close();

    Query mappings(m_c, QStringList{
        "SELECT CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA_CONSOLIDADA FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA",
        " WHERE ID_APURACAO_CONTABIL = :id ORDER BY CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, ID_ECD_CONTA_CONSOLIDADA"});
    mappings.bind("id", m_closing.id).open();
    while (mappings.next()) m_mappings.push_back({mappings.integer(0), mappings.integer(1), mappings.integer(2)});
    mappings.close();
    // The companies of mapped accounts need their charts too (K210, K300).
    for (const Mapping& m : m_mappings)
        if (!m_mappedCompanies.contains(m.company)) m_mappedCompanies << m.company;

    Query eliminated(m_c, QStringList{
        "SELECT CODIGO_CONTA_CONTABIL, EMPRESA_PARTICIPANTE, CONTRA_PARTIDA, " + sped::scaledSql(QStringLiteral("VALOR")) + ", TIPO",
        "  FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE ID_APURACAO_CONTABIL = :id",
        " ORDER BY CODIGO_CONTA_CONTABIL, ID_ECD_VALOR_ELIMINADO"});
    eliminated.bind("id", m_closing.id).open();
    while (eliminated.next()) {
        EliminatedValue v{eliminated.integer(0), eliminated.integer(1), eliminated.integer(2), sped::fromScaled(eliminated.integer(3)),
                          eliminated.text(4).trimmed()};
        m_counterparts.insert(v.counterpart);
        m_eliminated.push_back(v);
    }
}

void Run::checkInputs()
{
    if (!m_closing.start.isValid()) throw InputError(QStringLiteral("É necessário informar a Data Inicial!"), Field::InitialDate);
    if (!m_closing.end.isValid()) throw InputError(QStringLiteral("É necessário informar a Data Final!"), Field::FinalDate);
    if (m_closing.start > m_closing.end)
        throw InputError(QStringLiteral("A Data Final deverá ser maior que a Data Inicial!"), Field::InitialDate);
    const QString order = m_request.order.trimmed();
    if (order.isEmpty()) throw InputError(QStringLiteral("É necessário preencher o campo Ordem!"), Field::Order);
    bool ok = false;
    m_order = order.toLongLong(&ok);
    if (!ok || m_order < 0)
        throw InputError(QStringLiteral("O campo Ordem deve conter um número inteiro (\"%1\" não é).").arg(order), Field::Order);
    if (m_request.path.trimmed().isEmpty())
        throw InputError(QStringLiteral("É necessário informar o Caminho onde o Arquivo será gerado!"), Field::Path);
}

void Run::loadCompany()
{
    // The closing's row holds its company's, and the postal code's and city's.
    const sped::Closing& e = *m_row;
    if (e.isNull("EMPRESA_CODIGO_EMPRESA"))
        throw InputError(QStringLiteral("Empresa %1 da apuração não encontrada.").arg(m_closing.company), Field::Company);
    CompanyRow& c = m_company;
    c.code = e.value("EMPRESA_CODIGO_EMPRESA").toLongLong();
    c.name = e.text("EMPRESA_RAZAO_SOCIAL");
    c.cgc = e.text("EMPRESA_CGC");
    c.uf = e.text("EMPRESA_UF");
    c.ie = e.text("EMPRESA_INSCRICAO_ESTADUAL");
    c.im = e.text("EMPRESA_INSCRICAO_MUNICIPAL");
    c.registration = e.value("EMPRESA_NUMERO_REGISTRO");
    c.registrationDate = e.date("EMPRESA_DATA_REGISTRO");
    c.city = e.text("EMPRESA_CIDADE");
    c.cep = e.text("EMPRESA_CEP");
    c.largeCompany = e.value("EMPRESA_EMPRESA_GRANDE_PORTE");
    c.form = e.text("EMPRESA_FORMA_ESCRITURACAO_SPED").trimmed();
    c.ibgeCode = e.value("CIDADE_CODIGO_MUNICIPIO_IBGE");
    const bool cepKnown = !e.isNull("CEP_CEP");
    const bool cityKnown = !e.isNull("CIDADE_ID");

    // The opening register 0000 cannot be written without the company's city: stop
    // here, naming what is missing, rather than write a book without its header.
    const QString who = QStringLiteral("%1 - %2").arg(c.code).arg(c.name.trimmed());
    const QString prefix = QStringLiteral("Não é possível gerar o arquivo ECD: ");
    if (c.cep.trimmed().isEmpty())
        throw InputError(prefix + QStringLiteral("o CEP da empresa %1 não está informado.").arg(who), Field::Company);
    if (!cepKnown)
        throw InputError(prefix + QStringLiteral("o CEP %1 da empresa %2 não está cadastrado.").arg(c.cep, who), Field::Company);
    if (!cityKnown)
        throw InputError(prefix + QStringLiteral("a cidade do CEP %1 da empresa %2 não está cadastrada.").arg(c.cep, who),
                         Field::Company);
    if (c.ibgeCode.isNull() || c.ibgeCode.toString().trimmed().isEmpty())
        throw InputError(prefix + QStringLiteral("a cidade do CEP %1 da empresa %2 não tem o código de município do IBGE.")
                                      .arg(c.cep, who),
                         Field::Company);
    static const QStringList forms{"G", "R", "A", "B", "Z"};
    if (!forms.contains(c.form))
        throw InputError(prefix + QStringLiteral("a forma de escrituração SPED da empresa %1 (\"%2\") não é G, R, A, B nem Z.")
                                      .arg(who, c.form),
                         Field::Company);

    if (consolidatedBook()) {
        // K100 needs the country of every consolidated company.
        Query k(m_c, QStringList{
            "SELECT EC.CODIGO_EMPRESA, E.RAZAO_SOCIAL FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA EC",
            "  LEFT JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = EC.CODIGO_EMPRESA",
            "  LEFT JOIN KORVO_FIS.PAIS P ON P.ID_PAIS = E.ID_PAIS",
            " WHERE EC.ID_APURACAO_CONTABIL = :id AND (P.ID_PAIS IS NULL OR P.CODIGO_BACEN IS NULL)",
            " ORDER BY EC.CODIGO_EMPRESA"});
        k.bind("id", m_closing.id).open();
        if (k.next())
            throw InputError(prefix + QStringLiteral("a empresa consolidada %1 - %2 não tem país com código do Banco Central.")
                                          .arg(k.integer(0))
                                          .arg(k.text(1).trimmed()),
                             Field::Company);
    }
}

void Run::checkBooks()
{
    QList<int> books;
    for (int b : m_request.books)
        if (!books.contains(b)) books << b;
    std::sort(books.begin(), books.end());
    const QString& form = m_company.form;
    const QList<int> allowed = naturesAllowed(form).value_or(QList<int>{});
    for (int b : books)
        if (!allowed.contains(b))
            throw InputError(QStringLiteral("A natureza do livro %1 não pode ser usada com a forma de escrituração %2.")
                                 .arg(b)
                                 .arg(form),
                             Field::Books);
    if (books.contains(11) && books.contains(12))
        throw InputError(QStringLiteral("As naturezas de livro 11 e 12 excluem uma à outra."), Field::Books);
    if (form != QLatin1String("G") && books.isEmpty())
        throw InputError(QStringLiteral("É necessário selecionar a Natureza do Livro!"), Field::Books);
    m_books = books;
}

void Run::loadAuditors()
{
    const bool large = !m_company.largeCompany.isNull() && m_company.largeCompany.toLongLong() == 1;
    if (!large || m_layout->auditorFields == AuditorFields::None) return;
    // The auditors whose engagement covers the book (an empty date is open on its side).
    Query q(m_c, QStringList{
        "SELECT CPF_CNPJ, NOME, REGISTRO_CVM FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR",
        " WHERE ID_APURACAO_CONTABIL = :id",
        "   AND (DATA_INICIO IS NULL OR DATA_INICIO <= :fim) AND (DATA_FIM IS NULL OR DATA_FIM >= :inicio)",
        " ORDER BY NOME, CPF_CNPJ"});
    q.bind("id", m_closing.id).bind("inicio", m_closing.start).bind("fim", m_closing.end).open();
    while (q.next()) m_auditors.push_back({digitsOnly(q.text(0)), q.text(1).trimmed(), q.text(2).trimmed()});
    q.close();

    // The manual requires J935 of a company subject to independent audit (IND_GRANDE_PORTE
    // 1), identified by a CPF or CNPJ, and the CVM registration of an individual auditor
    // (REGRA_COD_CVM_AUD_OBRIGATORIO): without them the program rejects the book.
    const QString prefix = QStringLiteral("Não é possível gerar o arquivo ECD: ");
    const QString who = QStringLiteral("%1 - %2").arg(m_company.code).arg(m_company.name.trimmed());
    if (m_auditors.empty())
        throw InputError(prefix + QStringLiteral("a empresa %1 é de grande porte (sujeita a auditoria independente) e a "
                                                 "apuração não tem auditor independente para o período.")
                                      .arg(who),
                         Field::Company);
    // The document is checked where the layout writes it.
    if (m_layout->auditorFields != AuditorFields::Document) return;
    for (const Auditor& a : m_auditors) {
        if (a.document.size() != 11 && a.document.size() != 14)
            throw InputError(prefix + QStringLiteral("o CPF/CNPJ do auditor independente %1 deve ter 11 ou 14 dígitos.").arg(a.name),
                             Field::Company);
        if (a.document.size() == 11 && a.cvm.isEmpty())
            throw InputError(prefix + QStringLiteral("o auditor independente %1 (pessoa física) não tem o registro na CVM.").arg(a.name),
                             Field::Company);
    }
}

void Run::loadYearEnds()
{
    Query q(m_c, QStringList{
        "SELECT C.DATA_INICIO, C.DATA_FINAL, E.DATA_BASE, E.DATA_CANCELAMENTO",
        "  FROM KORVO_FIS.ENCERRAMENTO_EXERCICIO E",
        "  JOIN KORVO_FIS.CONFIGURACAO_EXERCICIO C ON C.ID_CONFIGURACAO_EXERCICIO = E.ID_CONFIGURACAO_EXERCICIO",
        " WHERE C.CODIGO_EMPRESA = :e",
        " ORDER BY E.DATA_BASE, C.DATA_INICIO, C.DATA_FINAL, E.ID_ENCERRAMENTO_EXERCICIO"});
    q.bind("e", m_closing.company).open();
    while (q.next()) m_yearEnds.push_back({q.date(0), q.date(1), q.date(2), !q.isNull(3)});
}

// --- the file ------------------------------------------------------------------------

Result Run::write(sped::OutputFile& file)
{
    sped::Writer::Options options;
    options.progress = m_progress;
    const QString failedRun = QStringLiteral("Ocorreu um erro tentar gerar o arquivo ECD. Segue abaixo o erro retornado.\n");
    try {
        QIODevice& device = file.open();
        options.fileName = file.names().backup;
        m_w = std::make_unique<sped::Writer>(device, m_layout->fields, options);
        if (m_progress) m_progress->stage(QStringLiteral("Gerando arquivo ECD"));
        block0();
        blockI();
        blockJ();
        if (consolidatedBook()) blockK();
        block9();
        m_w->flush();
    } catch (const db::DatabaseError& e) {
        if (m_w) m_w->flushAfterFailure();
        file.abandon();
        throw e.rephrased(failedRun + e.message());
    } catch (const korvo::Error& e) {
        if (m_w) m_w->flushAfterFailure();
        file.abandon();
        throw korvo::Error(failedRun + e.message(), e.detail());
    } catch (const std::exception& e) {
        if (m_w) m_w->flushAfterFailure();
        file.abandon();
        throw korvo::Error(failedRun + QString::fromLocal8Bit(e.what()));
    }

    const qint64 total = m_w->totalLines();
    const int blockICount = m_w->blockLines('I');
    std::vector<sped::Edit> edits;
    std::vector<std::pair<QByteArray, QByteArray>> words;  // placeholder, value: for a manual fix
    for (const sped::Placeholder& p : m_w->placeholders()) {
        QByteArray value;
        if (p.text == "QTD_LIN_I030" || p.text == "QTD_LIN_J900") value = sped::number(total);
        else if (p.text == "QTD_LIN_I990") value = sped::number(blockICount);
        else if (p.text == "QTD_LIN_9900") value = sped::number(m_w->nineHundredCount());
        else continue;
        edits.push_back({p.offset, p.text, value});
    }
    for (const char* word : {"QTD_LIN_I030", "QTD_LIN_J900", "QTD_LIN_I990", "QTD_LIN_9900"})
        for (const sped::Edit& e : edits)
            if (e.expected == word) {
                words.emplace_back(e.expected, e.value);
                break;
            }
    std::vector<sped::Edit> insertions;
    for (const sped::Writer::Insertion& i : m_w->insertions()) insertions.push_back({i.offset, {}, i.bytes});
    edits.insert(edits.end(), insertions.begin(), insertions.end());
    if (m_progress) m_progress->stage(QStringLiteral("Substituindo totalizadores"));
    try {
        file.commit(edits);
    } catch (const korvo::Error& e) {
        substitutionFailed(file, e, words, insertions);
    }

    Result r;
    r.path = file.names().final;
    r.layout = m_layout->version;
    r.lines = total;
    for (char b : {'0', 'I', 'J', 'K', '9'})
        if (m_w->blockLines(b) > 0) r.blockLines.emplace_back(b, m_w->blockLines(b));
    for (const QByteArray& reg : registerOrder())
        if (const int n = m_w->registerCount(reg.constData())) r.registers.emplace_back(reg, n);
    for (const char* reg : {"9900", "9990", "9999"}) r.registers.emplace_back(reg, m_w->registerCount(reg));
    r.bytes = QFileInfo(r.path).size();
    return r;
}

void Run::substitutionFailed(sped::OutputFile& file, const korvo::Error& cause,
                             const std::vector<std::pair<QByteArray, QByteArray>>& words, std::vector<sped::Edit> insertions)
{
    // The backup lacks the lines held in memory until the commit (I075 of the forms
    // with entries), while the counts to be typed in count them: put them into the
    // backup first, or say that a manual fix cannot work.
    const QString backup = file.names().backup;
    if (!insertions.empty()) {
        try {
            file.rewriteBackup(std::move(insertions));
        } catch (const korvo::Error& again) {
            throw SubstitutionError(
                QStringLiteral("Erro ao Substituir totalizadores do arquivo: %1\n"
                               "O arquivo %2 ficou incompleto (%3) e não pode ser corrigido manualmente: gere o arquivo "
                               "novamente.")
                    .arg(cause.message(), backup, again.message()),
                cause.detail(), backup, false);
        }
    }
    // The words in the order the user meets them, the first with the two blanks the
    // message has always had before "por".
    QString list;
    for (std::size_t i = 0; i < words.size(); ++i)
        list += QStringLiteral("%1\"%2\"%3 por %4")
                    .arg(i == 0 ? QString() : QStringLiteral("\n, "), QString::fromLatin1(words[i].first),
                         i == 0 ? QStringLiteral(" ") : QString(), QString::fromLatin1(words[i].second));
    throw SubstitutionError(QStringLiteral("Erro ao Substituir totalizadores do arquivo: %1\n"
                                           "Substitua manualmente as palavras %2\n"
                                           "no arquivo %3")
                                .arg(cause.message(), list, backup),
                            cause.detail(), backup, true);
}

// --- helpers -------------------------------------------------------------------------

const Chart* Run::chartOf(qint64 company) const
{
    for (const auto& c : m_charts)
        if (c->company() == company) return c.get();
    return nullptr;
}

std::vector<Run::Month> Run::months() const
{
    // Months of the start's year from the start on, within the period; the month of the
    // final date ends on it.
    std::vector<Month> months;
    if (m_layout->wholeMonths) {
        // The whole months of the start's year that begin within the period.
        for (int month = 1; month <= 12; ++month) {
            const QDate from(m_closing.start.year(), month, 1);
            if (from >= m_closing.start && from <= m_closing.end) months.push_back({from, from.addMonths(1).addDays(-1)});
        }
        return months;
    }
    for (QDate m = m_closing.start; m.isValid() && m <= m_closing.end && m.year() == m_closing.start.year();
         m = QDate(m.year(), m.month(), 1).addMonths(1)) {
        QDate to(m.year(), m.month(), m.daysInMonth());
        if (m.year() == m_closing.end.year() && m.month() == m_closing.end.month() && m_closing.end.day() < to.day())
            to = m_closing.end;
        months.push_back({m, to});
    }
    return months;
}

const sped::Ledger& Run::ledger()
{
    if (!m_ledger) {
        // Every period the book sums over: the book itself, its months, and the fiscal
        // years and closing days of the year-end closings within it.
        std::vector<QDate> bounds{m_closing.start, m_closing.end.addDays(1)};
        for (const Month& m : months()) {
            bounds.push_back(m.from);
            bounds.push_back(m.to.addDays(1));
        }
        for (const YearEnd& y : m_yearEnds)
            if (!y.cancelled && y.date >= m_closing.start && y.date <= m_closing.end)
                for (QDate b : {y.configStart, y.configEnd.addDays(1), y.date, y.date.addDays(1)}) bounds.push_back(b);
        m_ledger = sped::BalanceReader(m_c).ledger({m_closing.company}, bounds, m_branches);
    }
    return *m_ledger;
}

const sped::AccountMovements& Run::periodMovements()
{
    if (!m_period) m_period = movementsOver(m_closing.start, m_closing.end);
    return *m_period;
}

const sped::AccountMovements& Run::movementsOver(QDate from, QDate to)
{
    const auto key = std::make_pair(from, to);
    auto it = m_over.find(key);
    if (it == m_over.end()) {
        if (ledger().covers(from, to))
            it = m_over.emplace(key, ledger().over(from, to)).first;
        else
            it = m_over.emplace(key, sped::BalanceReader(m_c).summary({m_closing.company}, from, to, m_branches)).first;
        bookLateEntries(from, to, it->second);
    }
    return it->second;
}

const std::unordered_map<qint64, Decimal>& Run::balancesAtEnd()
{
    if (!m_atEnd) {
        m_atEnd.emplace();
        for (const auto& [account, m] : periodMovements()) (*m_atEnd)[account] = m.closing();
    }
    return *m_atEnd;
}

std::unordered_set<qint64> Run::movedAccounts(const Chart& chart, const sped::AccountMovements& leaf) const
{
    std::unordered_set<qint64> moved;
    const std::vector<sped::Movement> sums = chart.subtree(leaf, false);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const qint64 key = chart.accounts()[i].key;
        if (!sums[i].isZero() || m_counterparts.count(key)) moved.insert(key);
    }
    return moved;
}

QList<PeriodRow> Run::periodSelection() const
{
    QList<PeriodRow> rows;
    for (const YearEnd& y : m_yearEnds)
        if (!y.cancelled && y.date >= m_closing.start && y.date <= m_closing.end) rows << PeriodRow{y, true};
    if (m_layout->previousYearPeriod) {
        const QDate from = m_closing.start.addMonths(-12), to = m_closing.end.addMonths(-12);
        QDate latest;
        for (const YearEnd& y : m_yearEnds)
            if (!y.cancelled && y.date >= from && y.date <= to && (!latest.isValid() || y.date > latest)) latest = y.date;
        if (latest.isValid())
            for (const YearEnd& y : m_yearEnds)
                if (!y.cancelled && y.date == latest) rows << PeriodRow{y, false};
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PeriodRow& a, const PeriodRow& b) {
        if (a.yearEnd.date != b.yearEnd.date) return a.yearEnd.date < b.yearEnd.date;
        const QByteArray as = sped::date(a.yearEnd.configStart), bs = sped::date(b.yearEnd.configStart);
        if (as != bs) return as < bs;
        return sped::date(a.yearEnd.configEnd) < sped::date(b.yearEnd.configEnd);
    });
    return rows;
}

bool Run::writes(const char* reg) const
{
    return allows(m_company.form, reg);
}

bool Run::consolidatedBook() const
{
    return m_closing.consolidated && m_layout->blockK && writes("K001");
}

QString Run::natureOfBook() const
{
    const QString& f = m_company.form;
    if (f == QLatin1String("G")) return QStringLiteral("LIVRO DIÁRIO");
    if (f == QLatin1String("R")) return QStringLiteral("LIVRO DIÁRIO COM ESCRITURAÇÃO RESUMIDA");
    if (f == QLatin1String("A")) return QStringLiteral("LIVRO DIÁRIO AUXILIAR AO DIÁRIO COM ESCRITURAÇÃO RESUMIDA");
    if (f == QLatin1String("B")) return QStringLiteral("LIVRO BALANCETES DIÁRIOS E BALANÇO");
    if (f == QLatin1String("Z")) return QStringLiteral("RAZÃO AUXILIAR");
    return {};
}

void Run::value(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        m_w->empty();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        m_w->number(v.toLongLong());
        return;
    case QMetaType::Bool:
        m_w->number(v.toBool() ? 1 : 0);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // Through fixed notation: a double's shortest text may carry an exponent.
        m_w->amount(Decimal::fromString(QString::number(v.toDouble(), 'f', 6)));
        return;
    case QMetaType::QDate:
        m_w->date(v.toDate());
        return;
    case QMetaType::QDateTime:
        m_w->date(v.toDateTime().date());
        return;
    default:
        m_w->text(v.toString());
    }
}

void Run::signedAmount(Decimal v)
{
    m_w->amount(v.abs()).text(v.isNegative() ? "C" : "D");
}

void Run::signedAmount(const char* valueField, const char* indicatorField, Decimal v)
{
    m_w->field(valueField).amount(v.abs()).field(indicatorField).text(v.isNegative() ? "C" : "D");
}

QString Run::branchListSql(const QString& column, const QString& prefix) const
{
    QStringList names;
    for (int i = 0; i < m_branches.ids().size(); ++i) names << QStringLiteral(":%1%2").arg(prefix).arg(i);
    if (names.isEmpty()) return QStringLiteral("1 = 0");
    return QStringLiteral("COALESCE(%1, 0) IN (%2)").arg(column, names.join(QStringLiteral(", ")));
}

void Run::bindBranches(db::Query& q, const QString& prefix) const
{
    for (int i = 0; i < m_branches.ids().size(); ++i) q.bind(QStringLiteral("%1%2").arg(prefix).arg(i), m_branches.ids()[i]);
}

QString Run::binaryOrder(const QString& expr) const
{
    // SQLite compares text by its bytes already; PostgreSQL follows the database's
    // locale unless told otherwise, and the file must not depend on it.
    return m_c.engine() == db::Engine::PostgreSQL ? expr + QStringLiteral(" COLLATE \"C\"") : expr;
}

// --- block 0 -------------------------------------------------------------------------

void Run::block0()
{
    const ClosingRow& a = m_closing;
    const CompanyRow& e = m_company;
    const bool situations = m_layout->specialSituation;
    const qint64 situation = a.situation.isNull() || !situations ? 0 : a.situation.toLongLong();
    // Layouts with the header on their screen take its dates, purpose, hash, type and SCP
    // code instead of the closing's.
    const bool fromScreen = m_layout->inputs != ScreenInputs::Closing;
    const ScreenHeader& h = m_request.header;
    const QDate startDate = fromScreen && h.start.isValid() ? h.start : a.start;
    const QDate finalDate = fromScreen ? (h.end.isValid() ? h.end : a.end) : situation == 0 ? a.end : a.situationDate;
    // Without a special situation the field is empty (the manual's IND_SIT_ESP is optional).
    QString special;
    if (!a.situation.isNull() && situations) {
        if (situation == 5 || situation == 6) special = QStringLiteral("1");
        else if (situation == 2) special = QStringLiteral("2");
        else if (situation == 3 || situation == 4) special = QStringLiteral("3");
        else if (situation == 1) special = QStringLiteral("4");
    }
    sped::Writer::Record record(*m_w, "empresa", e.code);
    sped::Writer& w = *m_w;
    w.begin("0000").field("LECD").text("LECD").field("DT_INI").date(startDate).field("DT_FIN").date(finalDate)
        .field("NOME").text(e.name.left(100)).field("CNPJ").text(withoutPunctuation(e.cgc)).field("UF").text(e.uf)
        .field("IE").text(withoutPunctuation(e.ie))
        .field("COD_MUN").text(QString::number(e.ibgeCode.toLongLong()).rightJustified(7, u'0'))
        .field("IM").text(e.im).field("IND_SIT_ESP").text(special);
    if (w.hasField("IND_SIT_INI_PER")) {
        w.field("IND_SIT_INI_PER");
        if (situations) value(a.startIndicator); else w.text("0");
        w.field("IND_NIRE").number(e.registration.isNull() ? 0 : 1).field("IND_FIN_ESC");
        if (fromScreen) w.number(h.purpose); else value(a.purpose);
        w.field("COD_HASH_SUB");
        if (fromScreen) w.text(h.replacedHash.trimmed());
        else if (a.isReplacement()) w.text(a.replacedHash);
        else w.empty();
        if (w.hasField("NIRE_SUBST")) {
            // The registration that the book replaces only when it changes ("3 - Substituta com troca de NIRE").
            w.field("NIRE_SUBST");
            if (h.purpose == 3) value(e.registration); else w.empty();
        }
        w.field("IND_GRANDE_PORTE");
        value(e.largeCompany);
    }
    if (w.hasField("TIP_ECD")) {
        w.field("TIP_ECD");
        if (fromScreen) w.number(h.type); else value(a.ecdType);
    }
    if (w.hasField("COD_SCP")) w.field("COD_SCP").text(fromScreen ? h.scpCode.trimmed() : a.scpCode);
    if (w.hasField("IDENT_MF")) w.field("IDENT_MF").text("N");
    if (w.hasField("IND_ESC_CONS")) w.field("IND_ESC_CONS").text(consolidatedBook() ? "S" : "N");
    if (w.hasField("IND_CENTRALIZADA")) {
        w.field("IND_CENTRALIZADA").number(0).field("IND_MUDANC_PC");
        value(a.chartChanged);
        w.field("COD_PLAN_REF");
        value(a.referentialChart);
    }
    w.end();
    m_w->begin("0001").number(0).end();

    // 0007: the company's own registration and those of the other companies of the
    // selected branches, found as the layout says.
    std::vector<std::pair<QString, QString>> pairs;
    const QString ie = e.ie.trimmed() == QLatin1String("ISENTO") ? e.ie : digitsOnly(e.ie);
    pairs.emplace_back(e.uf, ie);
    if (m_layout->registrations == RegistrationSources::BranchCompanies) {
        // The companies of the selected active own branches, a pair as often as it comes.
        Query q(m_c, QStringList{
            "SELECT B.UF, B.INSCRICAO_ESTADUAL FROM KORVO_FIS.FILIAL F",
            "  JOIN KORVO_FIS.EMPRESA B ON B.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL",
            " WHERE F.CODIGO_EMPRESA = :e AND F.ATIVO = 1 AND F.COLIGADA = 0",
            "   AND " + branchListSql(QStringLiteral("F.ID_FILIAL"), QStringLiteral("f")),
            " ORDER BY F.CODIGO_FILIAL, F.ID_FILIAL"});
        q.bind("e", e.code);
        bindBranches(q, QStringLiteral("f"));
        q.open();
        while (q.next()) pairs.emplace_back(q.text(0), digitsOnly(q.text(1)));
    } else {
        // Those of the companies sharing the CNPJ of a selected branch's company; each pair once.
        Query q(m_c, QStringList{
            "SELECT E2.UF, E2.INSCRICAO_ESTADUAL FROM KORVO_FIS.EMPRESA E2",
            " WHERE TRIM(E2.CGC) IN (",
            "   SELECT TRIM(B.CGC) FROM KORVO_FIS.FILIAL F",
            "     JOIN KORVO_FIS.EMPRESA B ON B.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL",
            "    WHERE F.CODIGO_EMPRESA = :e AND F.ATIVO = 1 AND F.COLIGADA = 0",
            "      AND " + branchListSql(QStringLiteral("F.ID_FILIAL"), QStringLiteral("f")) + ")"});
        q.bind("e", e.code);
        bindBranches(q, QStringLiteral("f"));
        q.open();
        while (q.next()) pairs.emplace_back(q.text(0), digitsOnly(q.text(1)));
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
    for (const auto& [uf, inscr] : pairs) {
        const sped::Writer::Record record(*m_w, QStringLiteral("inscrição %1/%2").arg(uf, inscr));
        m_w->begin("0007").text(uf).text(inscr).end();
    }
    m_w->closeBlock("0990");
}

// --- block 9 -------------------------------------------------------------------------

void Run::block9()
{
    m_w->begin("9001").number(0).end();
    m_w->write9900(registerOrder(), 0, m_layout->placeholder9900 ? "QTD_LIN_9900" : nullptr);
    m_w->write9990();
    m_w->write9999();
}

} // namespace detail
} // namespace ecd
