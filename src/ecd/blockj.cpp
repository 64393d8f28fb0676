// Block J: financial statements, the closing term and the signatories (J001 to J990).
#include "run.h"

#include "sped/format.h"

#include "db/query.h"
#include "hostdb/routines.h"

#include <QHash>
#include <algorithm>
#include <tuple>

namespace ecd::detail {

using db::Decimal;
using db::Query;

void Run::blockJ()
{
    if (m_progress) m_progress->stage(QStringLiteral("Demonstrações (bloco J)"));
    m_w->begin("J001").number(0).end();
    if (writes("J005")) writeJ005();
    if (m_layout->j801 && m_closing.isReplacement()) writeJ801();
    writeJ900();
    writeJ930();
    if (writes("J935")) writeJ935();
    m_w->closeBlock("J990");
}

void Run::writeJ005()
{
    const QList<PeriodRow> periods = periodSelection();
    // The result lines of J150: active result accounts by classification.
    std::vector<const Account*> resultLines;
    for (const Account& a : chart().accounts())
        if (a.active && a.group == 4 && a.passesHierarchy()) resultLines.push_back(&a);

    // Carry-over of the result lines' final amounts from one period to the next.
    QHash<QPair<QString, int>, Decimal> carried;
    int period = 1;
    for (const PeriodRow& row : periods) {
        const YearEnd& y = row.yearEnd;
        if (row.current) {
            m_w->begin("J005").date(y.configStart).date(y.configEnd).text("1").empty().end();
            // J100: the balance sheet over the fiscal year.
            const std::vector<sped::Movement> sums = chart().subtree(movementsOver(y.configStart, y.configEnd), true);
            for (std::size_t i = 0; i < sums.size(); ++i) {
                const Account& a = chart().accounts()[i];
                const sped::Movement& m = sums[i];
                if (m_layout->balanceShape == BalanceShape::BalanceSheet) {
                    // The balance sheet's accounts moved over the fiscal year and left with a balance.
                    if (!a.active || !a.balanceSheet || m.isZero() || m.closing().isZero()) continue;
                    const sped::Writer::Record record(*m_w, "conta", a.code);
                    m_w->begin("J100").field("COD_AGL").text(a.code).field("NIVEL_AGL").number(a.level)
                        .field("IND_GRP_BAL").text(a.code.startsWith(u'1') ? "1" : "2")
                        .field("DESCR_COD_AGL").text(a.description.trimmed());
                    signedAmount("VL_CTA", "IND_DC_BAL", m.closing());
                    if (m_w->hasField("VL_CTA_INI")) signedAmount("VL_CTA_INI", "IND_DC_BAL_INI", m.opening);
                    m_w->end();
                    continue;
                }
                if (!a.active || a.group < 1 || a.group > 3) continue;
                if (!a.hasChildren && (m.closing().abs() + m.opening.abs()).isZero()) continue;
                const qsizetype dot = a.code.lastIndexOf(u'.');
                const sped::Writer::Record record(*m_w, "conta", a.code);
                m_w->begin("J100").field("COD_AGL").text(a.code).field("IND_COD_AGL").text(a.hasChildren ? "T" : "D")
                    .field("NIVEL_AGL").number(a.level).field("COD_AGL_SUP").text(dot < 0 ? QString() : a.code.left(dot))
                    .field("IND_GRP_BAL").text(a.code.startsWith(u'1') ? "A" : "P")
                    .field("DESCR_COD_AGL").text(a.description.trimmed());
                signedAmount("VL_CTA_INI", "IND_DC_CTA_INI", m.opening);
                signedAmount("VL_CTA_FIN", "IND_DC_CTA_FIN", m.closing());
                m_w->end();
            }
        }
        if (m_layout->resultShape == ResultShape::ClosingEntries) {
            if (row.current) writeClosingResults(y.date);
            ++period;
            continue;
        }
        int order = 0;
        for (const Account* a : resultLines) {
            ++order;
            const auto key = std::make_pair(a->classification, y.date);
            const Decimal final = m_dreFinal.count(key) ? m_dreFinal.at(key) : Decimal();
            const Decimal opening = m_dreOpening.count(key) ? m_dreOpening.at(key) : Decimal();
            carried.insert({a->code, period}, final);
            Decimal shown = final;
            if (period == 1) {
                if (periods.size() > 2) shown = opening;
            } else {
                const auto it = carried.constFind({a->code, period - 1});
                if (it != carried.cend()) shown = *it;
            }
            if (!row.current) continue;
            const sped::Writer::Record record(*m_w, "conta", a->code);
            m_w->begin("J150").field("COD_AGL").text(a->code).field("IND_COD_AGL").text(a->hasChildren ? "T" : "D")
                .field("NIVEL_AGL").number(a->level).field("COD_AGL_SUP").text(a->parentCode)
                .field("DESCR_COD_AGL").text(a->description);
            if (m_layout->resultShape == ResultShape::Statement) {
                m_w->field("NU_ORDEM").number(order);
                signedAmount("VL_CTA_INI", "IND_DC_CTA_INI", shown);
                signedAmount("VL_CTA_FIN", "IND_DC_CTA_FIN", final);
            } else {
                signedAmount("VL_CTA", "IND_DC_CTA", final);
            }
            m_w->field("IND_GRP_DRE").text(a->resultType == QLatin1String("R") ? "R" : "D").end();
        }
        ++period;
    }
}

void Run::writeClosingResults(QDate day)
{
    // The result accounts of the day's closing entries, each with what it closed: its
    // balance before the day plus the day's other movements, over its subtree.
    const sped::AccountMovements& over = movementsOver(day, day);
    sped::AccountMovements closingItems;
    std::unordered_map<qint64, int> closedAccounts;
    Query q(m_c, QStringList{
        "SELECT I.CODIGO_CONTA_CONTABIL,",
        "       SUM(CASE WHEN I.TIPO = 'D' THEN " + sped::scaledSql(QStringLiteral("I.VALOR")) + " ELSE 0 END),",
        "       SUM(CASE WHEN I.TIPO = 'C' THEN " + sped::scaledSql(QStringLiteral("I.VALOR")) + " ELSE 0 END)",
        "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
        "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
        " WHERE L.CODIGO_EMPRESA = :e AND L.DATA = :d AND L.ORIGEM = 9",
        "   AND " + branchListSql(QStringLiteral("I.ID_FILIAL"), QStringLiteral("f")),
        " GROUP BY I.CODIGO_CONTA_CONTABIL"});
    q.bind("e", m_closing.company).bind("d", day);
    bindBranches(q, QStringLiteral("f"));
    q.open();
    while (q.next()) {
        sped::Movement& m = closingItems[q.integer(0)];
        m.debit = sped::fromScaled(q.integer(1));
        m.credit = sped::fromScaled(q.integer(2));
        closedAccounts[q.integer(0)] = 1;
    }
    q.close();
    const std::vector<sped::Movement> sums = chart().subtree(over, true);
    const std::vector<sped::Movement> closing = chart().subtree(closingItems, true);
    const std::vector<int> closed = chart().subtreeOf(closedAccounts, true);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const Account& a = chart().accounts()[i];
        if (!a.active || a.group != 4 || !a.passesHierarchy() || closed[i] == 0) continue;
        const Decimal amount = sums[i].opening + sums[i].movement() - closing[i].movement();
        const sped::Writer::Record record(*m_w, "conta", a.code);
        m_w->begin("J150").field("COD_AGL").text(a.code).field("NIVEL_AGL").number(a.level)
            .field("DESCR_COD_AGL").text(a.description).field("VL_CTA").amount(amount.abs());
        if (a.hasChildren) m_w->field("IND_VL").text(amount.isNegative() ? "P" : "N");
        else m_w->field("IND_VL").text(amount.isNegative() ? "R" : "D");
        m_w->end();
    }
}

void Run::writeJ801()
{
    Query q(m_c, QStringList{"SELECT ECD_ARQUIVO_RTF FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id"});
    q.bind("id", m_closing.id).open();
    const QByteArray document = q.next() ? q.value(0).toByteArray() : QByteArray();
    q.close();
    QString name = m_closing.rtfName;
    const qsizetype cut = std::max({name.lastIndexOf(u'\\'), name.lastIndexOf(u':'), name.lastIndexOf(u'/')});
    name = name.mid(cut + 1);
    const sped::Writer::Record record(*m_w, "termo de verificação da apuração", m_closing.id);
    m_w->begin("J801").field("TIPO_DOC").text("001").field("DESC_RTF").text(name);
    if (m_w->hasField("COD_MOT_SUBS")) m_w->field("COD_MOT_SUBS").text(m_closing.replacementReason);
    m_w->field("ARQ_RTF").document(document).field("IND_FIM_RTF").text("J801FIM").end();
}

void Run::writeJ900()
{
    const sped::Writer::Record record(*m_w, "empresa", m_company.code);
    m_w->begin("J900").text("TERMO DE ENCERRAMENTO").number(m_order).text(natureOfBook()).text(m_company.name)
        .placeholder("QTD_LIN_J900").date(m_closing.start).date(m_closing.end).end();
}

namespace {

struct Signatory {
    QString name, document, qualification;
    QVariant code;
    QString crc, email, phone, crcState;
    QDate crcDate;
    QString legal;
    bool qualified = false;
    bool operator==(const Signatory& o) const
    {
        return name == o.name && document == o.document && qualification == o.qualification && code == o.code
            && crc == o.crc && email == o.email && phone == o.phone && crcState == o.crcState && crcDate == o.crcDate
            && legal == o.legal;
    }
};

QString signerColumns(const char* prefix, const char* q)
{
    return QString::fromLatin1("A.%1NOME, A.%1CNPJ_CPF, %2.DESCRICAO, A.%1COD_QUALIF, A.%1CRC, A.%1EMAIL, A.%1FONE, "
                               "A.%1CRC_UF, A.%1CRC_DATA, %2.ID_ECF_COD_QUALIFICACAO")
        .arg(QLatin1String(prefix), QLatin1String(q));
}

Signatory readSigner(const Query& q, int first)
{
    Signatory s;
    s.name = q.text(first);
    s.document = q.text(first + 1);
    s.qualification = q.text(first + 2);
    s.code = q.value(first + 3);
    s.crc = q.text(first + 4);
    s.email = q.text(first + 5);
    s.phone = q.text(first + 6);
    s.crcState = q.text(first + 7);
    s.crcDate = q.date(first + 8);
    s.qualified = !q.isNull(first + 9);
    return s;
}

} // namespace

void Run::writeJ930()
{
    if (m_layout->yearSignatories) {
        writeYearSignatories();
        return;
    }
    // The qualification of each signatory, through its key or (older layouts) its code.
    const bool byCode = m_layout->qualificationByCode;
    auto qualification = [byCode](const char* alias, const char* key, const char* code) {
        return byCode ? QStringLiteral("  LEFT JOIN KORVO_FIS.V_ECF_COD_QUALIFICACAO %1 ON %1.CODIGO = A.%2").arg(QLatin1String(alias), QLatin1String(code))
                      : QStringLiteral("  LEFT JOIN KORVO_FIS.V_ECF_COD_QUALIFICACAO %1 ON %1.ID_ECF_COD_QUALIFICACAO = A.%2")
                            .arg(QLatin1String(alias), QLatin1String(key));
    };
    Query q(m_c, QStringList{
        "SELECT " + signerColumns("ECF_CONTADOR_", "Q1") + ", A.ECF_CONTADOR_RESP_LEGAL,",
        "       " + signerColumns("ECF_PROCURADOR_", "Q2") + ", A.ECF_PROCURADOR_RESP_LEGAL,",
        "       " + signerColumns("ECD_RESP_TERMO_", "Q3"),
        "  FROM KORVO_FIS.APURACAO_CONTABIL A",
        qualification("Q1", "ID_ECF_COD_QUALIFICACAO", "ECF_CONTADOR_COD_QUALIF"),
        qualification("Q2", "ID_ECF_PROC_COD_QUALIFICACAO", "ECF_PROCURADOR_COD_QUALIF"),
        qualification("Q3", "ID_ECD_RESP_TERMO_COD_QUALIF", "ECD_RESP_TERMO_COD_QUALIF"),
        " WHERE A.ID_APURACAO_CONTABIL = :id"});
    q.bind("id", m_closing.id).open();
    if (!q.next()) return;
    Signatory accountant = readSigner(q, 0);
    accountant.legal = q.text(10);
    Signatory attorney = readSigner(q, 11);
    attorney.legal = q.text(21);
    Signatory term = readSigner(q, 22);
    term.legal = QStringLiteral("N");
    const bool accountantNamed = !q.isNull(0), attorneyNamed = !q.isNull(11), termNamed = !q.isNull(22);
    q.close();

    std::vector<Signatory> list;
    if (accountantNamed && accountant.qualified) list.push_back(accountant);
    if (attorneyNamed && attorney.qualified && !(list.size() == 1 && list[0] == attorney)) list.push_back(attorney);
    if (m_closing.isReplacement() && termNamed && term.qualified) list.push_back(term);
    for (const Signatory& s : list) {
        const qint64 code = s.code.isNull() ? -1 : s.code.toLongLong();
        const QString year = s.crcDate.isValid() ? QString::number(s.crcDate.year()) : QString();
        const sped::Writer::Record record(*m_w, "signatário", s.name);
        m_w->begin("J930").text(s.name).text(s.document).text(s.qualification);
        value(s.code);
        m_w->text(s.crc).text(s.email).text(s.phone).text(s.crcState)
            .text(code == 900 || code == 910 ? s.crcState + u'/' + year + u'/' + s.crc : QString())
            .date(s.crcDate).text(s.legal).end();
    }
    if (m_layout->j932 && m_closing.isReplacement() && term.qualified) {
        const QString year = term.crcDate.isValid() ? QString::number(term.crcDate.year()) : QString();
        const sped::Writer::Record record(*m_w, "responsável pelo termo", term.name);
        m_w->begin("J932").text(term.name).text(term.document).text(term.qualification);
        value(term.code);
        m_w->text(term.crc).text(term.email).text(term.phone).text(term.crcState)
            .text(term.crcState + year + term.crc).date(term.crcDate).end();
    }
}

void Run::writeYearSignatories()
{
    // The accountant and the director of every accounting-year configuration of the
    // company within the period, each person once, ordered by name, CPF, qualification,
    // code and CRC. A person without a name signs nothing.
    struct Signer {
        QString name, cpf, qualification, code, crc, state, sequence;
        QDate crcDate;
        auto key() const { return std::tie(name, cpf, qualification, code, crc, state, sequence, crcDate); }
        bool operator<(const Signer& o) const { return key() < o.key(); }
        bool operator==(const Signer& o) const { return key() == o.key(); }
    };
    // Without the CRC's state, sequence and date in the layout, a person differing only
    // in those is still one line.
    const bool identityOnly = m_layout->signatoryFields == SignatoryFields::Identity;
    std::vector<Signer> signers;
    Query q(m_c, QStringList{
        "SELECT CONTADOR_NOME, CONTADOR_CPF, CONTADOR_CRC, CONTADOR_UF, CONTADOR_DATA_VALID_CRC,",
        "       DIRETOR_NOME, DIRETOR_CPF",
        "  FROM KORVO_FIS.CONFIGURACAO_EXERCICIO",
        " WHERE CODIGO_EMPRESA = :empresa",
        "   AND DATA_INICIO >= :inicio AND DATA_INICIO <= :fim",
        "   AND DATA_FINAL >= :inicio AND DATA_FINAL <= :fim"});
    q.bind("empresa", m_closing.company).bind("inicio", m_closing.start).bind("fim", m_closing.end).open();
    while (q.next()) {
        Signer accountant{q.text(0).trimmed(), hostdb::soNumero(q.text(1)), QStringLiteral("Contabilista"),
                          QStringLiteral("900"), q.text(2).trimmed(), q.text(3).trimmed(), {}, q.date(4)};
        if (!accountant.state.isEmpty() && accountant.crcDate.isValid() && !accountant.crc.isEmpty())
            accountant.sequence = accountant.state + u'/' + QString::number(accountant.crcDate.year()) + u'/' +
                                  accountant.crc;
        if (identityOnly) {
            accountant.state.clear();
            accountant.sequence.clear();
            accountant.crcDate = QDate();
        }
        if (!accountant.name.isEmpty()) signers.push_back(accountant);
        Signer director{q.text(5).trimmed(), hostdb::soNumero(q.text(6)), QStringLiteral("Diretor"), QStringLiteral("203"),
                        {}, {}, {}, {}};
        if (!director.name.isEmpty()) signers.push_back(director);
    }
    q.close();
    std::sort(signers.begin(), signers.end());
    signers.erase(std::unique(signers.begin(), signers.end()), signers.end());
    for (const Signer& s : signers) {
        const sped::Writer::Record record(*m_w, "signatário", s.name);
        m_w->begin("J930").text(s.name).text(s.cpf).text(s.qualification).text(s.code).text(s.crc);
        if (!identityOnly) m_w->empty().empty().text(s.state).text(s.sequence).date(s.crcDate);
        m_w->end();
    }
}

void Run::writeJ935()
{
    for (const Auditor& a : m_auditors) {
        const sped::Writer::Record record(*m_w, "auditor", a.name);
        m_w->begin("J935");
        if (m_layout->auditorFields == AuditorFields::Document)
            m_w->field("NI_CPF_CNPJ").text(a.document).field("NOME_AUDITOR_FIRMA").text(a.name);
        else
            m_w->field("NOME_AUDITOR").text(a.name);
        m_w->field("COD_CVM_AUDITOR").text(a.cvm).end();
    }
}

} // namespace ecd::detail
