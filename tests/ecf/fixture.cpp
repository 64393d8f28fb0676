/*
 * Fills a small accounting database for the ECF tests, runs the exporter on it and checks the file
 * that comes out. The constructor creates the schema with company 1 and its closing 1, and the
 * insert methods hang their rows on these. Most keys come from the shared counter m_next, and the
 * methods that return one expect it to be passed on: a book line to bookEntry, that entry to
 * accountLink, that link to entryLink. generate() keeps the bytes it read in m_file, which lines()
 * splits, so it has to run first. structureProblems stands apart and judges any file's bytes
 * against a layout.
 */
#include "fixture.h"

#include "db/query.h"
#include "hostdb/schema.h"
#include "sped/cp1252.h"
#include "testdb.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <map>

namespace ecftest {

// Takes the day first, the reverse of QDate's own order: d(15, 3, 2020) is 15 March 2020.
QDate d(int day, int month, int year) { return QDate(year, month, day); }

namespace {

// Amounts travel as text, so "1500.00" reaches the database without passing through a
// floating-point value. A null pointer becomes a null QVariant, which is how a test asks for NULL
// instead of zero.
QVariant amount(const char* v) { return v ? QVariant(QString::fromLatin1(v)) : QVariant(); }

} // namespace

// Leaves one company with one annual closing, both with key 1. The other methods write these keys
// as literals in their SQL, so changing them here breaks those inserts and updates.
Fixture::Fixture(db::Connection& connection) : c(connection)
{
    hostdb::createSchema(c);
    // The tests bring their own referential chart and book catalogues.
    for (const char* t : {"TIPO_LANCAMENTO_LALUR", "TIPO_LANCAMENTO_LACS", "TIPO_LANCAMENTO_L210", "PLANO_CONTAS_REFERENCIAL"})
        c.execute(QStringLiteral("DELETE FROM KORVO_FIS.%1").arg(QLatin1String(t)));
    // City, postcode and company form a chain: the company carries the CEP 01310-100, whose row
    // points to city 1.
    exec("INSERT INTO KORVO_FIN.CIDADE (ID_CIDADE, NOME, UF, CODIGO_MUNICIPIO_IBGE) VALUES (:1, :2, :3, :4)",
         {1, "SAO PAULO", "SP", 3550308});
    exec("INSERT INTO KORVO_FIN.CEP (CEP, CODIGO_CIDADE) VALUES (:1, :2)", {"01310-100", 1});
    exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CGC, NATUREZA_ESTABELECIMENTO, CNAE, ENDERECO,"
         " NUMERO, BAIRRO, UF, CEP, E_MAIL) VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11)",
         {1, "EMPRESA TESTE LTDA", "12.345.678/0001-95", "2062", "4711-3/02", "AVENIDA PAULISTA", "1000A",
          "BELA VISTA", "SP", "01310-100", "fiscal@teste.com.br"});
    // columns and values are parallel lists, 17 entries each at this point. Adding a column in the
    // middle means adding its value at the same position, or all later values shift to the wrong
    // column.
    QStringList columns{"ID_APURACAO_CONTABIL", "CODIGO_EMPRESA", "DATA_INICIAL", "DATA_FINAL", "ECF_SIT_ESPECIAL",
                        "ECF_IND_SIT_INI_PER", "ECF_ECD_TIPO", "ECF_FORMA_TRIBUTACAO", "ECF_FORMA_APURACAO",
                        "ECF_FORMA_TRIB_PER", "ECF_MES_BAL_RED", "ECF_COD_QUALIF_PJ", "ECF_TIP_ESC_PRE",
                        "ECF_IND_AVAL_ESTOQ", "ECF_IND_REC_RECEITA", "ECF_RETIFICADORA", "ECF_OPT_REFIS"};
    QVariantList values{1, 1, d(1, 1), d(31, 12), 0, 0, 0, 1, "A", "R", "E", "01", "L", 1, 2, "N", "N"};
    // The yes/no indicators all start as "N"; a test switches on the ones it needs through
    // closing().
    for (const char* flag : {"ECF_IND_ALIQ_CSLL", "ECF_IND_ADM_FUN_CLU", "ECF_IND_PART_CONS", "ECF_IND_OP_EXT",
                             "ECF_IND_OP_VINC", "ECF_IND_PJ_ENQUAD", "ECF_IND_PART_EXT", "ECF_IND_ATIV_RURAL",
                             "ECF_IND_LUC_EXP", "ECF_IND_RED_ISEN", "ECF_IND_FIN", "ECF_IND_PART_COLIG",
                             "ECF_IND_REC_EXT", "ECF_IND_ATIV_EXT", "ECF_IND_PGTO_EXT", "ECF_IND_ECOM_TI",
                             "ECF_IND_ROY_REC", "ECF_IND_ROY_PAG", "ECF_IND_REND_SERV", "ECF_IND_PGTO_REM",
                             "ECF_IND_INOV_TEC", "ECF_IND_CAP_INF", "ECF_IND_PJ_HAB", "ECF_IND_POLO_AM",
                             "ECF_IND_ZON_EXP", "ECF_IND_AREA_COM"}) {
        columns << QLatin1String(flag);
        values << "N";
    }
    QStringList params;
    // Placeholders count from 1 because exec() binds value i under the name i + 1. With the 26
    // flags added, the list runs from :1 to :43.
    for (int i = 1; i <= columns.size(); ++i) params << QStringLiteral(":%1").arg(i);
    exec(QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (%1) VALUES (%2)").arg(columns.join(u','), params.join(u',')),
         values);
}

// Binds the values to :1, :2 and so on by their place in the list. A placeholder may appear more
// than once in the statement and still takes a single value, which account() and branch() rely on.
// A QByteArray is read as UTF-8 and bound as text.
void Fixture::exec(const QString& sql, const QVariantList& values)
{
    db::Query q(c, sql);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        q.bind(QString::number(i + 1), v.typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(v.toByteArray())) : v);
    }
    q.exec();
}

// The column name is put into the statement itself, because a placeholder can only stand for a
// value. A null QVariant sets the column to NULL.
void Fixture::closing(const char* column, const QVariant& value)
{
    exec(QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET %1 = :1 WHERE ID_APURACAO_CONTABIL = 1").arg(QLatin1String(column)),
         {value});
}

// For "T" the ECF_MES_BAL_RED set by the constructor is cleared. Other values leave the column as
// it is, so going from "T" back to "A" does not bring the "E" back.
void Fixture::closingPeriod(QDate start, QDate end, const char* apuracao)
{
    closing("DATA_INICIAL", start);
    closing("DATA_FINAL", end);
    closing("ECF_FORMA_APURACAO", QString::fromLatin1(apuracao));
    if (QByteArrayView(apuracao) == "T") closing("ECF_MES_BAL_RED", QVariant());
}

// Finds the parent by cutting the classification at its last dot: "1.1.01" looks for "1.1", while
// "1" has no dot and gets no parent. The lookup runs at insert time, so parents must be added
// before their children. The key also serves as the CONTA number.
qint64 Fixture::account(const QString& classificacao, const QString& descricao, int grupo, bool ativa)
{
    const qint64 key = ++m_next;
    QVariant parent;
    const qsizetype dot = classificacao.lastIndexOf(u'.');
    if (dot > 0) {
        db::Query p(c, QStringLiteral("SELECT CODIGO_CONTA_CONTABIL FROM KORVO_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 AND CLASSIFICACAO = :c"));
        p.bind("c", classificacao.left(dot));
        parent = p.scalar();
    }
    exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO,"
         " SEQUENCIAL_PAI, GRUPO_CONTAS, ATIVA) VALUES (:1, 1, :1, :2, :3, :4, :5, :6)",
         {key, classificacao, descricao, parent.isValid() ? parent : QVariant(), grupo, ativa ? 1 : 0});
    return key;
}

// An invalid "to" date is stored as NULL, which leaves the end of validity open.
qint64 Fixture::referential(const QString& codigo, const QString& descricao, const char* tipo, QDate from, QDate to)
{
    const qint64 id = ++m_next;
    exec("INSERT INTO KORVO_FIS.PLANO_CONTAS_REFERENCIAL (ID_PLANO_CONTAS_REFERENCIAL, CODIGO, DESCRICAO, TIPO,"
         " DATA_INICIO_VALIDADE, DATA_FIM_VALIDADE) VALUES (:1, :2, :3, :4, :5, :6)",
         {id, codigo, descricao, QString::fromLatin1(tipo), from, to.isValid() ? QVariant(to) : QVariant()});
    return id;
}

// Links an account to a referential account by the keys that account() and referential() returned.
// An empty anoFim is stored as NULL.
void Fixture::map(qint64 account, qint64 referential, const QString& anoFim)
{
    exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL_REFERENCIAL (ID_CONTA_CONTABIL_REFERENCIAL, CODIGO_CONTA_CONTABIL,"
         " ID_PLANO_CONTAS_REFERENCIAL, ANO_FIM) VALUES (:1, :2, :3, :4)",
         {++m_next, account, referential, anoFim.isEmpty() ? QVariant() : QVariant(anoFim)});
}

// Without a branch ID_FILIAL is NULL, not 0, and a null debit or credit also stays NULL.
void Fixture::saldo(qint64 account, QDate date, std::optional<qint64> branch, const char* debit, const char* credit)
{
    exec("INSERT INTO KORVO_FIS.SALDO_CONTA (CODIGO_CONTA_CONTABIL, DATA, ID_FILIAL, TOTAL_DEBITO, TOTAL_CREDITO)"
         " VALUES (:1, :2, :3, :4, :5)",
         {account, date, branch ? QVariant(*branch) : QVariant(), amount(debit), amount(credit)});
}

// The header's VALOR is the sum of the "D" items alone: a debit of 100 against credits of 60 and
// 40 gives 100, not 200. Nothing here checks that the two sides balance.
qint64 Fixture::entry(QDate date, int origem, std::initializer_list<Item> items)
{
    const qint64 id = ++m_next;
    db::Decimal total;
    for (const Item& i : items)
        if (QByteArrayView(i.tipo) == "D") total += db::Decimal::fromString(QString::fromLatin1(i.valor));
    exec("INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, VALOR)"
         " VALUES (:1, 1, :2, :3, :4)",
         {id, date, origem, total.toString()});
    for (const Item& i : items)
        exec("INSERT INTO KORVO_FIS.ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,"
             " CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (:1, :2, :3, :4, :5)",
             {++m_next, id, i.account, QString::fromLatin1(i.tipo), amount(i.valor)});
    return id;
}

// The caller chooses the code, and 1 is already taken by the constructor's company. Address and
// tax columns stay unset.
qint64 Fixture::company(qint64 code, const QString& name)
{
    exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:1, :2)", {code, name});
    return code;
}

// idFilial fills both ID_FILIAL and CODIGO_FILIAL, since :1 appears twice in the statement.
void Fixture::branch(qint64 idFilial, qint64 empresa, qint64 empresaFilial, int ativo, int coligada)
{
    exec("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, ATIVO, COLIGADA,"
         " PADRAO) VALUES (:1, :2, :3, :1, :4, :5, 0)",
         {idFilial, empresa, empresaFilial, ativo, coligada});
}

// Needs two rows: the configuration holds the period, and the closing refers to it by key, so that
// key is drawn first and kept. An invalid cancelled date is stored as NULL, meaning the closing
// was not cancelled.
void Fixture::yearEndClosing(QDate base, QDate start, QDate end, QDate cancelled)
{
    const qint64 config = ++m_next;
    exec("INSERT INTO KORVO_FIS.CONFIGURACAO_EXERCICIO (ID_CONFIGURACAO_EXERCICIO, CODIGO_EMPRESA, DATA_INICIO, DATA_FINAL)"
         " VALUES (:1, 1, :2, :3)",
         {config, start, end});
    exec("INSERT INTO KORVO_FIS.ENCERRAMENTO_EXERCICIO (ID_ENCERRAMENTO_EXERCICIO, ID_CONFIGURACAO_EXERCICIO, DATA_BASE,"
         " DATA_CANCELAMENTO) VALUES (:1, :2, :3, :4)",
         {++m_next, config, base, cancelled.isValid() ? QVariant(cancelled) : QVariant()});
}

// The two books have tables of the same shape, so lacs only picks the suffix; arg() replaces every
// %1, in the table name and in the key column. TIPO is fixed to 'E', and tipoLancamento goes to
// the separate TIPO_LANCAMENTO column.
qint64 Fixture::bookLine(bool lacs, const QString& codigo, const QString& descricao, const char* tipoLancamento)
{
    const qint64 id = ++m_next;
    exec(QStringLiteral("INSERT INTO KORVO_FIS.TIPO_LANCAMENTO_%1 (ID_TIPO_LANCAMENTO_%1, CODIGO_LANCAMENTO,"
                        " DESCRICAO_LANCAMENTO, TIPO, TIPO_LANCAMENTO) VALUES (:1, :2, :3, 'E', :4)")
             .arg(lacs ? "LACS" : "LALUR"),
         {id, codigo, descricao, QString::fromLatin1(tipoLancamento)});
    return id;
}

// line must come from bookLine() with the same lacs value, because the key is stored in a column
// that refers to that book's own line table. An empty historico becomes NULL.
qint64 Fixture::bookEntry(bool lacs, qint64 line, QDate ini, QDate fin, const char* valor, const QString& historico)
{
    const qint64 id = ++m_next;
    exec(QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_%1 (ID_APURACAO_%1, ID_APURACAO_CONTABIL, DATA_INICIAL, DATA_FINAL,"
                        " ID_TIPO_LANCAMENTO_%1, VALOR, HISTORICO) VALUES (:1, 1, :2, :3, :4, :5, :6)")
             .arg(lacs ? "LACS" : "LALUR"),
         {id, ini, fin, line, amount(valor), historico.isEmpty() ? QVariant() : QVariant(historico)});
    return id;
}

// Adds a part B account with fixed dates and an opening balance of 1500.00 of type 'D'. withCode
// decides only whether the account refers to the shared RFB table row; the row itself is created
// either way.
qint64 Fixture::partBAccount(const QString& codigo, const char* tributo, bool withCode)
{
    static const qint64 table = 990001;
    // That row has a fixed key, so a second account in the same test must find it and skip the
    // insert instead of adding it twice.
    db::Query exists(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_TABELA_RFB WHERE ID_APURACAO_LALUR_TABELA_RFB = :1"));
    exists.bind("1", table);
    if (exists.scalar().toInt() == 0)
        exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_TABELA_RFB (ID_APURACAO_LALUR_TABELA_RFB, CODIGO_TABELA_RFB, DESCRICAO,"
             " TRIBUTO) VALUES (:1, '1234567', 'CODIGO DE TESTE', 'A')",
             {table});
    const qint64 id = ++m_next;
    exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA,"
         " DESCRICAO, DATA_CRIACAO, ID_APURACAO_LALUR_TABELA_RFB, DATA_LIMITE, SALDO_INICIAL, TIPO, CNPJ, TIPO_TRIBUTO)"
         " VALUES (:1, 1, :2, :3, :4, :5, :6, :7, 'D', NULL, :8)",
         {id, codigo, QStringLiteral("Conta %1").arg(codigo), d(15, 3, 2020), withCode ? QVariant(table) : QVariant(),
          d(31, 12, 2026), "1500.00", QString::fromLatin1(tributo)});
    return id;
}

// The statements are written out in full because the column names differ by more than the suffix:
// ID_APURACAO_LACS_CONTAS_PARTEB in one book, ID_APURACAO_LALUR_C_PARTEB in the other. A %1
// template as in bookEntry() would name a column the table does not use.
void Fixture::partBLink(bool lacs, qint64 entry, qint64 partB, const char* valor, const char* tipo)
{
    if (lacs)
        exec("INSERT INTO KORVO_FIS.APURACAO_LACS_LANC_PARTEB (ID_APURACAO_LACS_LANC_PARTEB, ID_APURACAO_LACS,"
             " ID_APURACAO_LACS_CONTAS_PARTEB, VALOR, TIPO) VALUES (:1, :2, :3, :4, :5)",
             {++m_next, entry, partB, amount(valor), QString::fromLatin1(tipo)});
    else
        exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANC_PARTEB (ID_APURACAO_LALUR_LANC_PARTEB, ID_APURACAO_LALUR,"
             " ID_APURACAO_LALUR_C_PARTEB, VALOR, TIPO) VALUES (:1, :2, :3, :4, :5)",
             {++m_next, entry, partB, amount(valor), QString::fromLatin1(tipo)});
}

// Ties an accounting account to a book entry. The returned key is the one entryLink() takes, and
// both calls need the same lacs value.
qint64 Fixture::accountLink(bool lacs, qint64 entry, qint64 account, const char* valor, const char* tipo)
{
    const qint64 id = ++m_next;
    exec(QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_%1_CONTAS (ID_APURACAO_%1_CONTAS, ID_APURACAO_%1,"
                        " CODIGO_CONTA_CONTABIL, VALOR, TIPO) VALUES (:1, :2, :3, :4, :5)")
             .arg(lacs ? "LACS" : "LALUR"),
         {id, entry, account, amount(valor), QString::fromLatin1(tipo)});
    return id;
}

// Goes one level below accountLink(): the row hangs on the account link's key, not on the book
// entry's.
void Fixture::entryLink(bool lacs, qint64 accountLink, qint64 lancamento)
{
    exec(QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_%1_LANCAMENTOS (ID_APURACAO_%1_LANCAMENTOS, ID_APURACAO_%1_CONTAS,"
                        " NUMERO_LANCAMENTO) VALUES (:1, :2, :3)")
             .arg(lacs ? "LACS" : "LALUR"),
         {++m_next, accountLink, lancamento});
}

// Supplies the line key for l210(). These lines belong to neither book, so there is no lacs
// switch.
qint64 Fixture::l210Line(const QString& codigo, const QString& descricao)
{
    const qint64 id = ++m_next;
    exec("INSERT INTO KORVO_FIS.TIPO_LANCAMENTO_L210 (ID_TIPO_LANCAMENTO_L210, CODIGO_LANCAMENTO, DESCRICAO_LANCAMENTO,"
         " TIPO) VALUES (:1, :2, :3, 'E')",
         {id, codigo, descricao});
    return id;
}

void Fixture::l210(qint64 line, QDate ini, QDate fin, const char* valor)
{
    exec("INSERT INTO KORVO_FIS.APURACAO_L210 (ID_APURACAO_L210, ID_APURACAO_CONTABIL, ID_TIPO_LANCAMENTO_L210, VALOR,"
         " DATA_INICIAL, DATA_FINAL) VALUES (:1, 1, :2, :3, :4, :5)",
         {++m_next, line, amount(valor), ini, fin});
}

// The path is chosen on the first call and reused, so later calls in one test write to the same
// file. m_layout must name a known layout, since the result of layoutVersion is dereferenced at
// once. A file that cannot be opened afterwards raises an error instead of giving empty bytes.
QByteArray Fixture::generate(ecf::ClosingScreen* screen)
{
    if (m_path.isEmpty()) m_path = testdb::tempDir() + QStringLiteral("/ECF.txt");
    ecf::ExportacaoECF worker(c, *ecf::layoutVersion(m_layout), screen);
    worker.GerarArquivoECF(m_path, 1, 1);
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) throw korvo::Error(QStringLiteral("arquivo não gerado: %1").arg(m_path));
    m_file = f.readAll();
    return m_file;
}

QStringList Fixture::lines(QStringList registers) const
{
    QStringList all = sped::cp1252::decode(m_file).split(QStringLiteral("\r\n"));
    // A file that ends in CR LF leaves one empty piece after the split, which is not a line.
    // Before generate() has run this also turns the single empty piece into an empty list.
    if (!all.isEmpty() && all.last().isEmpty()) all.removeLast();
    if (registers.isEmpty()) return all;
    QStringList out;
    // The register name is the four characters after the opening bar: "|0000|..." gives "0000".
    // File order is kept.
    for (const QString& l : all)
        if (registers.contains(l.mid(1, 4))) out << l;
    return out;
}

// Collects every problem it meets instead of stopping at the first; an empty list means these
// checks passed. The totals are counted while reading, so each closing register is compared with
// the lines seen up to and including itself.
QStringList structureProblems(const QByteArray& file, const ecf::LayoutVersion& layout)
{
    QStringList problems;
    const sped::Layout fields = ecf::fieldLayout(layout);
    if (!file.endsWith("\r\n")) problems << QStringLiteral("o arquivo não termina com CR LF");
    // Splitting at LF alone leaves the CR on each line, where the loop can check that it is there
    // and that no other CR is inside.
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    static const QRegularExpression shape(QStringLiteral("^\\|[0-9A-Z]{4}\\|(.*\\|)?$"));
    std::map<QString, int> perRegister;
    std::map<QChar, int> perBlock;
    QHash<QString, int> listed;
    int total = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (!raw.endsWith('\r')) problems << QStringLiteral("linha %1 sem CR antes do LF").arg(i + 1);
        raw.chop(1);
        if (raw.contains('\r')) problems << QStringLiteral("linha %1 com CR solto").arg(i + 1);
        const QString line = sped::cp1252::decode(raw);
        if (!shape.match(line).hasMatch()) {
            problems << QStringLiteral("linha %1 fora do formato: %2").arg(i + 1).arg(line);
            // A malformed line enters no counter, so it can also cause count mismatches further
            // down.
            continue;
        }
        ++total;
        const QStringList parts = line.split(u'|');
        const QString reg = parts[1];
        // The outer bars give an empty piece at each end, and the register name is a third:
        // "|0000|A|B|" splits into 5 parts, so 2 fields.
        const int count = int(parts.size()) - 3;  // fields after REG
        const auto* expected = fields.fields(reg.toLatin1());
        if (!expected) problems << QStringLiteral("registro %1 fora do leiaute").arg(reg);
        else if (expected->size() != count)
            problems << QStringLiteral("linha %1: %2 tem %3 campos, o leiaute %4").arg(i + 1).arg(reg).arg(count).arg(expected->size());
        ++perRegister[reg];
        ++perBlock[reg.front()];
        // The line has just been counted, so the block total includes the closing register itself:
        // a block of 0000, 0001 and 0990 must say 3. 9990 is left out because it is not the last
        // line of its block.
        if (reg.endsWith(QLatin1String("990")) && reg != u"9990" && parts[2].toInt() != perBlock[reg.front()])
            problems << QStringLiteral("%1 diz %2, o bloco tem %3 linhas").arg(reg, parts[2]).arg(perBlock[reg.front()]);
        if (reg == u"9900") listed.insert(parts[2], parts[3].toInt());
        // The 9999 line still to come belongs to block 9 too, hence the + 1: with 9001, five 9900
        // lines and 9990 itself the count is 7, and 9990 must say 8.
        if (reg == u"9990" && parts[2].toInt() != perBlock[u'9'] + 1)
            problems << QStringLiteral("9990 diz %1, o bloco 9 tem %2 linhas").arg(parts[2]).arg(perBlock[u'9'] + 1);
        if (reg == u"9999" && parts[2].toInt() != total)
            problems << QStringLiteral("9999 diz %1, o arquivo tem %2 linhas").arg(parts[2]).arg(total);
    }
    // Works together with the loop below. That loop walks only registers found in the file, so one
    // that 9900 lists but the file lacks shows up here as a difference in size.
    if (int(listed.size()) != int(perRegister.size()))
        problems << QStringLiteral("9900 lista %1 tipos de registro, o arquivo tem %2").arg(listed.size()).arg(perRegister.size());
    for (const auto& [reg, n] : perRegister)
        if (listed.value(reg, -1) != n)
            problems << QStringLiteral("9900 de %1 diz %2, o arquivo tem %3").arg(reg).arg(listed.value(reg, -1)).arg(n);
    return problems;
}

} // namespace ecftest
