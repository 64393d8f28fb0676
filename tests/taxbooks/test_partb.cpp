// The part B accounts of a closing: defaults of a new account, the checks before a save
// in their order, unique codes per closing and book, and the refusal to delete an
// account that a line still links to.
#include "bookfixture.h"
#include "testdb.h"

#include "db/error.h"
#include "db/query.h"
#include "taxbooks/partb.h"

#include <gtest/gtest.h>

using namespace booktest;
using taxbooks::PartBAccount;

namespace {

// Checks the life of a part B account, from its defaults through the checks, the save and the edit
// to the delete. A new account is only a value in memory with an id already assigned; it reaches
// the table when it is saved. The check functions return an optional refusal with a message, while
// saving and deleting throw for the same conditions. The tests therefore ask for the refusal
// first, then try the operation and look at what the tables kept.
class PartBTest : public testdb::EngineTest {};

qint64 count(db::Connection& c, const char* sql)
{
    db::Query q(c, QString::fromLatin1(sql));
    return q.scalar().toLongLong();
}

// Gives an account that passes every check, so a test can spoil one field and know which one
// caused the refusal. Each call takes a new id, so two accounts with the same code are different
// accounts.
PartBAccount filled(db::Connection& c, const char* codigo, const char* tributo)
{
    PartBAccount a = taxbooks::newPartBAccount(c, kClosing, QString::fromLatin1(tributo), d(10, 5));
    a.codigoConta = QString::fromLatin1(codigo);
    a.descricao = QStringLiteral("Prejuízo a compensar");
    a.tabelaRfb = 1;  // code 1000 of the seeded table
    return a;
}

} // namespace

TEST_P(PartBTest, NewAccountDefaultsAndChecksInOrder)
{
    Books b(connection());
    const PartBAccount fresh = taxbooks::newPartBAccount(connection(), kClosing, QStringLiteral("C"), d(10, 5));
    EXPECT_GT(fresh.id.toLongLong(), 0);
    EXPECT_EQ(fresh.closingId.toLongLong(), kClosing);
    EXPECT_EQ(fresh.saldoInicial.toString(), "0");
    EXPECT_EQ(fresh.tipo.toString(), "C");
    EXPECT_EQ(fresh.dataCriacao.toDate(), d(10, 5));
    EXPECT_EQ(fresh.dataLimite.toDate(), d(10, 5));
    EXPECT_EQ(fresh.tipoTributo.toString(), "C");
    // Without a tributo the field is null, and each further call gives another id even though
    // nothing was saved in between.
    EXPECT_TRUE(taxbooks::newPartBAccount(connection(), kClosing, QString(), d(10, 5)).tipoTributo.isNull());
    EXPECT_NE(taxbooks::newPartBAccount(connection(), kClosing, QString(), d(10, 5)).id, fresh.id);

    // The member pointer lets one loop blank any field of the account. The order of the table is
    // the order of the checks, and focus is the database column that the refusal names.
    struct Blank { QVariant PartBAccount::*field; const char* message; const char* focus; };
    const Blank blanks[] = {
        {&PartBAccount::codigoConta, "Por favor, informe o Código Conta!", "CODIGO_CONTA"},
        {&PartBAccount::descricao, "Por favor, informe a Descrição!", "DESCRICAO"},
        {&PartBAccount::dataCriacao, "Por favor, informe a Data de Criação!", "DATA_CRIACAO"},
        {&PartBAccount::tabelaRfb, "Por favor, informe o Código Padrão da Parte B!", "ID_APURACAO_LALUR_TABELA_RFB"},
        {&PartBAccount::saldoInicial, "Por favor, informe o Saldo Inicial!", "SALDO_INICIAL"},
        {&PartBAccount::tipo, "Por favor, informe o Tipo!", "TIPO"},
    };
    // Each check alone, then with every later field blank too: the first one wins.
    for (std::size_t i = 0; i < std::size(blanks); ++i) {
        PartBAccount alone = filled(connection(), "PB-1", "I");
        alone.*blanks[i].field = QVariant();
        PartBAccount many = filled(connection(), "PB-1", "I");
        // Blanks field i and all after it. For i = 2 the creation date, the table code, the
        // opening balance and the type are missing, and the refusal must still be about the date.
        for (std::size_t j = i; j < std::size(blanks); ++j) many.*blanks[j].field = QVariant();
        for (const PartBAccount& a : {alone, many}) {
            const auto refusal = taxbooks::checkPartBAccount(connection(), a);
            ASSERT_TRUE(refusal.has_value()) << i;
            EXPECT_EQ(refusal->message, QString::fromUtf8(blanks[i].message));
            EXPECT_EQ(refusal->field, blanks[i].focus);
        }
    }
    // A code made of spaces counts as missing.
    PartBAccount spaces = filled(connection(), "   ", "I");
    EXPECT_EQ(taxbooks::checkPartBAccount(connection(), spaces)->field, "CODIGO_CONTA");
    EXPECT_FALSE(taxbooks::checkPartBAccount(connection(), filled(connection(), "PB-1", "I")).has_value());
}

TEST_P(PartBTest, CodesAreUniquePerClosingAndBook)
{
    Books b(connection());
    taxbooks::savePartBAccount(connection(), filled(connection(), "PB-1", "I"));
    taxbooks::savePartBAccount(connection(), filled(connection(), "PB-1", "C"));  // the other book
    // The spaces around the code do not make it another code: it collides with the stored PB-1 of
    // the same book. The account has its own id, so this is not taken for an edit.
    PartBAccount again = filled(connection(), " PB-1 ", "I");
    const auto refusal = taxbooks::checkPartBAccount(connection(), again);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->field, "CODIGO_CONTA");
    EXPECT_TRUE(refusal->message.contains(QStringLiteral("PB-1")));
    // Saving applies the check by itself, so a caller that skipped it still cannot store the
    // duplicate; the count stays at the two accounts saved above.
    EXPECT_THROW(taxbooks::savePartBAccount(connection(), again), korvo::Error);
    EXPECT_EQ(count(connection(), "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"), 2);

    // Saving an account again (an edit) is no duplicate of itself.
    std::optional<PartBAccount> stored = taxbooks::readPartBAccount(connection(), 0);
    EXPECT_FALSE(stored.has_value());
    db::Query first(connection(), QStringLiteral("SELECT MIN(ID_LALUR_CONTAS_PARTEB) FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"));
    stored = taxbooks::readPartBAccount(connection(), first.scalar().toLongLong());
    ASSERT_TRUE(stored.has_value());
    stored->descricao = QStringLiteral("Nova descrição");
    // The stored account keeps its id, which is how the duplicate check tells it from another
    // account with the same code.
    taxbooks::savePartBAccount(connection(), *stored);
    EXPECT_EQ(taxbooks::readPartBAccount(connection(), stored->id.toLongLong())->descricao.toString(), "Nova descrição");
}

TEST_P(PartBTest, AnAccountLinkedToALineIsNotDeleted)
{
    Books b(connection());
    b.standardCatalogues();
    b.quarterly();
    b.prepare();
    PartBAccount linked = filled(connection(), "PB-LIGADA", "C");
    taxbooks::savePartBAccount(connection(), linked);
    PartBAccount free = filled(connection(), "PB-LIVRE", "I");
    taxbooks::savePartBAccount(connection(), free);
    b.f.partBLink(true, b.row(Book::Lacs, "103", quarter2022(2)), linked.id.toLongLong(), "10", "C");

    const auto refusal = taxbooks::checkPartBDelete(connection(), linked.id.toLongLong());
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message, QStringLiteral("A conta da parte B PB-LIGADA não pode ser excluída: a linha 103 do LACS "
                                               "de 01/04/2022 a 30/06/2022 está vinculada a ela."));
    // The delete refuses by throwing, and it must do so before removing anything: both the link
    // and the account are still there afterwards.
    EXPECT_THROW(taxbooks::deletePartBAccount(connection(), linked.id.toLongLong()), korvo::Error);
    EXPECT_EQ(count(connection(), "SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LACS_LANC_PARTEB"), 1);
    EXPECT_TRUE(taxbooks::readPartBAccount(connection(), linked.id.toLongLong()).has_value());

    // With no line linked to it, the other account of the same closing can be deleted.
    taxbooks::deletePartBAccount(connection(), free.id.toLongLong());
    EXPECT_FALSE(taxbooks::readPartBAccount(connection(), free.id.toLongLong()).has_value());

    b.close();
    // The account is complete and its code is unused, so only the closed closing can make the save
    // throw.
    PartBAccount late = filled(connection(), "PB-TARDE", "I");
    EXPECT_THROW(taxbooks::savePartBAccount(connection(), late), korvo::Error);
}

KORVO_INSTANTIATE_ENGINES(PartBTest);
