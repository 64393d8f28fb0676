#include "closing.h"

namespace ecf {

Closing readClosing(db::Connection& c, qint64 company, qint64 closingId)
{
    const std::optional<Closing> read = Closing::read(c, closingId);
    if (!read) throw korvo::Error(QStringLiteral("A apuração contábil %1 não foi encontrada.").arg(closingId));
    const Closing& closing = *read;

    const QString prefix = QStringLiteral("Não é possível gerar o arquivo do SPED ECF: ");
    const QString fix = QStringLiteral(" Corrija o cadastro e gere o arquivo novamente.");
    if (closing.company() != company)
        throw korvo::Error(prefix + QStringLiteral("a apuração contábil %1 é da empresa %2, não da empresa %3.")
                                        .arg(closingId).arg(closing.company()).arg(company));
    if (!closing.start().isValid() || !closing.end().isValid() || closing.end() < closing.start())
        throw korvo::Error(prefix + QStringLiteral("a apuração contábil %1 não tem um período válido (data inicial e data final).")
                                        .arg(closingId));
    if (closing.isNull("EMPRESA_CODIGO_EMPRESA"))
        throw korvo::Error(prefix + QStringLiteral("a empresa %1 da apuração contábil não está cadastrada.").arg(company));
    if (!closing.filled("EMPRESA_CEP"))
        throw korvo::Error(prefix + QStringLiteral("a empresa %1 não tem CEP no cadastro, e o registro 0000 precisa do CEP e da cidade da empresa.")
                                        .arg(company) + fix);
    if (closing.isNull("CEP_CEP"))
        throw korvo::Error(prefix + QStringLiteral("o CEP %1 da empresa %2 não existe no cadastro de CEPs, e o registro 0000 precisa do CEP e da cidade da empresa.")
                                        .arg(closing.text("EMPRESA_CEP")).arg(company) + fix);
    if (closing.isNull("CIDADE_ID"))
        throw korvo::Error(prefix + QStringLiteral("o CEP %1 da empresa %2 não tem cidade no cadastro, e o registro 0000 precisa do CEP e da cidade da empresa.")
                                        .arg(closing.text("EMPRESA_CEP")).arg(company) + fix);
    return closing;
}

PeriodFlags periodFlags(const Closing& closing)
{
    PeriodFlags f;
    f.start = closing.start();
    f.end = closing.end();
    f.formaApuracao = closing.text("ECF_FORMA_APURACAO").trimmed();
    // The opening line carries the monthly estimate only for an annual closing.
    f.mesBalRed = f.formaApuracao == u"A" ? closing.text("ECF_MES_BAL_RED").trimmed() : QString();
    f.formaTribPer = closing.text("ECF_FORMA_TRIB_PER").trimmed();
    f.formaTributacao = int(closing.integer("ECF_FORMA_TRIBUTACAO").value_or(0));
    f.tipEscPre = closing.text("ECF_TIP_ESC_PRE").trimmed();
    return f;
}

} // namespace ecf
