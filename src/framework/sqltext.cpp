#include "sqltext.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace framework::sql {

int ultimaLinhaCom(const QStringList& linhas, const QString& texto)
{
    for (int i = int(linhas.size()) - 1; i >= 0; --i)
        if (linhas[i].contains(texto)) return i;
    return -1;
}

QString identificador(db::Engine engine, const QString& nomeCampo)
{
    QString nome = nomeCampo.trimmed();
    if (engine == db::Engine::PostgreSQL && nome == nome.toUpper() && nome != nome.toLower()) nome = nome.toLower();
    return u'"' + nome.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QStringList ordenaPor(QStringList linhas, const QString& campoSql, RegraWhere regra, const QString& direcao)
{
    const bool whereNoTexto = linhas.join(u'\n').contains(MarcadorWhere);
    const int o = ultimaLinhaCom(linhas, MarcadorOrderBy);
    if (o >= 0) linhas = linhas.mid(0, o);
    const bool poeWhere = (regra == RegraWhere::SeAusenteNoTexto && !whereNoTexto)
                       || (regra == RegraWhere::SeSemOrderBy && o < 0);
    if (poeWhere) linhas << MarcadorWhere;
    linhas << MarcadorOrderBy;
    linhas << QStringLiteral("ORDER BY ") + campoSql + (direcao.isEmpty() ? QString() : u' ' + direcao);
    return linhas;
}

// --- Search ----------------------------------------------------------------------

const QStringList& comparacoesPesquisa()
{
    static const QStringList c{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                               QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
                               QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    return c;
}

QStringList montaPesquisa(db::Engine engine, const QString& sql, const QString& ordem)
{
    // The derived table needs a name on PostgreSQL; it changes nothing on SQLite.
    QStringList linhas{QStringLiteral("SELECT * FROM (")};
    linhas << sql.split(u'\n');
    linhas << QStringLiteral(") PESQUISA") << MarcadorWhere << MarcadorOrderBy;
    if (!ordem.trimmed().isEmpty()) linhas << QStringLiteral("ORDER BY ") + identificador(engine, ordem);
    return linhas;
}

std::pair<QString, Parametros> condicaoPesquisa(db::Engine engine, const QString& campo, Caixa caixa,
                                                const QString& comparacao, const QString& texto)
{
    const int c = int(comparacoesPesquisa().indexOf(comparacao));
    if (c < 0) throw korvo::Error(QStringLiteral("Comparação inválida: %1").arg(comparacao));
    const bool padrao = c <= 2;  // Iniciado, Finalizado, Contendo
    const QString coluna = identificador(engine, campo);
    const db::Dialect& dialeto = db::Dialect::forEngine(engine);
    // Compared as text: the case folding and LIKE take texts on every engine. Texts
    // fold by Unicode rules and LIKE heeds case on every engine, as the typed text is
    // folded in C++: both engines give the same rows.
    const QString comoTexto = QStringLiteral("CAST(") + coluna + QStringLiteral(" AS VARCHAR(4000))");
    QString valor = texto.trimmed();
    QString expressao;
    switch (caixa) {
    case Caixa::Maiusculas:
        expressao = dialeto.upperText(comoTexto);
        valor = valor.toUpper();
        break;
    case Caixa::Minusculas:
        expressao = dialeto.lowerText(comoTexto);
        valor = valor.toLower();
        break;
    case Caixa::Identico:
        expressao = padrao ? comoTexto : coluna;
        break;
    }
    const QString parametro = QStringLiteral(":PESQUISA_TEXTO");
    QString condicao;
    if (padrao) {
        if (c == 0) valor = valor + u'%';
        else if (c == 1) valor = u'%' + valor;
        else valor = u'%' + valor + u'%';
        condicao = dialeto.like(expressao, parametro);
    } else {
        condicao = expressao + u' ' + comparacao + u' ' + parametro;
    }
    return {QStringLiteral("WHERE ") + condicao, Parametros{{QStringLiteral("PESQUISA_TEXTO"), valor}}};
}

QStringList aplicaCondicao(QStringList linhas, const QString& condicao)
{
    const int w = ultimaLinhaCom(linhas, MarcadorWhere);
    int o = ultimaLinhaCom(linhas, MarcadorOrderBy);
    int onde = w;
    if (w >= 0) {
        const int fim = o > w ? o : int(linhas.size());
        linhas.erase(linhas.begin() + w, linhas.begin() + fim);
    } else {
        onde = o >= 0 ? o : int(linhas.size());
    }
    linhas.insert(onde, MarcadorWhere);
    linhas.insert(onde + 1, condicao);
    return linhas;
}

// --- Filter ----------------------------------------------------------------------

const QStringList& operadoresFiltro()
{
    static const QStringList o{QStringLiteral("CONTENDO"),    QStringLiteral("DENTRO"),    QStringLiteral("DIFERENTE"),
                               QStringLiteral("ENTRE"),       QStringLiteral("FINALIZADO"), QStringLiteral("IGUAL"),
                               QStringLiteral("INICIADO"),    QStringLiteral("MAIOR"),      QStringLiteral("MAIOR IGUAL"),
                               QStringLiteral("MENOR"),       QStringLiteral("MENOR IGUAL"), QStringLiteral("NULO")};
    return o;
}

namespace {

QString operadorSql(const QString& operador)
{
    static const QHash<QString, QString> map{
        {QStringLiteral("IGUAL"), QStringLiteral("=")},        {QStringLiteral("DIFERENTE"), QStringLiteral("<>")},
        {QStringLiteral("MAIOR"), QStringLiteral(">")},        {QStringLiteral("MAIOR IGUAL"), QStringLiteral(">=")},
        {QStringLiteral("MENOR"), QStringLiteral("<")},        {QStringLiteral("MENOR IGUAL"), QStringLiteral("<=")},
        {QStringLiteral("ENTRE"), QStringLiteral("BETWEEN")},  {QStringLiteral("INICIADO"), QStringLiteral("LIKE")},
        {QStringLiteral("FINALIZADO"), QStringLiteral("LIKE")}, {QStringLiteral("CONTENDO"), QStringLiteral("LIKE")},
        {QStringLiteral("NULO"), QStringLiteral("IS NULL")},   {QStringLiteral("DENTRO"), QStringLiteral("IN")},
    };
    return map.value(operador.trimmed());
}

const QString& mensagemDataInvalida()
{
    static const QString m = QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA");
    return m;
}

// One typed value, as the column's kind asks.
QVariant valorDoCampo(const QString& texto, db::Field::Type tipo, const QString& campo)
{
    switch (tipo) {
    case db::Field::Type::Date:
    case db::Field::Type::DateTime: {
        const QDate d = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid() || texto.size() != 10) throw DataInvalida(mensagemDataInvalida(), texto);
        return d;
    }
    case db::Field::Type::Integer:
    case db::Field::Type::Decimal: {
        QString s = texto;
        if (s.contains(u',')) s = s.remove(u'.').replace(u',', u'.');
        try {
            if (s.isEmpty()) throw korvo::Error(QStringLiteral("vazio"));
            const db::Decimal d = db::Decimal::fromString(s);
            // A whole number beyond 64 bits stays a decimal rather than wrapping around.
            const __int128 whole = d.units() / db::Decimal::One;
            if (d.round(0) == d && whole >= std::numeric_limits<qint64>::min() && whole <= std::numeric_limits<qint64>::max())
                return QVariant(qlonglong(whole));
            return QVariant::fromValue(d);
        } catch (const korvo::Error&) {
            throw CriterioInvalido(QStringLiteral("Erro no Critério de Seleção!"),
                                   QStringLiteral("'%1' não é um número para o campo %2.").arg(texto, campo));
        }
    }
    default:
        return texto;
    }
}

} // namespace

Filtro montaFiltro(const QStringList& sql, const std::vector<Criterio>& criterios, db::Engine engine,
                   const std::vector<std::pair<QString, db::Field::Type>>& campos, const QStringList& nomesEmUso)
{
    Filtro f;
    QStringList trabalho = sql;
    const int w = ultimaLinhaCom(trabalho, MarcadorWhere);
    const int o = ultimaLinhaCom(trabalho, MarcadorOrderBy);
    if (o >= 0) {
        f.ordenacao = trabalho.mid(o);
        trabalho = trabalho.mid(0, o);
    }
    if (w >= 0 && w < trabalho.size()) trabalho = trabalho.mid(0, w);

    // Parameter names of the criteria, distinct from the statement's own.
    QString prefixo = QStringLiteral("FILTRO_");
    const auto emUso = [&](const QString& p) {
        for (const QString& n : nomesEmUso)
            if (n.startsWith(p, Qt::CaseInsensitive)) return true;
        return false;
    };
    while (emUso(prefixo)) prefixo += QStringLiteral("X_");

    int n = 0;
    for (const Criterio& c : criterios) {
        ++n;
        const QString nomeCampo = c.campo.trimmed();
        const auto campo = std::find_if(campos.begin(), campos.end(), [&](const auto& p) {
            return p.first.compare(nomeCampo, Qt::CaseInsensitive) == 0;
        });
        if (nomeCampo.isEmpty() || campo == campos.end())
            throw CriterioInvalido(QStringLiteral("Erro no Critério de Seleção!"),
                                   QStringLiteral("Campo desconhecido: %1").arg(nomeCampo));
        const QString operador = c.operador.trimmed();
        const QString opSql = operadorSql(operador);
        if (opSql.isEmpty())
            throw CriterioInvalido(QStringLiteral("Erro no Critério de Seleção!"),
                                   QStringLiteral("Operador desconhecido: %1").arg(operador));
        QString conector;
        if (!f.temCriterio) {
            trabalho << MarcadorWhere << QStringLiteral("WHERE ");
        } else {
            const QString k = c.conector.trimmed();
            if (k == QLatin1String("E")) conector = QStringLiteral("AND ");
            else if (k == QLatin1String("OU")) conector = QStringLiteral("OR ");
            else
                throw CriterioInvalido(QStringLiteral("Erro no Critério de Seleção!"),
                                       QStringLiteral("Conector desconhecido: %1").arg(k));
        }
        f.temCriterio = true;

        const QString nomeParam = prefixo + QString::number(n);
        const auto param = [&](const QString& nome, const QString& texto) {
            QString valor = texto.trimmed();
            if (operador == QLatin1String("INICIADO")) valor = valor + u'%';
            else if (operador == QLatin1String("FINALIZADO")) valor = u'%' + valor;
            else if (operador == QLatin1String("CONTENDO")) valor = u'%' + valor + u'%';
            f.parametros.push_back({nome, valorDoCampo(valor, campo->second, campo->first)});
            return u':' + nome;
        };
        const QString coluna = identificador(engine, campo->first);
        QString linha = conector + coluna + u' ' + opSql;
        if (opSql == QLatin1String("LIKE")) {
            // Case matters on every engine, as PostgreSQL's LIKE has it.
            linha = conector + db::Dialect::forEngine(engine).like(coluna, param(nomeParam, c.valor1));
        } else if (operador == QLatin1String("NULO")) {
            // no value
        } else if (operador == QLatin1String("ENTRE")) {
            const QString de = param(nomeParam + QStringLiteral("_A"), c.valor1);
            const QString ate = param(nomeParam + QStringLiteral("_B"), c.valor2);
            linha += u' ' + de + QStringLiteral(" AND ") + ate;
        } else if (operador == QLatin1String("DENTRO")) {
            QStringList nomes;
            const QStringList itens = c.valor1.split(u',');
            for (int i = 0; i < itens.size(); ++i)
                nomes << param(nomeParam + u'_' + QString::number(i + 1), itens[i]);
            linha += QStringLiteral(" (") + nomes.join(QStringLiteral(", ")) + u')';
        } else {
            linha += u' ' + param(nomeParam, c.valor1);
        }
        trabalho << linha;
    }
    f.linhas = trabalho;
    return f;
}

} // namespace framework::sql
