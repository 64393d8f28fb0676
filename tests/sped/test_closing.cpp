// The closing row both engines read, with its company, postal code and city, on SQLite
// and PostgreSQL.
#include "testdb.h"

#include "db/error.h"
#include "db/query.h"
#include "hostdb/schema.h"
#include "sped/closing.h"

#include <gtest/gtest.h>

namespace {

class SpedClosing : public testdb::EngineTest {};

void exec(db::Connection& c, const QString& sql, const QVariantList& values)
{
    db::Query q(c, sql);
    for (int i = 0; i < values.size(); ++i) q.bind(QString::number(i + 1), values[i]);
    q.exec();
}

TEST_P(SpedClosing, ReadsTheRowWithItsCompanyAndRefusesAColumnItDoesNotRead)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    exec(c, "INSERT INTO KORVO_FIN.CIDADE (ID_CIDADE, NOME, UF, CODIGO_MUNICIPIO_IBGE) VALUES (:1, :2, :3, :4)",
         {7, "SAO PAULO", "SP", 3550308});
    exec(c, "INSERT INTO KORVO_FIN.CEP (CEP, CODIGO_CIDADE) VALUES (:1, :2)", {"01310-100", 7});
    exec(c, "INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CEP) VALUES (:1, :2, :3)",
         {1, "EMPRESA TESTE LTDA", "01310-100"});
    exec(c, "INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, CEP) VALUES (:1, :2, :3)",
         {2, "SEM CEP CADASTRADO", "99999-999"});
    exec(c, "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
            " ECF_FORMA_APURACAO) VALUES (:1, :2, :3, :4, :5)",
         {10, 1, QDate(2021, 1, 1), QDate(2021, 12, 31), "A"});
    exec(c, "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL)"
            " VALUES (:1, :2, :3, :4)",
         {11, 2, QDate(2021, 1, 1), QDate(2021, 12, 31)});

    EXPECT_FALSE(sped::Closing::read(c, 99).has_value());

    const std::optional<sped::Closing> closing = sped::Closing::read(c, 10);
    ASSERT_TRUE(closing.has_value());
    EXPECT_EQ(closing->id(), 10);
    EXPECT_EQ(closing->company(), 1);
    EXPECT_EQ(closing->start(), QDate(2021, 1, 1));
    EXPECT_EQ(closing->end(), QDate(2021, 12, 31));
    EXPECT_EQ(closing->text("ECF_FORMA_APURACAO"), QLatin1String("A"));
    EXPECT_TRUE(closing->isNull("ECF_NUM_REC"));
    EXPECT_FALSE(closing->integer("ECF_FORMA_TRIBUTACAO").has_value());
    EXPECT_EQ(closing->text("EMPRESA_RAZAO_SOCIAL"), QLatin1String("EMPRESA TESTE LTDA"));
    EXPECT_EQ(closing->text("CEP_CEP"), QLatin1String("01310-100"));
    EXPECT_EQ(closing->integer("CIDADE_ID"), 7);
    EXPECT_EQ(closing->integer("CIDADE_CODIGO_MUNICIPIO_IBGE"), 3550308);

    // A misspelt or unread column is an error, not a null.
    for (const char* column : {"ECF_NUM_RECC", "ecf_num_rec", "EMPRESA_CODIGO", "CIDADE_NOME", ""}) {
        SCOPED_TRACE(column);
        EXPECT_THROW(closing->value(column), korvo::Error);
        EXPECT_THROW(closing->isNull(column), korvo::Error);
        EXPECT_THROW(closing->integer(column), korvo::Error);
    }

    // A postal code missing from the table leaves the place columns null.
    const std::optional<sped::Closing> other = sped::Closing::read(c, 11);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->text("EMPRESA_CEP"), QLatin1String("99999-999"));
    EXPECT_TRUE(other->isNull("CEP_CEP"));
    EXPECT_TRUE(other->isNull("CIDADE_ID"));
}

KORVO_INSTANTIATE_ENGINES(SpedClosing);

} // namespace
