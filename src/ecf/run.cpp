#include "run_p.h"

#include "db/query.h"

#include <QDateTime>
#include <optional>

namespace ecf {

namespace {

// The branches whose figures make up the company's books, into scratch list 3:
// its own active branches, the active affiliated companies registered under it, and 0
// for the head office. The list is replaced whole or not at all (in the caller's
// transaction when one is open): a run that fails part-way leaves the list it found,
// never a half-built one that the host's other users of the key would read.
void buildBranchList(db::Connection& c, qint64 company)
{
    db::Query f(c, QStringList{
        "SELECT F.ID_FILIAL",
        "  FROM KORVO_FIS.FILIAL F",
        " WHERE F.ATIVO = 1 AND F.COLIGADA = 1 AND F.CODIGO_EMPRESA_FILIAL = :empresa",
        "   AND EXISTS (SELECT 1 FROM KORVO_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL)",
        "UNION ALL",
        "SELECT F.ID_FILIAL",
        "  FROM KORVO_FIS.FILIAL F",
        " WHERE F.ATIVO = 1 AND F.COLIGADA = 0 AND F.CODIGO_EMPRESA = :empresa",
        "   AND EXISTS (SELECT 1 FROM KORVO_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL)"});
    f.bind("empresa", company);
    f.open();
    QList<qint64> ids;
    while (f.next()) ids << f.integer(0);
    ids << 0;
    f.close();
    std::optional<db::Transaction> t;
    if (!c.inTransaction()) t.emplace(c);
    db::Query(c, QStringLiteral("DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3")).exec();
    db::Query ins(c, QStringLiteral("INSERT INTO KORVO.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, :numero)"));
    for (qint64 id : ids) ins.bind("numero", id).exec();
    if (t) t->commit();
}

std::vector<Period> concat(std::initializer_list<const std::vector<Period>*> lists)
{
    std::vector<Period> all;
    for (const auto* l : lists) all.insert(all.end(), l->begin(), l->end());
    return all;
}

} // namespace

Run::Run(db::Connection& c, const LayoutVersion& layout, sped::Progress* progress, const Closing& closing)
    : m_c(c), m_layout(layout), m_fields(fieldLayout(layout)), m_progress(progress), m_closing(closing)
{
    m_flags = periodFlags(closing);
    m_closingPeriod = annualPeriod(m_flags.start, m_flags.end);
    m_kPeriods = k030Periods(m_flags, layout);
    m_lPeriods = l030Periods(m_flags, layout);
    if (layout.blockM != BlockM::None) m_mPeriods = m030Periods(m_flags);
    m_today = QDate::currentDate();
}

void Run::prepare()
{
    stage(QStringLiteral("Lista de filiais"));
    buildBranchList(m_c, m_closing.company());

    stage(QStringLiteral("Plano de contas"));
    m_chart = std::move(sped::readCharts(m_c, {m_closing.company()}).front());
    m_referentials.read(m_c, m_closing.company());

    stage(QStringLiteral("Saldos das contas"));
    const std::vector<Period> closingOnly{m_closingPeriod};
    // K356 of the older layouts also needs the balances before each K period's last day.
    std::vector<Period> kPeriodEnds;
    if (m_layout.k356OpeningPlusDay)
        for (const Period& p : m_kPeriods) kPeriodEnds.push_back({QString(), p.fin, p.fin});
    m_balanceCuts = Cuts(concat({&closingOnly, &m_kPeriods, &m_lPeriods, &kPeriodEnds}));
    m_balances.read(m_c, m_closing.company(), m_balanceCuts);

    if (!m_layout.l100AnalyticOnly) readCodesOfUnmapped();

    if (!m_kPeriods.empty() || !m_lPeriods.empty()) {
        stage(QStringLiteral("Movimento das contas de resultado"));
        m_resultCuts = Cuts(concat({&m_kPeriods, &m_lPeriods}));
        m_results.read(m_c, m_closing.company(), m_resultCuts);
    }
}

void Run::readCodesOfUnmapped()
{
    db::Query q(m_c, QStringList{
        "SELECT C.CLASSIFICACAO, P.CODIGO, P.DESCRICAO",
        "  FROM KORVO_FIS.CONTA_CONTABIL C",
        "  JOIN KORVO_FIS.PLANO_CONTAS_REFERENCIAL P ON P.CODIGO = C.CLASSIFICACAO",
        " WHERE C.CODIGO_EMPRESA = :empresa",
        "   AND C.ATIVA = 1",
        "   AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL_REFERENCIAL R",
        "                    WHERE R.CODIGO_CONTA_CONTABIL = C.CODIGO_CONTA_CONTABIL)",
        " ORDER BY P.CODIGO, P.DESCRICAO"});
    q.bind("empresa", m_closing.company());
    q.open();
    while (q.next()) m_codesOfUnmapped[q.text(0)].push_back({q.text(1), q.text(2)});
}

void Run::writeAll(sped::Writer& writer)
{
    m_writer = &writer;
    m_lines.emplace(writer);
    block0();
    blockJ();
    blockK();
    blockL();
    // The LALUR-only block M exists only for a closing under real profit or estimates.
    const bool lalurBooks = m_flags.formaTribPer == u"R" || m_flags.formaTribPer == u"E";
    if (m_layout.blockM == BlockM::LalurLacs || (m_layout.blockM == BlockM::Lalur && lalurBooks)) GeraLalurLacs();
    if (m_layout.hasV) emptyBlock("V001", "V990");
    if (m_layout.hasW) emptyBlock("W001", "W990");
    if (m_layout.hasY) emptyBlock("Y001", "Y990");
    block9();
}

Value Run::text(const char* column) const
{
    if (m_closing.isNull(column)) return Null;
    return m_closing.text(column);
}

Value Run::number(const char* column) const
{
    const auto n = m_closing.integer(column);
    if (!n) return Null;
    return *n;
}

// --- Block 0 -------------------------------------------------------------------------

QString Run::quarterChars() const
{
    const QString value = m_closing.text("ECF_FORMA_TRIB_PER").trimmed();
    if (value.isEmpty()) return {};
    const int s = m_flags.start.month();
    const int e = m_flags.end.month();
    QString out;
    for (int q = 1; q <= 4; ++q) {
        const int first = q * 3 - 2;
        const int last = q * 3;
        bool inside = true;
        switch (m_layout.quarterChars) {
        case PeriodChars::Every: break;
        case PeriodChars::UpToEnd: inside = e >= first; break;
        case PeriodChars::InClosing: inside = s <= last && e >= first; break;
        }
        out += inside ? value : QStringLiteral("0");
    }
    return out;
}

QString Run::monthChars() const
{
    const QString value = m_closing.text("ECF_MES_BAL_RED").trimmed();
    if (value.isEmpty()) return {};
    const int s = m_flags.start.month();
    const int e = m_flags.end.month();
    QString out;
    for (int m = 1; m <= 12; ++m) {
        switch (m_layout.monthChars) {
        case PeriodChars::Every: out += value; break;
        case PeriodChars::UpToEnd: out += e >= m ? value : QStringLiteral("0"); break;
        case PeriodChars::InClosing: out += (s <= m && m <= e) ? value : QStringLiteral("0"); break;
        }
    }
    return out;
}

void Run::block0()
{
    stage(QStringLiteral("Bloco 0"));
    const QString record = QStringLiteral("apuração contábil %1").arg(m_closing.id());
    const qint64 sitEspecial = m_closing.integer("ECF_SIT_ESPECIAL").value_or(-1);

    QString cnpj = m_closing.text("EMPRESA_CGC");
    cnpj.remove(u'.').remove(u'-').remove(u'/');
    Value patReman = Null;
    if (sitEspecial == 6)
        if (const auto v = m_closing.decimal("ECF_PAT_REMAN_CIS", 4)) patReman = *v;
    Row row0000{QStringLiteral("0000"), QStringLiteral("LECF"), QString::fromLatin1(m_layout.code), cnpj,
                m_closing.text("EMPRESA_RAZAO_SOCIAL").left(100), number("ECF_IND_SIT_INI_PER"), number("ECF_SIT_ESPECIAL"),
                patReman, m_closing.date("ECD_DATA_SIT_ESP"), m_flags.start, m_flags.end, text("ECF_RETIFICADORA"),
                text("ECF_NUM_REC"), number("ECF_ECD_TIPO"), text("ECF_ECD_COD_SCP")};
    // The events of an SCP other than a special situation (a change of its ostensible
    // partner) are asked of an SCP's own book without a special situation, and only
    // there; the closing keeps none, so such a book answers "0" (no event).
    if (m_layout.eventoScp)
        row0000.push_back(m_closing.integer("ECF_ECD_TIPO") == 2 && sitEspecial == 0 ? Value(QStringLiteral("0")) : Value(Null));
    row0000.push_back(fim());
    line(row0000, record);
    // The closing was read with its company, postal code and city, so there is data.
    line({QStringLiteral("0001"), qint64(0), fim()}, record);

    const auto tributacao = m_closing.integer("ECF_FORMA_TRIBUTACAO");
    const bool realOrArbitrated = tributacao && *tributacao >= 1 && *tributacao <= 4;
    // The option for the end of the transition regime, asked of the real and arbitrated
    // profit only; the FCONT difference is answered only when the option is not "S".
    const QString rtt = realOrArbitrated ? m_closing.text("ECF_OPT_EXT_RTT").trimmed() : QString();
    lineByName("0010", [&](QByteArrayView f) -> Value {
        if (f == "HASH_ECF_ANTERIOR" || f == "TIP_ENT" || f == "FORMA_APUR_I" || f == "APUR_CSLL") return Null;
        if (f == "OPT_REFIS") return text("ECF_OPT_REFIS");
        if (f == "OPT_PAES") return text("ECF_OPT_PAES");
        if (f == "FORMA_TRIB") return number("ECF_FORMA_TRIBUTACAO");
        if (f == "FORMA_APUR") return text("ECF_FORMA_APURACAO");
        if (f == "COD_QUALIF_PJ") return text("ECF_COD_QUALIF_PJ");
        if (f == "FORMA_TRIB_PER") return quarterChars();
        if (f == "MES_BAL_RED") return monthChars();
        if (f == "TIP_ESC_PRE") return text("ECF_TIP_ESC_PRE");
        if (f == "OPT_EXT_RTT") return rtt;
        if (f == "DIF_FCONT") return rtt == u"S" ? Value(Null) : text("ECF_DIF_FCONT");
        if (f == "IND_REC_RECEITA") {
            const bool noRecognition = !tributacao || *tributacao == 1 || *tributacao == 2 || *tributacao == 6
                                       || *tributacao == 8 || *tributacao == 9;
            return noRecognition ? Value(Null) : number("ECF_IND_REC_RECEITA");
        }
        unknownField("0010", f);
    }, record);

    // Every indicator of 0020 is the closing's column of the same name; the newer ones,
    // which the closing does not keep, the system answers "N": no country-by-country
    // report, no DEREX, no option for the new transfer-pricing rules, no CEBAS
    // certificate (whose number then stays empty).
    lineByName("0020", [&](QByteArrayView f) -> Value {
        if (f == "IND_PAIS_A_PAIS" || f == "IND_DEREX" || f == "IND_PR_TRANSF" || f == "POSSUI_CEBAS")
            return QStringLiteral("N");
        if (f == "CEBAS") return Null;
        const QByteArray column = "ECF_" + f.toByteArray();
        return f == "IND_QTE_SCP" ? number(column.constData()) : text(column.constData());
    }, record);

    // The regimes the closing answers come from its columns; the others are "N". The
    // original list ends with the closing's answer for the other regimes.
    if (m_layout.has0021 && m_closing.text("ECF_IND_PJ_HAB").trimmed() == u"S") {
        lineByName("0021", [&](QByteArrayView f) -> Value {
            for (const char* column : {"IND_REPES", "IND_RECAP", "IND_PADIS", "IND_REIDI", "IND_RECINE", "IND_RETID"})
                if (f == column) return text(column);
            if (f == "IND_OLIMPIADAS") return text("IND_OUTROS");
            return QStringLiteral("N");
        }, record);
    }

    QString cep = m_closing.text("CEP_CEP");
    cep.remove(u'-');
    line({QStringLiteral("0030"), text("EMPRESA_NATUREZA_ESTABELECIMENTO"), m_closing.text("EMPRESA_CNAE").left(7),
          text("EMPRESA_ENDERECO"), m_closing.text("EMPRESA_NUMERO").left(6), Null, text("EMPRESA_BAIRRO"),
          text("EMPRESA_UF"), number("CIDADE_CODIGO_MUNICIPIO_IBGE"), cep, Null, text("EMPRESA_E_MAIL"), fim()},
         record);

    if (m_closing.filled("ECF_ECD_COD_SCP"))
        line({QStringLiteral("0035"), text("ECF_ECD_COD_SCP"), Null, fim()}, record);

    // Signers: the accountant and the attorney, each when named; the same data twice is one line.
    std::vector<QStringList> signers;
    for (const char* prefix : {"ECF_CONTADOR_", "ECF_PROCURADOR_"}) {
        auto col = [&](const char* suffix) { return (QByteArray(prefix) + suffix); };
        if (!m_closing.filled(col("NOME").constData())) continue;
        QString qualif;
        if (const auto code = m_closing.integer(col("COD_QUALIF").constData()))
            qualif = m_layout.qualifThreeDigits ? QStringLiteral("%1").arg(*code, 3, 10, QLatin1Char('0'))
                                                : QString::number(*code);
        QStringList fields{m_closing.text(col("NOME").constData()).trimmed(),
                           m_closing.text(col("CNPJ_CPF").constData()).trimmed(), qualif,
                           m_closing.text(col("CRC").constData()).trimmed(),
                           m_closing.text(col("EMAIL").constData()).trimmed(),
                           m_closing.text(col("FONE").constData()).trimmed()};
        if (std::find(signers.begin(), signers.end(), fields) == signers.end()) signers.push_back(fields);
    }
    for (const QStringList& s : signers)
        line({QStringLiteral("0930"), s[0], s[1], s[2], s[3], s[4], s[5], fim()}, QStringLiteral("assinante %1").arg(s[0]));

    m_writer->closeBlock("0990");
}

void Run::unknownField(const char* reg, QByteArrayView field)
{
    throw korvo::Error(QStringLiteral("Erro interno ao gerar o SPED ECF: o campo %1 do registro %2 não tem valor.")
                           .arg(QString::fromLatin1(field), QLatin1String(reg)));
}

// --- Block openings ------------------------------------------------------------------

namespace {
// One byte, so that the file keeps its size when the indicator replaces it.
constexpr const char* kIndicatorPlaceholder = "?";
} // namespace

void Run::openBlock(const char* reg)
{
    m_writer->begin(reg).placeholder(kIndicatorPlaceholder).end();
    m_indicatorOffset = m_writer->placeholders().back().offset;
}

void Run::closeBlock(const char* reg)
{
    const bool holdsData = m_writer->blockLines(reg[0]) > 1;  // the opening line and more
    m_writer->closeBlock(reg);
    if (m_indicatorOffset)
        m_edits.push_back({*m_indicatorOffset, QByteArray(kIndicatorPlaceholder), holdsData ? QByteArray("0") : QByteArray("1")});
    m_indicatorOffset.reset();
}

// --- Blocks V, W, Y and 9 -------------------------------------------------------------

void Run::emptyBlock(const char* open, const char* close)
{
    line({QString::fromLatin1(open), qint64(1), fim()}, QString());
    m_writer->closeBlock(close);
}

void Run::block9()
{
    stage(QStringLiteral("Bloco 9"));
    line({QStringLiteral("9001"), qint64(0), fim()}, QString());
    m_writer->write9900(registerOrder(m_layout), 2);
    m_writer->write9990();
    m_writer->write9999();
}

} // namespace ecf
