#pragma once
// A host database with the host's objects, registered as the alias "Data_Base" for the
// routines under test.
#include "db/query.h"
#include "hostdb/schema.h"
#include "testdb.h"

class HostDatabaseTest : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        db::Connection::registerAlias(QStringLiteral("Data_Base"), &connection());
    }
    void TearDown() override
    {
        db::Connection::unregisterAlias(QStringLiteral("Data_Base"));
        EngineTest::TearDown();
    }

    void exec(const QString& sql, const QVariantMap& params = {})
    {
        db::Query q(connection(), sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
        q.exec();
    }
    QVariant scalar(const QString& sql)
    {
        db::Query q(connection(), sql);
        return q.scalar();
    }
    void addCompany(qint64 code, const QString& name)
    {
        exec(QStringLiteral("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (:c, :n)"),
             {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
    }
};
