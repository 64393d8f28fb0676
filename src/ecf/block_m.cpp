// Block M: the tax books LALUR and LACS of the closing (e-LALUR and e-LACS): part B
// accounts (M010), periods (M030) and, per period, the part A entries with their links
// to part B accounts (M305/M355), accounting accounts (M310/M360) and entries
// (M312/M362). Every register of the block is written with its fixed field count.
#include "run_p.h"

#include "db/query.h"
#include "taxbooks/books.h"

#include <algorithm>
#include <unordered_map>

namespace ecf {

using db::Decimal;

namespace {

// The order of part A lines: the code's leading non-digit part (codes that begin with a
// digit first), then the number of its first run of digits ("2" < "10" < "A1").
struct CodeKey {
    QString prefix;
    QString digits;  // without leading zeros; empty when the code has no digit

    static CodeKey of(const QString& code)
    {
        CodeKey k;
        qsizetype i = 0;
        while (i < code.size() && !code[i].isDigit()) ++i;
        k.prefix = code.left(i);
        qsizetype j = i;
        while (j < code.size() && code[j].isDigit()) ++j;
        QString run = code.mid(i, j - i);
        qsizetype z = 0;
        while (z + 1 < run.size() && run[z] == u'0') ++z;
        k.digits = run.mid(z);
        return k;
    }
    friend bool operator<(const CodeKey& a, const CodeKey& b)
    {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (a.digits.isEmpty() != b.digits.isEmpty()) return !a.digits.isEmpty();  // a code without number last
        if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size();
        return a.digits < b.digits;
    }
};

struct BookTables {
    const char* entries;      // APURACAO_LALUR
    const char* key;          // ID_APURACAO_LALUR
    const char* types;        // TIPO_LANCAMENTO_LALUR
    const char* typeKey;      // ID_TIPO_LANCAMENTO_LALUR
    const char* accounts;     // APURACAO_LALUR_CONTAS
    const char* accountKey;   // ID_APURACAO_LALUR_CONTAS
    const char* entryLinks;   // APURACAO_LALUR_LANCAMENTOS
    const char* partB;        // APURACAO_LALUR_LANC_PARTEB
    const char* partBKey;     // ID_APURACAO_LALUR_LANC_PARTEB
    const char* partBAccount; // ID_APURACAO_LALUR_C_PARTEB
    const char* regs[4];      // M300, M305, M310, M312
    const char* name;         // "LALUR"
};

const BookTables kLalur{"APURACAO_LALUR", "ID_APURACAO_LALUR", "TIPO_LANCAMENTO_LALUR", "ID_TIPO_LANCAMENTO_LALUR",
                        "APURACAO_LALUR_CONTAS", "ID_APURACAO_LALUR_CONTAS", "APURACAO_LALUR_LANCAMENTOS",
                        "APURACAO_LALUR_LANC_PARTEB", "ID_APURACAO_LALUR_LANC_PARTEB", "ID_APURACAO_LALUR_C_PARTEB",
                        {"M300", "M305", "M310", "M312"}, "LALUR"};
const BookTables kLacs{"APURACAO_LACS", "ID_APURACAO_LACS", "TIPO_LANCAMENTO_LACS", "ID_TIPO_LANCAMENTO_LACS",
                       "APURACAO_LACS_CONTAS", "ID_APURACAO_LACS_CONTAS", "APURACAO_LACS_LANCAMENTOS",
                       "APURACAO_LACS_LANC_PARTEB", "ID_APURACAO_LACS_LANC_PARTEB", "ID_APURACAO_LACS_CONTAS_PARTEB",
                       {"M350", "M355", "M360", "M362"}, "LACS"};

// Fills one statement template: {E} entries table, {K} its key, and so on.
QStringList sql(const BookTables& t, QStringList lines)
{
    for (QString& l : lines) {
        l.replace(QLatin1String("{E}"), QLatin1String(t.entries));
        l.replace(QLatin1String("{K}"), QLatin1String(t.key));
        l.replace(QLatin1String("{T}"), QLatin1String(t.types));
        l.replace(QLatin1String("{TK}"), QLatin1String(t.typeKey));
        l.replace(QLatin1String("{C}"), QLatin1String(t.accounts));
        l.replace(QLatin1String("{CK}"), QLatin1String(t.accountKey));
        l.replace(QLatin1String("{N}"), QLatin1String(t.entryLinks));
        l.replace(QLatin1String("{B}"), QLatin1String(t.partB));
        l.replace(QLatin1String("{BK}"), QLatin1String(t.partBKey));
        l.replace(QLatin1String("{BA}"), QLatin1String(t.partBAccount));
    }
    return lines;
}

Value amountOrNull(const db::Query& q, int column)
{
    if (q.isNull(column)) return Null;
    return q.decimal(column);
}

Value textOrNull(const db::Query& q, int column)
{
    if (q.isNull(column)) return Null;
    return q.text(column);
}

} // namespace

void Run::writeBook(const Period& p, bool lacs)
{
    const BookTables& t = lacs ? kLacs : kLalur;
    // The books keep calendar quarters: a period starting inside a quarter carries the
    // rows of that quarter (taxbooks::rowsStartFor).
    const QString periodFilter = QStringLiteral(" WHERE A.ID_APURACAO_CONTABIL = :id AND A.DATA_FINAL = :fin"
                                                " AND (A.DATA_INICIAL = :ini OR A.DATA_INICIAL = :iniLivro)");
    auto open = [&](db::Query& q) {
        q.bind("id", m_closing.id()).bind("ini", p.ini).bind("fin", p.fin);
        q.bind("iniLivro", taxbooks::rowsStartFor({p.ini, p.fin}));
        q.open();
    };

    // The period's links, read once and kept by entry (the books of one period are small).
    struct PartB { Value code; Value value; Value tipo; };
    std::unordered_map<qint64, std::vector<PartB>> partB;
    db::Query b(m_c, sql(t, {"SELECT B.{K}, P.CODIGO_CONTA, B.VALOR, B.TIPO",
                             "  FROM KORVO_FIS.{B} B",
                             "  JOIN KORVO_FIS.{E} A ON A.{K} = B.{K}",
                             "  LEFT JOIN KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P ON P.ID_LALUR_CONTAS_PARTEB = B.{BA}",
                             periodFilter,
                             " ORDER BY B.{K}, B.{BK}"}));
    open(b);
    while (b.next()) partB[b.integer(0)].push_back({textOrNull(b, 1), amountOrNull(b, 2), textOrNull(b, 3)});

    struct AccountLink { qint64 id; Value classificacao; Value value; Value tipo; };
    std::unordered_map<qint64, std::vector<AccountLink>> accountLinks;
    db::Query c(m_c, sql(t, {"SELECT L.{K}, L.{CK}, C.CLASSIFICACAO, L.VALOR, L.TIPO",
                             "  FROM KORVO_FIS.{C} L",
                             "  JOIN KORVO_FIS.{E} A ON A.{K} = L.{K}",
                             "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = L.CODIGO_CONTA_CONTABIL",
                             periodFilter,
                             "   AND L.CODIGO_CONTA_CONTABIL IS NOT NULL",
                             " ORDER BY L.{K}, L.{CK}"}));
    open(c);
    while (c.next())
        accountLinks[c.integer(0)].push_back({c.integer(1), textOrNull(c, 2), amountOrNull(c, 3), textOrNull(c, 4)});

    std::unordered_map<qint64, std::vector<QString>> entryLinks;
    db::Query n(m_c, sql(t, {"SELECT N.{CK}, N.NUMERO_LANCAMENTO",
                             "  FROM KORVO_FIS.{N} N",
                             "  JOIN KORVO_FIS.{C} L ON L.{CK} = N.{CK}",
                             "  JOIN KORVO_FIS.{E} A ON A.{K} = L.{K}",
                             periodFilter,
                             " ORDER BY N.{CK}, N.NUMERO_LANCAMENTO"}));
    open(n);
    while (n.next()) entryLinks[n.integer(0)].push_back(n.text(1));

    struct Entry { qint64 id; QString code; CodeKey order; Value descricao; Value tipo; Value value; Value historico; };
    std::vector<Entry> entries;
    db::Query e(m_c, sql(t, {"SELECT A.{K}, T.CODIGO_LANCAMENTO, T.DESCRICAO_LANCAMENTO, T.TIPO_LANCAMENTO, A.VALOR, A.HISTORICO",
                             "  FROM KORVO_FIS.{E} A",
                             "  JOIN KORVO_FIS.{T} T ON T.{TK} = A.{TK}",
                             periodFilter}));
    open(e);
    while (e.next()) {
        const QString code = e.text(1);
        entries.push_back({e.integer(0), code, CodeKey::of(code), textOrNull(e, 2), textOrNull(e, 3),
                           amountOrNull(e, 4), textOrNull(e, 5)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.order < y.order) return true;
        if (y.order < x.order) return false;
        return x.code != y.code ? x.code < y.code : x.id < y.id;
    });

    static const std::vector<PartB> noPartB;
    static const std::vector<AccountLink> noAccounts;
    static const std::vector<QString> noEntries;
    for (const Entry& en : entries) {
        const auto pb = partB.find(en.id);
        const auto ac = accountLinks.find(en.id);
        const auto& links = pb == partB.end() ? noPartB : pb->second;
        const auto& accounts = ac == accountLinks.end() ? noAccounts : ac->second;
        const qint64 relacao = !links.empty() ? (accounts.empty() ? 1 : 3) : (accounts.empty() ? 4 : 2);
        const QString record = periodRecord(p) + QStringLiteral(", linha %1 do %2").arg(en.code.trimmed(), QLatin1String(t.name));
        line({QString::fromLatin1(t.regs[0]), en.code, en.descricao, en.tipo, relacao, en.value, en.historico, en.id},
             record, 7);
        if (relacao == 1 || relacao == 3)
            for (const PartB& l : links) line({QString::fromLatin1(t.regs[1]), l.code, l.value, l.tipo}, record, 4);
        if (relacao == 2 || relacao == 3)
            for (const AccountLink& l : accounts) {
                line({QString::fromLatin1(t.regs[2]), l.classificacao, Null, l.value, l.tipo, l.id}, record, 5);
                const auto nl = entryLinks.find(l.id);
                for (const QString& number : nl == entryLinks.end() ? noEntries : nl->second)
                    line({QString::fromLatin1(t.regs[3]), number}, record, 2);
            }
    }
}

void Run::GeraLalurLacs()
{
    stage(QStringLiteral("Bloco M"));
    // Block M counts in the same writer as the rest of the file: its lines are in the
    // file's total and in 9900 like any other block's.
    openBlock("M001");

    db::Query m(m_c, QStringList{
        "SELECT P.ID_LALUR_CONTAS_PARTEB, P.CODIGO_CONTA, P.DESCRICAO, P.DATA_CRIACAO, R.CODIGO_TABELA_RFB,",
        "       P.DATA_LIMITE, P.TIPO_TRIBUTO, P.SALDO_INICIAL, P.TIPO, P.CNPJ",
        "  FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P",
        "  JOIN KORVO_FIS.APURACAO_LALUR_TABELA_RFB R ON R.ID_APURACAO_LALUR_TABELA_RFB = P.ID_APURACAO_LALUR_TABELA_RFB",
        " WHERE P.ID_APURACAO_CONTABIL = :id",
        " ORDER BY P.ID_LALUR_CONTAS_PARTEB"});
    m.bind("id", m_closing.id());
    m.open();
    while (m.next()) {
        const QDate created = m.date(3);
        QString tributo = m.text(6).trimmed();
        if (tributo.isEmpty() || m_layout.m010TributoAlwaysI) tributo = QStringLiteral("I");
        const QDate dtApLal = (created.isValid() && !m_layout.m010CreatedIsEnd) ? created : m_flags.end;
        line({QStringLiteral("M010"), m.text(1), m.text(2), dtApLal, m.text(4).left(6), m.date(5), tributo,
              amountOrNull(m, 7), textOrNull(m, 8), textOrNull(m, 9), m.integer(0)},
             QStringLiteral("conta da parte B %1").arg(m.text(1).trimmed()), 10);
    }

    const bool entries = m_flags.formaTribPer == u"R" || m_flags.formaTribPer == u"E";
    for (const Period& p : m_mPeriods) {
        stage(QStringLiteral("Bloco M, período %1").arg(p.perApur));
        line({QStringLiteral("M030"), p.ini, p.fin, p.perApur}, periodRecord(p), 4);
        if (!entries) continue;
        if (m_layout.blockM == BlockM::Lalur) {
            if (p.perApur == u"A00") writeBook(p, false);
            continue;
        }
        writeBook(p, false);
        writeBook(p, true);
    }
    closeBlock("M990");
}

} // namespace ecf
