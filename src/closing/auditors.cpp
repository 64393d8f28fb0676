#include "auditors.h"

#include "closingrules.h"
#include "db/query.h"

#include <set>

namespace closing {

namespace {

QString digitsOf(const QString& text)
{
    QString d;
    for (QChar c : text)
        if (c.isDigit()) d += c;
    return d;
}

qint64 nextKey(db::Connection& c)
{
    db::Query q(c, c.dialect().nextSequenceValueSql(QStringLiteral("KORVO_FIS.SQ_APURACAO_CONTABIL_AUDITOR")));
    return q.scalar().toLongLong();
}

} // namespace

std::vector<Auditor> Auditors::read(qint64 closing) const
{
    db::Query q(m_c, QStringList{
        "SELECT ID_APURACAO_CONTABIL_AUDITOR, CPF_CNPJ, NOME, REGISTRO_CVM, DATA_INICIO, DATA_FIM",
        "  FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR",
        " WHERE ID_APURACAO_CONTABIL = :id",
        " ORDER BY NOME, ID_APURACAO_CONTABIL_AUDITOR"});
    q.bind(QStringLiteral("id"), closing);
    q.open();
    std::vector<Auditor> out;
    while (q.next()) out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.date(4), q.date(5)});
    return out;
}

void Auditors::check(const std::vector<Auditor>& list)
{
    std::set<QString> documents;
    for (const Auditor& a : list) {
        const QString nome = a.nome.trimmed();
        const QString quem = nome.isEmpty() ? QStringLiteral("sem nome") : nome;
        if (nome.isEmpty())
            throw Recusa(QStringLiteral("Informe o nome do auditor independente."), QStringLiteral("NOME"));
        const QString documento = digitsOf(a.cpfCnpj);
        const QString recusa = ClosingRules::validaCpfCnpj(documento);
        if (!recusa.isEmpty())
            throw Recusa(QStringLiteral("Auditor independente %1: %2").arg(quem, recusa), QStringLiteral("CPF_CNPJ"));
        if (!documents.insert(documento).second)
            throw Recusa(QStringLiteral("O CPF/CNPJ do auditor independente %1 já está informado nesta apuração.").arg(quem),
                         QStringLiteral("CPF_CNPJ"));
        // The ECD asks the CVM registration of an auditor who is a person.
        if (documento.size() == 11 && a.registroCvm.trimmed().isEmpty())
            throw Recusa(QStringLiteral("Informe o registro na CVM do auditor independente %1 (pessoa física).").arg(quem),
                         QStringLiteral("REGISTRO_CVM"));
        if (a.inicio.isValid() && a.fim.isValid() && a.fim < a.inicio)
            throw Recusa(QStringLiteral("O fim do trabalho do auditor independente %1 é anterior ao início.").arg(quem),
                         QStringLiteral("DATA_FIM"));
    }
}

void Auditors::save(qint64 closing, const std::vector<Auditor>& list) const
{
    check(list);
    std::set<qint64> kept;
    for (const Auditor& a : list)
        if (a.id > 0) kept.insert(a.id);
    // Deleted rows first, so that a CPF/CNPJ moved to a new row meets no stored twin.
    for (const Auditor& stored : read(closing))
        if (!kept.count(stored.id)) {
            db::Query del(m_c, QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_CONTABIL_AUDITOR "
                                              "WHERE ID_APURACAO_CONTABIL_AUDITOR = :id AND ID_APURACAO_CONTABIL = :apuracao"));
            del.bind(QStringLiteral("id"), stored.id).bind(QStringLiteral("apuracao"), closing);
            del.exec();
        }
    const auto bindRow = [](db::Query& q, const Auditor& a) {
        q.bind(QStringLiteral("doc"), digitsOf(a.cpfCnpj))
            .bind(QStringLiteral("nome"), a.nome.trimmed())
            .bind(QStringLiteral("cvm"), a.registroCvm.trimmed().isEmpty() ? QVariant() : QVariant(a.registroCvm.trimmed()))
            .bind(QStringLiteral("ini"), a.inicio.isValid() ? QVariant(a.inicio) : QVariant())
            .bind(QStringLiteral("fim"), a.fim.isValid() ? QVariant(a.fim) : QVariant());
    };
    for (const Auditor& a : list) {
        if (a.id > 0) {
            db::Query upd(m_c, QStringList{
                "UPDATE KORVO_FIS.APURACAO_CONTABIL_AUDITOR",
                "   SET CPF_CNPJ = :doc, NOME = :nome, REGISTRO_CVM = :cvm, DATA_INICIO = :ini, DATA_FIM = :fim",
                " WHERE ID_APURACAO_CONTABIL_AUDITOR = :id AND ID_APURACAO_CONTABIL = :apuracao"});
            bindRow(upd, a);
            upd.bind(QStringLiteral("id"), a.id).bind(QStringLiteral("apuracao"), closing);
            upd.exec();
        } else {
            db::Query ins(m_c, QStringList{
                "INSERT INTO KORVO_FIS.APURACAO_CONTABIL_AUDITOR",
                "       (ID_APURACAO_CONTABIL_AUDITOR, ID_APURACAO_CONTABIL, CPF_CNPJ, NOME, REGISTRO_CVM, DATA_INICIO, DATA_FIM)",
                "VALUES (:id, :apuracao, :doc, :nome, :cvm, :ini, :fim)"});
            bindRow(ins, a);
            ins.bind(QStringLiteral("id"), nextKey(m_c)).bind(QStringLiteral("apuracao"), closing);
            ins.exec();
        }
    }
}

} // namespace closing
