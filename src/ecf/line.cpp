#include "line.h"

namespace ecf {

QString fim() { return QStringLiteral("#FIM#"); }

namespace {

bool isMarker(const Value& v)
{
    const QString* s = std::get_if<QString>(&v);
    return s && *s == QLatin1StringView("#FIM#");
}

QString registerOf(const Row& row)
{
    const QString* s = row.empty() ? nullptr : std::get_if<QString>(&row.front());
    return s ? *s : QString();
}

} // namespace

void LineWriter::EscreveLinhaSped(const Row& row, int fieldCount, const QString& record)
{
    const QString reg = registerOf(row);
    std::size_t columns = 0;
    if (fieldCount > 0) {
        if (row.size() < std::size_t(fieldCount))
            throw korvo::Error(QStringLiteral("Erro interno ao gerar o SPED ECF: o registro %1 tem %2 colunas, menos que os %3 campos da linha.")
                                   .arg(reg).arg(row.size()).arg(fieldCount));
        columns = std::size_t(fieldCount);
    } else {
        while (columns < row.size() && !isMarker(row[columns])) ++columns;
        if (columns == row.size())
            throw korvo::Error(QStringLiteral("Erro interno ao gerar o SPED ECF: o registro %1 não tem o marcador de fim de linha.").arg(reg));
    }
    if (reg.size() != 4) throw korvo::Error(QStringLiteral("Erro interno ao gerar o SPED ECF: código de registro inválido \"%1\".").arg(reg));

    const QByteArray code = reg.toLatin1();
    try {
        m_w.begin(code.constData());
        for (std::size_t i = 1; i < columns; ++i) {
            const Value& v = row[i];
            if (const QString* s = std::get_if<QString>(&v)) m_w.text(*s);
            else if (const qint64* n = std::get_if<qint64>(&v)) m_w.number(*n);
            else if (const db::Decimal* d = std::get_if<db::Decimal>(&v)) m_w.amount(*d);
            else if (const QDate* dt = std::get_if<QDate>(&v)) m_w.date(*dt);
            else m_w.empty();
        }
        m_w.end();
    } catch (sped::ValueError& e) {
        e.setRecord(record);
        throw;
    }
}

} // namespace ecf
