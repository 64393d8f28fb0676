// korvo-host user --db PASTA --name NOME [--program APURACAO|HISTORICO] [--no-insert]
// [--no-update] [--no-delete]: sets the rights the host withdraws from a user, so that
// the plug-in's screens can be tried as a user who may only read. Without any --no-*
// switch the user gets every right back. Without --program both programs of the plug-in
// get the same rights.
//
// The stand-in keeps the rights of one user, the one its database connection works as
// (KORVO on a SQLite folder, the connection's role on PostgreSQL): that is the user the
// screens show and whose rights they read. Another name is refused rather than written
// where no screen would read it.
#include "command.h"

#include "db/dialect.h"
#include "hostdb/hostdatabase.h"
#include "hostdb/routines.h"

#include <cstdio>

namespace {

QString yesNo(bool withdrawn) { return withdrawn ? QStringLiteral("não") : QStringLiteral("sim"); }

int userMain(const QStringList& args)
{
    const apps::Options o(args, {"db", "name", "program"}, {"no-insert", "no-update", "no-delete"});
    if (const QString p = o.problem({"db", "name"}); !p.isEmpty()) return apps::Command::wrongUse(p);
    QStringList programas{QStringLiteral("APURACAO"), QStringLiteral("HISTORICO")};
    if (o.has("program")) {
        const QString p = o.value("program").trimmed().toUpper();
        if (!programas.contains(p))
            return apps::Command::wrongUse(
                QStringLiteral("--program deve ser APURACAO ou HISTORICO, não %1").arg(o.value("program")));
        programas = {p};
    }
    auto c = hostdb::openHostDatabase(o.value("db"));
    const QString usuario = db::currentUser(*c);
    if (o.value("name").trimmed().compare(usuario, Qt::CaseInsensitive) != 0) {
        apps::err(QStringLiteral("Este banco guarda os direitos de um só usuário, %1 (o usuário da conexão): "
                                 "use --name %1.")
                      .arg(usuario));
        return 1;
    }
    const hostdb::WithdrawnRights direitos{o.has("no-insert"), o.has("no-update"), o.has("no-delete")};
    {
        db::Transaction t(*c);
        for (const QString& p : programas) hostdb::setWithdrawnRights(*c, p, direitos);
        t.commit();
    }
    for (const QString& p : programas) {
        const hostdb::WithdrawnRights r = hostdb::withdrawnRights(*c, p);
        std::printf("%s em %s: incluir %s, alterar %s, excluir %s\n", qPrintable(usuario), qPrintable(p),
                    qPrintable(yesNo(r.insert)), qPrintable(yesNo(r.update)), qPrintable(yesNo(r.remove)));
    }
    return 0;
}

const apps::Command reg("user",
                        "korvo-host user --db PASTA|postgresql://... --name NOME [--program APURACAO|HISTORICO] "
                        "[--no-insert] [--no-update] [--no-delete]",
                        &userMain);

} // namespace
