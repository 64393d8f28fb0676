#include "generator_support.h"

#include "db/error.h"

#include <QHash>
#include <QSqlError>

namespace hostdb::gen {

qint64 Rng::cents(qint64 lo, qint64 hi)
{
    // Pick a decade band first, then a uniform amount inside it.
    if (hi <= lo) return lo;
    std::vector<std::pair<qint64, qint64>> bands;
    for (qint64 a = lo; a < hi; a *= 10) bands.emplace_back(a, std::min(hi, a * 10));
    const auto& [a, b] = bands[below(bands.size())];
    return a + static_cast<qint64>(below(static_cast<std::uint64_t>(b - a + 1)));
}

namespace {
int mod11Digit(const QString& digits, const std::vector<int>& weights)
{
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) sum += digits[i].digitValue() * weights[static_cast<size_t>(i)];
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}
} // namespace

QString cnpjWithDigits(const QString& twelve)
{
    static const std::vector<int> w1{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const std::vector<int> w2{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    QString s = twelve;
    s += QString::number(mod11Digit(s, w1));
    s += QString::number(mod11Digit(s, w2));
    return s;
}

QString cpfWithDigits(const QString& nine)
{
    static const std::vector<int> w1{10, 9, 8, 7, 6, 5, 4, 3, 2};
    static const std::vector<int> w2{11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    QString s = nine;
    s += QString::number(mod11Digit(s, w1));
    s += QString::number(mod11Digit(s, w2));
    return s;
}

QString formatCnpj(const QString& d)
{
    return QStringLiteral("%1.%2.%3/%4-%5").arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
}

QString centsText(qint64 cents)
{
    const bool negative = cents < 0;
    const qint64 a = negative ? -cents : cents;
    QString s = QString::number(a / 100) + u'.' + QString::number(a % 100).rightJustified(2, u'0');
    return negative ? u'-' + s : s;
}

BulkInsert::BulkInsert(db::Connection& connection, const QString& table, const QStringList& columns, int rowsPerBatch)
    : m_c(connection), m_table(table), m_columns(columns)
{
    // Many rows per statement save a round trip (PostgreSQL) or a reset of the
    // statement (SQLite) per row.
    if (m_c.engine() == db::Engine::PostgreSQL) {
        const int dot = table.indexOf(u'.');
        QSqlQuery types(m_c.database());
        types.prepare(QStringLiteral("SELECT UPPER(column_name), data_type FROM information_schema.columns "
                                     "WHERE table_schema = ? AND table_name = ?"));
        types.addBindValue(table.left(dot).toLower());
        types.addBindValue(table.mid(dot + 1).toLower());
        if (!types.exec()) throw db::DatabaseError(types.lastError().text(), table);
        QHash<QString, QString> typeOf;
        while (types.next()) {
            const QString t = types.value(1).toString();
            typeOf.insert(types.value(0).toString(), t.startsWith(QLatin1String("character")) ? QStringLiteral("text") : t);
        }
        for (const QString& col : columns) {
            if (!typeOf.contains(col.toUpper())) throw korvo::Error(QStringLiteral("Coluna %1 ausente de %2.").arg(col, table));
            m_arrayTypes << typeOf.value(col.toUpper());
        }
        m_rowsPerBatch = rowsPerBatch > 0 ? rowsPerBatch : 5000;
    } else {
        m_rowsPerBatch = rowsPerBatch > 0 ? rowsPerBatch : std::max(1, 900 / static_cast<int>(columns.size()));
    }
    m_values.reserve(static_cast<size_t>(m_rowsPerBatch) * static_cast<size_t>(columns.size()));
}

BulkInsert::~BulkInsert() noexcept(false)
{
    // Rows still queued are written unless an exception is already on its way: then
    // the caller's transaction is rolled back anyway.
    if (std::uncaught_exceptions() == 0) flush();
}

QString BulkInsert::statement(int rowCount) const
{
    if (!m_arrayTypes.isEmpty()) {
        QStringList arrays;
        for (const QString& t : m_arrayTypes) arrays << QStringLiteral("CAST(? AS %1[])").arg(t);
        return QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
            .arg(m_table, m_columns.join(u','), arrays.join(u','));
    }
    QString row = QStringLiteral("(");
    for (int i = 0; i < m_columns.size(); ++i) row += i ? QStringLiteral(",?") : QStringLiteral("?");
    row += u')';
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(u','));
    sql.reserve(sql.size() + rowCount * (row.size() + 1));
    for (int r = 0; r < rowCount; ++r) {
        if (r) sql += u',';
        sql += row;
    }
    return sql;
}

QSqlQuery BulkInsert::prepared(const QString& sql)
{
    QSqlQuery q(m_c.database());
    if (!q.prepare(sql)) {
        const QSqlError e = q.lastError();
        throw db::DatabaseError((e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed(),
                                QStringLiteral("INSERT INTO %1").arg(m_table));
    }
    return q;
}

QSqlQuery& BulkInsert::fullStatement()
{
    if (!m_full) m_full.emplace(prepared(statement(m_rowsPerBatch)));
    return *m_full;
}

namespace {
// One element of a PostgreSQL array literal.
void appendElement(QString& out, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += QString::number(v.toLongLong());
        return;
    case QMetaType::QDate:
        out += v.toDate().toString(Qt::ISODate);
        return;
    default:
        break;
    }
    out += u'"';
    for (QChar ch : v.toString()) {
        if (ch == u'"' || ch == u'\\') out += u'\\';
        out += ch;
    }
    out += u'"';
}
} // namespace

BulkInsert& BulkInsert::operator<<(const QVariant& value)
{
    m_values.push_back(value);
    if (!m_hold && m_values.size() == static_cast<size_t>(m_rowsPerBatch) * static_cast<size_t>(m_columns.size()))
        writeFullBatches();
    return *this;
}

BulkInsert& BulkInsert::cents(qint64 value)
{
    if (m_c.engine() == db::Engine::PostgreSQL) return *this << QVariant(centsText(value));
    return *this << QVariant(static_cast<double>(value) / 100.0);
}

void BulkInsert::execRows(QSqlQuery& query, int rowCount)
{
    // Binds the first rowCount queued rows and removes them from the queue.
    const int cols = static_cast<int>(m_columns.size());
    const int n = rowCount * cols;
    if (!m_arrayTypes.isEmpty()) {
        for (int col = 0; col < cols; ++col) {
            QString array;
            array.reserve(rowCount * 12);
            array += u'{';
            for (int r = 0; r < rowCount; ++r) {
                if (r) array += u',';
                appendElement(array, m_values[static_cast<size_t>(r * cols + col)]);
            }
            array += u'}';
            query.bindValue(col, array);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const QVariant& v = m_values[static_cast<size_t>(i)];
            query.bindValue(i, v.isValid() ? v : QVariant(QMetaType::fromType<QString>()));
        }
    }
    if (!query.exec()) {
        const QSqlError e = query.lastError();
        throw db::DatabaseError((e.databaseText().isEmpty() ? e.text() : e.databaseText()).trimmed(),
                                QStringLiteral("INSERT INTO %1").arg(m_table));
    }
    m_rows += rowCount;
    m_values.erase(m_values.begin(), m_values.begin() + n);
}

void BulkInsert::writeFullBatches()
{
    const size_t batch = static_cast<size_t>(m_rowsPerBatch) * static_cast<size_t>(m_columns.size());
    bool wrote = false;
    while (m_values.size() >= batch) {
        execRows(fullStatement(), m_rowsPerBatch);
        wrote = true;
    }
    if (wrote && m_afterWrite) m_afterWrite();
}

void BulkInsert::flush()
{
    const int cols = static_cast<int>(m_columns.size());
    if (static_cast<int>(m_values.size()) % cols != 0)
        throw korvo::Error(QStringLiteral("Linha incompleta para %1.").arg(m_table));
    writeFullBatches();
    if (m_values.empty()) return;
    const int rowCount = static_cast<int>(m_values.size()) / cols;
    if (!m_arrayTypes.isEmpty()) {
        execRows(fullStatement(), rowCount);  // the array statement takes any number of rows
        return;
    }
    QSqlQuery rest = prepared(statement(rowCount));
    execRows(rest, rowCount);
}

void moveSequencePast(db::Connection& c, const QString& sequence, qint64 lastUsed)
{
    if (lastUsed <= 0) return;
    if (c.engine() == db::Engine::PostgreSQL) {
        c.execute(QStringLiteral("SELECT setval('%1', %2)").arg(sequence.toLower()).arg(lastUsed));
    } else {
        c.execute(QStringLiteral("UPDATE %1 SET VALUE = %2 WHERE VALUE < %2").arg(sequence).arg(lastUsed));
    }
}

} // namespace hostdb::gen
