/*
 * Stores a generated SPED file with its closing, writes the stored file out again, and builds the
 * messages both operations refuse or finish with. The Sped value passed in selects everything that
 * differs between the two files: the storage slot, the stamp columns and the wording. Storing goes
 * through a database transaction, while exporting goes through an OutputFile that is either
 * committed or abandoned. The ECF layout lookup reports refusal as text in its result instead of
 * throwing.
 */
#include "generation.h"

#include "sped/outputfile.h"

#include "db/dialect.h"
#include "db/error.h"
#include "db/query.h"

#include <QFile>

namespace closing {

QString nomeSped(Sped s) { return s == Sped::ECD ? QStringLiteral("ECD") : QStringLiteral("ECF"); }

ArquivoGuardado arquivoDe(Sped s) { return s == Sped::ECD ? ArquivoGuardado::ECD : ArquivoGuardado::ECF; }

// The suffix comes from nomeSped, so that text is part of a column name as well as of the
// messages: changing it would break the UPDATE in guardaGeracao.
QString colunaDataGeracao(Sped s) { return QStringLiteral("ULTIMA_DATA_GERACAO_") + nomeSped(s); }

QString colunaUsuarioGeracao(Sped s) { return QStringLiteral("USUARIO_") + nomeSped(s); }

CarimboGeracao CarimboGeracao::agora(db::Connection& c) { return {db::serverClock(c).date(), db::currentUser(c)}; }

void guardaGeracao(db::Connection& c, qint64 id, Sped sped, const QString& path)
{
    const CarimboGeracao carimbo = CarimboGeracao::agora(c);
    const auto trabalho = [&] {
        gravaArquivo(c, id, arquivoDe(sped), path);
        // Column names cannot be bound as parameters, so they are spliced in from the fixed names
        // above; the values are bound.
        db::Query q(c, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET %1 = :d, %2 = :u WHERE ID_APURACAO_CONTABIL = :id")
                           .arg(colunaDataGeracao(sped), colunaUsuarioGeracao(sped)));
        q.bind(QStringLiteral("d"), carimbo.data).bind(QStringLiteral("u"), carimbo.usuario).bind(QStringLiteral("id"), id);
        // An id that matches no row updates 0 rows and throws, which skips the commit below.
        // Inside a caller's transaction the exception reaches the caller, who must roll back.
        if (q.exec() != 1) throw korvo::Error(QStringLiteral("A apuração %1 não foi encontrada.").arg(id));
    };
    if (c.inTransaction()) {
        trabalho();
        return;
    }
    db::Transaction t(c);
    trabalho();
    t.commit();
}

bool exportaArquivo(db::Connection& c, qint64 id, Sped sped, const QString& path)
{
    // Checked before the OutputFile exists, so a closing with nothing stored never opens the
    // target path.
    if (!tamanhoArquivo(c, id, arquivoDe(sped))) return false;
    sped::OutputFile out(path);
    QIODevice& device = out.open();
    try {
        // The file can disappear between the size check and this read; that case throws, so the
        // cleanup below runs instead of a commit.
        if (!leArquivo(c, id, arquivoDe(sped), device, out.names().backup)) throw korvo::Error(mensagemSemArquivo(sped));
        out.commit({});
    } catch (...) {
        out.abandon();
        QFile::remove(out.names().backup);
        throw;
    }
    return true;
}

QString mensagemGeracaoAberta(Sped s)
{
    return s == Sped::ECD ? QStringLiteral("Operação não permitida! Não existe apuração fechada no período informado.")
                          : QStringLiteral("A Apuração Contábil precisa estar fechada para gerar o arquivo do SPED ECF!");
}

QString mensagemExportacaoAberta(Sped s)
{
    return QStringLiteral("A Apuração Contábil precisa estar fechada para exportar o arquivo do SPED %1!").arg(nomeSped(s));
}

QString mensagemSemCaminhoEcd() { return QStringLiteral("Operação não permitida! Informar o caminho do arquivo ECD."); }

QString mensagemSemCaminho() { return QStringLiteral("É necessário informar o Caminho! Por favor, verifique!"); }

QString mensagemSemTermo()
{
    return QStringLiteral("Operação não permitida!\nÉ necessário Informar o Termo de Verificação quando a Finalidade da "
                          "Escrituração for Substituta.");
}

QString mensagemSemFinalidadeEcf()
{
    return QStringLiteral("É necessário escolher uma opção para o campo Retificadora! Por favor, verifique!");
}

QString mensagemSemArquivo(Sped s)
{
    return QStringLiteral("Não foi encontrado o arquivo gerado para a transmissão do SPED %1!").arg(nomeSped(s));
}

QString mensagemExportado() { return QStringLiteral("Arquivo Exportado com sucesso!"); }

QString mensagemSemGerador(Sped s, const QString& versao)
{
    return QStringLiteral("Operação não permitida! O leiaute %1 da %2, que vale para o período desta apuração, ainda não "
                          "é gerado por este sistema.")
        .arg(versao.isEmpty() ? QStringLiteral("(desconhecido)") : versao, nomeSped(s));
}

LeiauteEcf leiauteEcf(hostdb::Routines& routines, const QDate& dataInicial, int situacaoEspecial)
{
    LeiauteEcf r;
    r.versao = routines.BuscaVersaoECF(dataInicial, situacaoEspecial);
    if (!r.versao.isEmpty()) return r;
    const hostdb::EcfYears anos = hostdb::anosEcf();
    const QString primeiro = hostdb::versaoEcf(QDate(anos.first, 1, 1), 0);
    const QString ultimo = hostdb::versaoEcf(QDate(anos.last, 1, 1), 0);
    // Each single arg call fills the lowest marker left, so the order must stay year, first year,
    // last year; the closing two-argument call then fills %4 and %5.
    r.recusa = QStringLiteral("Operação não permitida! Não há leiaute da ECF para o período desta apuração (ano-calendário "
                              "%1): este sistema gera a ECF dos anos-calendário %2 a %3, nos leiautes %4 a %5.")
                   .arg(dataInicial.isValid() ? QString::number(dataInicial.year()) : QStringLiteral("não informado"))
                   .arg(anos.first)
                   .arg(anos.last)
                   .arg(primeiro, ultimo);
    return r;
}

} // namespace closing
