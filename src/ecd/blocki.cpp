// Block I: the bookkeeping proper (I001 to I990).
#include "run.h"

#include "sped/cp1252.h"
#include "sped/format.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <map>

namespace ecd::detail {

using db::Decimal;
using db::Query;

namespace {

bool isForm(const QString& form, std::initializer_list<const char*> forms)
{
    for (const char* f : forms)
        if (form == QLatin1String(f)) return true;
    return false;
}

// The whole-cent value of an item, read exactly on both engines.
QString centsOf(const QString& column) { return sped::scaledSql(column); }
Decimal fromCents(qint64 cents) { return sped::fromScaled(cents); }

} // namespace

void Run::blockI()
{
    m_w->begin("I001").number(0).end();
    m_w->begin("I010").text(m_company.form).text(m_layout->version).end();
    if (writes("I012")) writeI012();
    writeI030();
    if (m_progress) m_progress->stage(QStringLiteral("Seleção de contas e resultados dos encerramentos"));
    prepareKeys();
    if (m_progress) m_progress->stage(QStringLiteral("Plano de contas (I050 a I052)"));
    writeI050();
    if (m_progress) m_progress->stage(QStringLiteral("Históricos e centros de custo (I075, I100)"));
    // With I200 the histories of I075 come from the entries' stream itself, and their
    // lines are inserted here once it has run; without I200 a query finds them.
    const bool entries = writes("I200");
    const qint64 historiesAt = m_w->bytesWritten();
    if (writes("I075") && !entries) writeI075();
    writeI100();
    if (m_progress) m_progress->stage(QStringLiteral("Saldos mensais (I150/I155)"));
    writeI150();
    if (entries) {
        if (m_progress) m_progress->stage(QStringLiteral("Lançamentos (I200/I250)"));
        std::unordered_set<qint64> histories;
        writeI200(histories);
        m_w->beginInsertion(historiesAt);
        writeI075(histories);
        m_w->endInsertion();
    }
    if (writes("I300")) {
        if (m_progress) m_progress->stage(QStringLiteral("Balancetes diários (I300/I310)"));
        writeI300();
    }
    if (writes("I350")) writeI350();
    if (writes("I500")) {
        if (m_progress) m_progress->stage(QStringLiteral("Razão auxiliar (I500 a I555)"));
        writeI500();
    }
    m_w->begin("I990").placeholder("QTD_LIN_I990").end();
}

// --- I012 / I015 ---------------------------------------------------------------------

void Run::writeI012()
{
    QString digest;
    if (isForm(m_company.form, {"R", "B"})) {
        // SHA-1 of the accountant's name in the file's code page (UTF-8 for a name the
        // code page cannot hold), as 40 upper-case hexadecimal digits.
        QByteArray bytes;
        if (sped::cp1252::append(bytes, m_accountantName) >= 0) bytes = m_accountantName.toUtf8();
        digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()).trimmed().toUpper();
    }
    int order = 0;
    for (int nature : m_books) {
        m_w->begin("I012").number(++order).text(natureText(nature)).number(0).text(digest).end();
        if (isForm(m_company.form, {"A", "R", "Z"})) writeI015(nature);
    }
}

void Run::writeI015(int nature)
{
    // The analytic active accounts of the company and of the companies of its selected
    // active non-affiliated branches.
    QString origin;
    if (nature == 3) origin = QStringLiteral("B");
    else if (nature == 4) origin = QStringLiteral("C");
    else if (nature == 5) origin = QStringLiteral("F");
    QStringList sql{
        "SELECT DISTINCT C.CLASSIFICACAO FROM KORVO_FIS.CONTA_CONTABIL C",
        " WHERE C.ATIVA = 1",
        "   AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL)",
        "   AND (C.CODIGO_EMPRESA = :e OR C.CODIGO_EMPRESA IN (",
        "        SELECT B.CODIGO_EMPRESA_FILIAL FROM KORVO_FIS.FILIAL B",
        "         WHERE B.CODIGO_EMPRESA = :e AND B.ATIVO = 1 AND B.COLIGADA = 0",
        "           AND " + branchListSql(QStringLiteral("B.ID_FILIAL"), QStringLiteral("f")) + "))"};
    if (!origin.isEmpty()) sql << QStringLiteral("   AND C.ORIGEM_ANALITICA = :origem");
    Query q(m_c, sql);
    q.bind("e", m_closing.company);
    bindBranches(q, QStringLiteral("f"));
    if (!origin.isEmpty()) q.bind("origem", origin);
    q.open();
    QStringList codes;
    while (q.next()) codes << q.text(0).trimmed();
    q.close();
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (const QString& code : codes) {
        const sped::Writer::Record record(*m_w, "conta", code);
        m_w->begin("I015").text(code).end();
    }
}

// --- I030 ----------------------------------------------------------------------------

void Run::writeI030()
{
    QDate socialYearEnd;
    // Cancelled closings count too: the date says when the fiscal year ends.
    for (const YearEnd& y : m_yearEnds)
        if (y.configStart >= m_closing.start && y.configStart <= m_closing.end
            && (!socialYearEnd.isValid() || y.date > socialYearEnd))
            socialYearEnd = y.date;
    const sped::Writer::Record record(*m_w, "empresa", m_company.code);
    m_w->begin("I030").text("TERMO DE ABERTURA").number(m_order).text(natureOfBook()).placeholder("QTD_LIN_I030")
        .text(m_company.name);
    if (m_company.registration.isNull()) m_w->empty(); else m_w->text(m_company.registration.toString().left(11));
    m_w->text(hostdb::soNumero(m_company.cgc).rightJustified(14, u'0'))
        .date(m_company.registrationDate).empty().text(m_company.city);
    if (m_layout->socialYearEnd) m_w->date(socialYearEnd);
    m_w->end();
}

// --- scratch keys 5, 6, 20, 21 ------------------------------------------------------------

void Run::prepareKeys()
{
    m_moved = movedAccounts(chart(), periodMovements());
    if (m_progress) m_progress->stage(QStringLiteral("Contas das empresas consolidadas"));

    // The layouts before consolidation select the moved accounts of the company alone.
    if (!m_layout->consolidatedSelections) return;

    // The company's accounts mapped onto moved accounts of the consolidated companies.
    if (!m_consCompanies.isEmpty()) {
        const sped::AccountMovements cons =
            sped::BalanceReader(m_c).summary(m_consCompanies, m_closing.start, m_closing.end, m_consBranches);
        QSet<QString> movedCodes;
        for (qint64 company : m_consCompanies)
            if (const Chart* other = chartOf(company))
                for (qint64 key : movedAccounts(*other, cons)) movedCodes.insert(other->byKey(key)->code);
        for (const Mapping& m : m_mappings) {
            const Chart* other = chartOf(m.company);
            const Account* mapped = other ? other->byKey(m.mapped) : nullptr;
            if (mapped && movedCodes.contains(mapped->code)) m_mappedMoved.insert(m.account);
        }
    }
    if (m_layout->extemporaneousEntries) {
        Query q(m_c, QStringList{
            "SELECT DISTINCT I.CODIGO_CONTA_CONTABIL FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X",
            "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = X.ID_LANCAMENTO_CONTABIL",
            " WHERE X.ID_APURACAO_CONTABIL = :id"});
        q.bind("id", m_closing.id).open();
        while (q.next()) m_extemporaneousAccounts.insert(q.integer(0));
    }

    // Key 5: the parents of the accounts of K200, twice, so that the second run sees the
    // parents the first one added.
    m_key5.clear();
    for (int run = 0; run < 2; ++run)
        for (const Account* a : k200Selection())
            if (!a->parentCode.isNull()) m_key5.insert(a->parentCode);

    // Keys 20 and 21, written by the host for each closing of the J005 selection; the
    // result accounts of J150 join key 5.
    if (m_progress) m_progress->stage(QStringLiteral("Resultados dos encerramentos (chaves 20 e 21)"));
    if (m_layout->dreScratchKeys) {
        const QList<PeriodRow> periods = periodSelection();
        if (!periods.isEmpty()) {
            Query clear(m_c, QStringLiteral("DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE IN (:final, :inicial)"));
            clear.bind("final", hostdb::ChaveDreFinal).bind("inicial", hostdb::ChaveDreInicial).exec();
            for (const PeriodRow& p : periods) {
                m_routines.SALDO_CONTA_DRE(p.yearEnd.configStart, p.yearEnd.configEnd, m_closing.company);
                for (const Account& a : chart().accounts())
                    if (a.active && a.group == 4 && a.passesHierarchy()) m_key5.insert(a.code);
            }
            Query keys(m_c, QStringList{"SELECT CHAVE, CARACTER, DATA, " + sped::scaledSql(QStringLiteral("NUMERO")) + " FROM KORVO.CLAUSULA_IN",
                                        " WHERE CHAVE IN (:final, :inicial)"});
            keys.bind("final", hostdb::ChaveDreFinal).bind("inicial", hostdb::ChaveDreInicial).open();
            while (keys.next()) {
                auto& target = keys.integer(0) == hostdb::ChaveDreFinal ? m_dreFinal : m_dreOpening;
                target[{keys.text(1), keys.date(2)}] += sped::fromScaled(keys.integer(3));
            }
        }
    }

    // Key 6: the parents of the accounts of I050, twice.
    m_key6.clear();
    for (int run = 0; run < 2; ++run)
        for (const Account* a : i050Selection())
            if (!a->parentCode.isNull()) m_key6.insert(a->parentCode);
}

std::vector<const Account*> Run::k200Selection() const
{
    std::vector<const Account*> rows;
    for (const Account& a : chart().accounts())
        if (a.active && a.group >= 1 && a.group <= 4 && a.passesHierarchy()
            && (m_moved.count(a.key) || m_mappedMoved.count(a.key) || m_key5.contains(a.code)))
            rows.push_back(&a);
    return rows;
}

std::vector<const Account*> Run::i050Selection() const
{
    std::vector<const Account*> rows;
    for (const Account& a : chart().accounts())
        if (a.active && a.passesHierarchy()
            && (m_moved.count(a.key) || m_mappedMoved.count(a.key) || m_key5.contains(a.code) || m_key6.contains(a.code)
                || m_extemporaneousAccounts.count(a.key)))
            rows.push_back(&a);
    return rows;
}

// --- I050 / I051 / I052 ----------------------------------------------------------------

void Run::writeI050()
{
    const std::vector<const Account*> accounts = i050Selection();

    // Referential accounts valid for the book: analytic, in force at its start, ending within it.
    // With it the institution that keeps the referential chart, for the layouts whose
    // I051 names it.
    struct Referential { QString code, institution; };
    QHash<qint64, Referential> referential;
    {
        Query q(m_c, QStringList{
            "SELECT ID_PLANO_CONTAS_REFERENCIAL, CODIGO, COD_INSTITUICAO_RESPONSAVEL FROM KORVO_FIS.PLANO_CONTAS_REFERENCIAL",
            " WHERE TIPO = 'A' AND DATA_INICIO_VALIDADE <= :inicio",
            "   AND COALESCE(DATA_FIM_VALIDADE, :fim) >= :inicio AND COALESCE(DATA_FIM_VALIDADE, :fim) <= :fim"});
        q.bind("inicio", m_closing.start).bind("fim", m_closing.end).open();
        while (q.next()) referential.insert(q.integer(0), {q.text(1), q.text(2).trimmed()});
    }
    const std::unordered_map<qint64, qint64> mapping = m_layout->accountReferentialColumn
                                                           ? accountReferentialColumn(m_c, m_closing.company)
                                                           : referentialAccounts(m_c, m_closing.company, m_closing.start);

    // I052: the year-end closings of the period, by their fiscal year's dates.
    std::vector<const YearEnd*> closings;
    for (const YearEnd& y : m_yearEnds)
        if (!y.cancelled && y.date >= m_closing.start && y.date <= m_closing.end) closings.push_back(&y);
    std::stable_sort(closings.begin(), closings.end(), [](const YearEnd* a, const YearEnd* b) {
        return std::make_pair(a->configStart, a->configEnd) < std::make_pair(b->configStart, b->configEnd);
    });
    std::vector<std::vector<sped::Movement>> summaries;
    for (const YearEnd* y : closings) summaries.push_back(chart().subtree(movementsOver(y->configStart, y->configEnd), false));
    // The accounts of each closing's closing entries, for the layouts whose I052 asks for them.
    std::vector<std::unordered_set<qint64>> closedOn(closings.size());
    if (m_layout->closingEntriesInI052 && writes("I052")) {
        for (std::size_t i = 0; i < closings.size(); ++i) {
            Query q(m_c, QStringList{
                "SELECT DISTINCT I.CODIGO_CONTA_CONTABIL FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
                "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
                " WHERE L.CODIGO_EMPRESA = :e AND L.DATA = :d AND L.ORIGEM = 9"});
            q.bind("e", m_closing.company).bind("d", closings[i]->date).open();
            while (q.next()) closedOn[i].insert(q.integer(0));
        }
    }
    auto grouped = [&](const Account* a, std::size_t i, const sped::Movement& m) {
        if (m_layout->closingEntriesInI052)
            return (a->group == 4 && a->passesHierarchy() && closedOn[i].count(a->key))
                || (a->balanceSheet && !(m.debit.isZero() && m.credit.isZero()) && !m.closing().isZero());
        return (a->group == 4 && a->passesHierarchy()) || !m.opening.isZero() || !m.closing().isZero();
    };

    for (const Account* a : accounts) {
        const sped::Writer::Record record(*m_w, "conta", a->code);
        const QDate changed = !a->created.isValid() || a->created > m_closing.end ? m_closing.start : a->created;
        m_w->begin("I050").date(changed).text(QString::number(a->group).rightJustified(2, u'0'))
            .text(a->hasChildren ? "S" : "A").number(a->level).text(a->code).text(a->parentCode)
            .text(a->description.trimmed()).end();
        const auto ref = mapping.find(a->key);
        if (const auto r = ref == mapping.end() ? referential.cend() : referential.constFind(ref->second);
            r != referential.cend()) {
            m_w->begin("I051");
            if (m_layout->referentialEntity == ReferentialEntity::FirstCharacter)
                m_w->field("COD_ENT_REF").text(r->institution.left(1));
            else if (m_layout->referentialEntity == ReferentialEntity::Whole)
                m_w->field("COD_ENT_REF").text(r->institution);
            m_w->field("COD_CTA_REF").text(r->code).end();
        }
        if (!a->hasChildren && writes("I052")) {
            const std::size_t index = chart().indexOf(a->key);
            for (std::size_t i = 0; i < closings.size(); ++i) {
                const sped::Movement& m = summaries[i][index];
                if (grouped(a, i, m)) {
                    m_w->begin("I052").empty().text(a->code).end();
                    break;
                }
            }
        }
    }
}

// --- I075 / I100 ----------------------------------------------------------------------

namespace {

void writeHistories(sped::Writer& w, std::vector<std::pair<qint64, QString>> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const auto& [code, text] : rows) {
        const sped::Writer::Record record(w, "histórico", code);
        w.begin("I075").number(code).text(text).end();
    }
}

} // namespace

void Run::writeI075(const std::unordered_set<qint64>& histories)
{
    Query q(m_c, QStringList{"SELECT ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO FROM KORVO_FIS.HISTORICO"});
    q.open();
    std::vector<std::pair<qint64, QString>> rows;
    while (q.next())
        if (histories.count(q.integer(0))) rows.emplace_back(q.integer(1), q.text(2));
    q.close();
    writeHistories(*m_w, std::move(rows));
}

void Run::writeI075()
{
    const QString itemCondition =
        "   AND EXISTS (SELECT 1 FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I"
        "                 JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL"
        "                WHERE I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL AND C.ATIVA = 1"
        "                  AND " + branchListSql(QStringLiteral("I.ID_FILIAL"), QStringLiteral("f")) + ")";
    QStringList sql{
        "SELECT DISTINCT H.CODIGO_HISTORICO, H.DESCRICAO",
        "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
        "  JOIN KORVO_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO",
        " WHERE L.CODIGO_EMPRESA = :e AND L.DATA >= :inicio AND L.DATA <= :fim",
        itemCondition};
    if (m_layout->extemporaneousEntries)
        sql << "UNION"
            << "SELECT DISTINCT H.CODIGO_HISTORICO, H.DESCRICAO"
            << "  FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X"
            << "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = X.ID_LANCAMENTO_CONTABIL"
            << "  JOIN KORVO_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO"
            << " WHERE X.ID_APURACAO_CONTABIL = :id AND L.CODIGO_EMPRESA = :e" << itemCondition;
    Query q(m_c, sql);
    q.bind("e", m_closing.company).bind("inicio", m_closing.start).bind("fim", m_closing.end).bind("id", m_closing.id);
    bindBranches(q, QStringLiteral("f"));
    q.open();
    std::vector<std::pair<qint64, QString>> rows;
    while (q.next()) rows.emplace_back(q.integer(0), q.text(1));
    q.close();
    writeHistories(*m_w, std::move(rows));
}

void Run::writeI100()
{
    Query q(m_c, QStringList{"SELECT CODIGO_OBJETO_CUSTO, DESCRICAO, DATA_CRIACAO FROM KORVO_GER.OBJETO_CUSTO",
                             " ORDER BY CODIGO_OBJETO_CUSTO"});
    q.open();
    struct CostObject { qint64 code; QString text; QDate created; };
    std::vector<CostObject> rows;
    while (q.next()) rows.push_back({q.integer(0), q.text(1), q.date(2)});
    q.close();
    for (const CostObject& o : rows) {
        // A cost object created after the book cannot be dated in it: the tax authority's
        // program refuses a DT_ALT after the book's final date (REGRA_DT_ALT_DATA_MAIOR).
        const bool dated = m_layout->costObjectDates && o.created.isValid() && o.created <= m_closing.end;
        const sped::Writer::Record record(*m_w, "objeto de custo", o.code);
        m_w->begin("I100").date(dated ? o.created : m_closing.start).number(o.code).text(o.text).end();
    }
}

// --- I150 / I155 ----------------------------------------------------------------------

void Run::writeI150()
{
    for (const Month& month : months()) {
        m_w->begin("I150").date(month.from).date(month.to).end();
        const std::vector<sped::Movement> sums = chart().subtree(movementsOver(month.from, month.to), true);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const Account& a = chart().accounts()[i];
            const sped::Movement& m = sums[i];
            if (!a.active || a.hasChildren || !a.passesHierarchy() || m.isZero()) continue;
            const sped::Writer::Record record(*m_w, "conta", a.code);
            m_w->begin("I155").text(a.code).empty();
            signedAmount(m.opening);
            m_w->amount(m.debit).amount(m.credit);
            signedAmount(m.closing());
            m_w->end();
        }
    }
}

// --- I200 / I250 ----------------------------------------------------------------------

void Run::writeI200(std::unordered_set<qint64>& usedHistories)
{
    // The histories and the closing's extemporaneous entries are few: read them first,
    // so that the stream of items carries only the columns that change per row.
    struct History { QVariant code; bool sendsDocument = false; };
    QHash<qint64, History> histories;
    {
        Query q(m_c, QStringList{"SELECT ID_HISTORICO, CODIGO_HISTORICO, ENVIA_NUM_LANC_ECD FROM KORVO_FIS.HISTORICO"});
        q.open();
        while (q.next()) histories.insert(q.integer(0), History{q.value(1), q.integer(2) == 1});
    }
    QHash<qint64, QString> extemporaneous;
    if (m_layout->extemporaneousEntries) {
        Query q(m_c, QStringList{"SELECT ID_LANCAMENTO_CONTABIL, MOTIVO FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO",
                                 " WHERE ID_APURACAO_CONTABIL = :id"});
        q.bind("id", m_closing.id).open();
        while (q.next()) extemporaneous.insert(q.integer(0), q.text(1));
    }

    struct Item { qint64 account; bool debit; qint64 cents; QVariant costObject; };
    struct Entry {
        qint64 id = 0;
        QDate date;
        qint64 origin = 0;
        QString document;
        qint64 history = 0;
        bool hasHistory = false;
        qint64 debitCents = 0;
        bool activeItem = false;  // an item on an active account: the history goes to I075
        std::vector<Item> items;  // the entry's items that I250 lists
    } entry;
    bool open = false;

    // An entry without a standard history still needs one of COD_HIST_PAD and HIST: its
    // complement, else its document, else its number stands in. Those entries are read
    // before the stream, which must not be interrupted by another statement.
    QHash<qint64, QString> complements;
    {
        Query q(m_c, QStringList{"SELECT ID_LANCAMENTO_CONTABIL, COMPLEMENTO FROM KORVO_FIS.LANCAMENTO_CONTABIL",
                                 " WHERE CODIGO_EMPRESA = :e AND ID_HISTORICO IS NULL",
                                 "   AND ((DATA >= :inicio AND DATA <= :fim) OR ID_LANCAMENTO_CONTABIL IN (",
                                 "        SELECT ID_LANCAMENTO_CONTABIL FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO",
                                 "         WHERE ID_APURACAO_CONTABIL = :id))"});
        q.bind("e", m_closing.company).bind("inicio", m_closing.start).bind("fim", m_closing.end).bind("id", m_closing.id);
        q.open();
        while (q.next()) complements.insert(q.integer(0), q.text(1).trimmed());
    }
    auto fallbackHistory = [&](qint64 id, const QString& document) {
        QString text = complements.value(id);
        if (text.isEmpty()) text = document.trimmed();
        if (text.isEmpty()) text = QStringLiteral("LANÇAMENTO %1").arg(id);
        return text;
    };

    auto flush = [&]() {
        if (!open) return;
        if (entry.activeItem && entry.hasHistory) usedHistories.insert(entry.history);
        const auto ext = extemporaneous.constFind(entry.id);
        // Only an entry dated before the book is extemporaneous in it; one declared so
        // but dated within the book is an ordinary entry of its date.
        const bool isExt = ext != extemporaneous.cend() && entry.date < m_closing.start;
        // Extemporaneous entries of 1980 and before count for I075 only.
        if (entry.items.empty() || entry.debitCents <= 0 || (isExt && entry.date <= QDate(1980, 1, 1))) return;
        const History* history = entry.hasHistory && histories.contains(entry.history) ? &histories[entry.history] : nullptr;
        const sped::Writer::Record record(*m_w, "lançamento", entry.id);
        m_w->begin("I200").number(entry.id).date(isExt ? m_closing.end : entry.date)
            .amount(fromCents(entry.debitCents)).text(isExt ? "X" : (entry.origin == 9 ? "E" : "N"));
        if (m_layout->extemporaneousEntries) {  // DT_LCTO_EXT
            if (isExt) m_w->date(entry.date); else m_w->empty();
        }
        m_w->end();
        QString hist;
        if (m_layout->entryHistory != EntryHistory::None) {
            hist = ext != extemporaneous.cend() ? ext->trimmed() : QString();
            if (m_layout->entryHistory == EntryHistory::ReasonAndDocument && history && history->sendsDocument
                && !entry.document.trimmed().isEmpty())
                hist = hist.isEmpty() ? entry.document.trimmed() : hist + u' ' + entry.document.trimmed();
        }
        // In every layout an item has COD_HIST_PAD or HIST (REGRA_HISTORICO_OBRIGATORIO):
        // the layouts that write no text of their own still write the stand-in of an
        // entry without a standard history.
        if (!history && hist.isEmpty()) hist = fallbackHistory(entry.id, entry.document);
        for (const Item& it : entry.items) {
            m_w->begin("I250").text(chart().byKey(it.account)->code);
            value(it.costObject);
            m_w->amount(fromCents(it.cents)).text(it.debit ? "D" : "C").empty();
            if (history) value(history->code); else m_w->empty();
            m_w->text(hist).empty().end();
        }
    };

    // Two forward-only streams in the order of the book: extemporaneous entries dated
    // before the period, then the period's entries. Each is ordered by date (the index's
    // order), then document and key. An entry declared extemporaneous but dated after
    // the period belongs to a later book.
    const QStringList columns{
        "SELECT L.ID_LANCAMENTO_CONTABIL, L.DATA, L.ORIGEM, L.DOCUMENTO, L.ID_HISTORICO, I.CODIGO_CONTA_CONTABIL,",
        "       CASE WHEN I.TIPO = 'D' THEN 1 ELSE 0 END AS DEBITO, " + centsOf(QStringLiteral("I.VALOR")) + " AS CENTAVOS,",
        "       I.CODIGO_OBJETO_CUSTO"};
    const QString branches = "   AND " + branchListSql(QStringLiteral("I.ID_FILIAL"), QStringLiteral("f"));
    const QString order = " ORDER BY L.DATA, CASE WHEN L.DOCUMENTO IS NULL THEN 1 ELSE 0 END, "
                          + binaryOrder(QStringLiteral("L.DOCUMENTO")) + ", L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO";
    const QString items = "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL";
    const QStringList late = QStringList(columns)
        << "  FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X"
        << "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = X.ID_LANCAMENTO_CONTABIL" << items
        << " WHERE X.ID_APURACAO_CONTABIL = :id AND L.CODIGO_EMPRESA = :e";
    std::vector<QStringList> parts;
    if (m_layout->extemporaneousEntries && !extemporaneous.isEmpty())
        parts.push_back(QStringList(late) << "   AND L.DATA < :inicio" << branches << order);
    parts.push_back(QStringList(columns) << "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L" << items
                                         << " WHERE L.CODIGO_EMPRESA = :e AND L.DATA >= :inicio AND L.DATA <= :fim"
                                         << branches << order);

    for (const QStringList& sql : parts) {
        Query q(m_c, sql);
        for (const QString& name : q.paramNames()) {
            if (name == QLatin1String("e")) q.bind(name, m_closing.company);
            else if (name == QLatin1String("id")) q.bind(name, m_closing.id);
            else if (name == QLatin1String("inicio")) q.bind(name, m_closing.start);
            else if (name == QLatin1String("fim")) q.bind(name, m_closing.end);
        }
        bindBranches(q, QStringLiteral("f"));
        q.open();
        while (q.next()) {
            const qint64 id = q.integer(0);
            if (!open || id != entry.id) {
                flush();
                open = true;
                entry.id = id;
                entry.date = q.date(1);
                entry.origin = q.integer(2);
                entry.document = q.text(3);
                entry.hasHistory = !q.isNull(4);
                entry.history = q.integer(4);
                entry.debitCents = 0;
                entry.activeItem = false;
                entry.items.clear();
            }
            const qint64 account = q.integer(5);
            const bool debit = q.integer(6) == 1;
            const qint64 cents = q.integer(7);
            if (debit) entry.debitCents += cents;
            const Account* a = chart().byKey(account);
            if (a && a->active) {
                entry.activeItem = true;
                if (a->passesHierarchy()) entry.items.push_back({account, debit, cents, q.value(8)});
            }
        }
        q.close();
    }
    flush();
}

// --- I300 / I310 ----------------------------------------------------------------------

void Run::writeI300()
{
    // For each account, the analytic accounts whose subtree holds it (normally itself).
    QHash<QString, std::size_t> byClassification;
    const auto& accounts = chart().accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) byClassification.insert(accounts[i].classification, i);
    std::unordered_map<qint64, std::vector<std::size_t>> owners;
    for (const Account& a : accounts)
        for (qsizetype len = 1; len <= a.classification.size(); ++len) {
            const auto it = byClassification.constFind(a.classification.left(len));
            if (it == byClassification.cend()) continue;
            const Account& owner = accounts[*it];
            if (!owner.hasChildren && owner.passesHierarchy()) owners[a.key].push_back(*it);
        }
    const std::vector<sped::Movement> openings = chart().subtree(periodMovements(), false);

    QDate day;
    bool activeRow = false;
    std::map<std::size_t, std::pair<Decimal, Decimal>> lines;  // by classification order
    auto flush = [&]() {
        if (!day.isValid() || !activeRow) return;
        m_w->begin("I300").date(day).end();
        for (const auto& [index, dc] : lines) {
            if (openings[index].opening.isZero() && dc.first.isZero() && dc.second.isZero()) continue;
            const Account& a = accounts[index];
            const sped::Writer::Record record(*m_w, "conta", a.code);
            m_w->begin("I310").text(a.code).empty().amount(dc.first).amount(dc.second).end();
        }
    };
    sped::BalanceReader(m_c).forEachDay({m_closing.company}, m_closing.start, m_closing.end, m_branches, true,
                                         [&](const sped::DayTotal& t) {
                                             if (t.date != day) {
                                                 flush();
                                                 day = t.date;
                                                 activeRow = false;
                                                 lines.clear();
                                             }
                                             const Account* a = chart().byKey(t.account);
                                             if (a && a->active) activeRow = true;
                                             const auto it = owners.find(t.account);
                                             if (it == owners.end()) return;
                                             for (std::size_t index : it->second) {
                                                 auto& dc = lines[index];
                                                 dc.first += t.debit;
                                                 dc.second += t.credit;
                                             }
                                         });
    flush();
}

// --- I350 / I355 ----------------------------------------------------------------------

void Run::writeI350()
{
    std::vector<QDate> dates;
    for (const YearEnd& y : m_yearEnds)
        if (!y.cancelled && y.date >= m_closing.start && y.date <= m_closing.end) dates.push_back(y.date);
    std::sort(dates.begin(), dates.end());
    for (const QDate& d : dates) {
        m_w->begin("I350").date(d).end();
        // Result accounts closed that day, with the day's other movements of the account itself.
        Query q(m_c, QStringList{
            "SELECT I.CODIGO_CONTA_CONTABIL,",
            "       MAX(CASE WHEN L.ORIGEM = 9 THEN 1 ELSE 0 END) AS ENCERRADA,",
            "       SUM(CASE WHEN L.ORIGEM <> 9 AND I.TIPO = 'D' THEN " + centsOf(QStringLiteral("I.VALOR")) + " ELSE 0 END) AS DEBITO,",
            "       SUM(CASE WHEN L.ORIGEM <> 9 AND I.TIPO = 'C' THEN " + centsOf(QStringLiteral("I.VALOR")) + " ELSE 0 END) AS CREDITO",
            "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
            "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
            " WHERE L.CODIGO_EMPRESA = :e AND L.DATA = :d",
            " GROUP BY I.CODIGO_CONTA_CONTABIL"});
        q.bind("e", m_closing.company).bind("d", d).open();
        std::unordered_map<qint64, std::pair<bool, Decimal>> day;  // closed, debit - credit
        while (q.next())
            day[q.integer(0)] = {q.integer(1) == 1, fromCents(q.integer(2)) - fromCents(q.integer(3))};
        q.close();
        const std::vector<sped::Movement> openings = chart().subtree(movementsOver(d, d), true);
        for (std::size_t i = 0; i < chart().accounts().size(); ++i) {
            const Account& a = chart().accounts()[i];
            const auto it = day.find(a.key);
            if (it == day.end() || !it->second.first) continue;
            if (!a.active || a.group != 4 || a.hasChildren || !a.passesHierarchy()) continue;
            const Decimal amount = openings[i].opening + it->second.second;
            const sped::Writer::Record record(*m_w, "conta", a.code);
            m_w->begin("I355").text(a.code).empty();
            signedAmount(amount);
            m_w->end();
        }
    }
}

// --- I500 to I555 ---------------------------------------------------------------------

void Run::writeI500()
{
    m_w->begin("I500").number(6).end();
    struct Column { const char* name; const char* caption; const char* type; int size, decimals, width; };
    static const Column columns[] = {
        {"CONTA", "Conta", "C", 20, 0, 16},         {"DATA", "Data", "C", 10, 0, 9},
        {"OBJETO_CUSTO", "O. custo", "N", 6, 0, 8}, {"CONTRA_PARTIDA", "C.Partida", "C", 20, 0, 14},
        {"DOCUMENTO", "Documento", "C", 20, 0, 10}, {"HISTORICO", "Histórico", "C", 100, 0, 50},
        {"DEBITO", "Débito", "N", 14, 2, 13},       {"CREDITO", "Crédito", "N", 14, 2, 13},
        {"SALDO", "Saldo", "N", 14, 2, 13},         {"TIPO", "Tipo", "C", 1, 0, 2},
    };
    for (const Column& c : columns)
        m_w->begin("I510").text(c.name).text(QString::fromUtf8(c.caption)).text(c.type).number(c.size).number(c.decimals)
            .number(c.width).end();

    const std::unordered_map<qint64, Decimal>& balances = balancesAtEnd();
    // Items of the period's entries that have a history text, account by account; the
    // counterpart is computed by the database for all items at once.
    Query q(m_c, QStringList{
        "SELECT I.CODIGO_CONTA_CONTABIL, L.DATA, I.CODIGO_OBJETO_CUSTO,",
        "       (SELECT CASE WHEN COUNT(DISTINCT C2.CLASSIFICACAO) > 1 THEN 'DIVERSOS' ELSE MAX(C2.CLASSIFICACAO) END",
        "          FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL O",
        "          JOIN KORVO_FIS.CONTA_CONTABIL C2 ON C2.CODIGO_CONTA_CONTABIL = O.CODIGO_CONTA_CONTABIL",
        "         WHERE O.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL AND O.TIPO <> I.TIPO) AS CONTRA_PARTIDA,",
        "       L.DOCUMENTO, H.DESCRICAO, L.COMPLEMENTO, I.COMPLEMENTO AS COMPLEMENTO_ITEM, I.TIPO,",
        "       " + centsOf(QStringLiteral("I.VALOR")) + " AS CENTAVOS, L.ID_LANCAMENTO_CONTABIL",
        "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
        "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
        "  JOIN KORVO_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO",
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
        " WHERE L.CODIGO_EMPRESA = :e AND L.DATA >= :inicio AND L.DATA <= :fim AND C.ATIVA = 1",
        "   AND " + branchListSql(QStringLiteral("I.ID_FILIAL"), QStringLiteral("f")),
        " ORDER BY " + binaryOrder(QStringLiteral("C.CLASSIFICACAO")) + ", C.CODIGO_CONTA_CONTABIL, L.DATA,",
        "       CASE WHEN L.SEQUENCIAL_DIA IS NULL THEN 1 ELSE 0 END, L.SEQUENCIAL_DIA,",
        "       L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO"});
    q.bind("e", m_closing.company).bind("inicio", m_closing.start).bind("fim", m_closing.end);
    bindBranches(q, QStringLiteral("f"));
    q.open();

    qint64 account = 0;
    bool open = false, anyDebit = false, anyCredit = false;
    Decimal debit, credit, running;
    auto total = [&]() {
        if (!open) return;
        const auto it = balances.find(account);
        const Decimal balance = it == balances.end() ? Decimal() : it->second;
        m_w->begin("I555").empty().empty().empty().empty().empty().empty();
        if (anyDebit) m_w->amount(debit); else m_w->empty();
        if (anyCredit) m_w->amount(credit); else m_w->empty();
        m_w->amount(balance.abs()).text(balance.isNegative() ? "C" : "D").end();
    };
    while (q.next()) {
        const qint64 key = q.integer(0);
        if (!open || key != account) {
            total();
            open = true;
            account = key;
            anyDebit = anyCredit = false;
            debit = credit = running = Decimal();
        }
        const bool isDebit = q.text(8) == QLatin1String("D");
        const Decimal v = fromCents(q.integer(9));
        running += isDebit ? v : -v;
        (isDebit ? debit : credit) += v;
        (isDebit ? anyDebit : anyCredit) = true;
        const Account* a = chart().byKey(key);
        const QString history = (q.text(5).trimmed() + u' ' + q.text(4).trimmed() + u' ' + q.text(6).trimmed()
                                 + QStringLiteral(" - ") + q.text(7).trimmed()).trimmed().left(100);
        const sped::Writer::Record record(*m_w, QStringLiteral("lançamento %1, conta %2").arg(q.integer(10)).arg(a ? a->code : QString()));
        m_w->begin("I550").text(a ? a->code : QString()).text(q.date(1).toString(QStringLiteral("dd/MM/yyyy")));
        value(q.value(2));
        m_w->text(q.text(3).trimmed().left(50)).text(q.text(4)).text(history);
        if (isDebit) m_w->amount(v).empty(); else m_w->empty().amount(v);
        m_w->amount(running.abs()).text(running.isNegative() ? "C" : "D").end();
    }
    total();
}

} // namespace ecd::detail
