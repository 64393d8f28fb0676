#include "utilities.h"

#include "datamodule.h"
#include "db/query.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "hostdb/routines.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <cmath>
#include <limits>

namespace host {

namespace {

// Keeps a read-only combo box from changing: it still takes the focus and shows its
// text, but opens no list and takes no keys or wheel turns that would change it.
class ReadOnlyComboFilter : public QObject {
public:
    using QObject::QObject;
    static ReadOnlyComboFilter* instance()
    {
        static ReadOnlyComboFilter* f = new ReadOnlyComboFilter(qApp);
        return f;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key != Qt::Key_Tab && key != Qt::Key_Backtab;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

void setBackground(QWidget* w, const QColor& color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, color);
    w->setPalette(p);
}

QColor menuColour()
{
    return QApplication::palette("QMenu").color(QPalette::Window);
}

bool toBoolean(const QVariant& v, bool& ok)
{
    ok = true;
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong: return v.toLongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        bool num = false;
        const double d = s.toDouble(&num);
        if (num) return d != 0.0;
        break;
    }
    default:
        break;
    }
    ok = false;
    return false;
}

bool isNullValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return true;
    return v.metaType().id() == QMetaType::QString && v.toString().isNull();
}

// The text form of a value, exact for decimals.
QString textOf(const QVariant& v)
{
    if (isNullValue(v)) return {};
    if (v.metaType() == QMetaType::fromType<db::Decimal>()) return v.value<db::Decimal>().toString();
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(QString::fromLatin1(kDateFormat));
    return v.toString();
}

QString typeName(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QStringLiteral("Null");
    return QString::fromLatin1(v.metaType().name());
}

} // namespace

bool isSqlIdentifier(const QString& name, int maxParts)
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,127}$"));
    const QStringList parts = name.split(u'.');
    if (parts.isEmpty() || parts.size() > maxParts) return false;
    for (const QString& p : parts)
        if (!part.match(p).hasMatch()) return false;
    return true;
}

bool isSafeCondition(const QString& c)
{
    int depth = 0;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const QChar ch = c[i];
        if (ch == u'\'' || ch == u'"') {
            const qsizetype close = c.indexOf(ch, i + 1);
            if (close < 0) return false;
            i = close;
            continue;
        }
        if (ch == u';') return false;
        if (ch == u'-' && i + 1 < c.size() && c[i + 1] == u'-') return false;
        if (ch == u'/' && i + 1 < c.size() && c[i + 1] == u'*') return false;
        if (ch == u'(') ++depth;
        if (ch == u')' && --depth < 0) return false;
    }
    return depth == 0;
}

QString NomeEmpresa(double codigoEmpresa)
{
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    db::Query q(dataBase(), QStringLiteral("select RAZAO_SOCIAL NOME from KORVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.bind(QStringLiteral("empresa"), codigoEmpresa);
    q.open();
    return q.next() ? q.text(QStringLiteral("NOME")).toUpper() : QString();
}

std::optional<QImage> LogotipoEmpresa()
{
    try {
        db::Connection& c = dataBase();
        const qint64 empresa = framework::routines(c).GET_EMPRESA();
        db::Query q(c, QStringList{QStringLiteral("SELECT LOGOTIPO FROM KORVO_FIS.EMPRESA"),
                                   QStringLiteral(" WHERE CODIGO_EMPRESA = :empresa")});
        q.bind(QStringLiteral("empresa"), empresa);
        q.open();
        if (!q.next() || q.isNull(0)) return std::nullopt;
        QImage image;
        if (!image.loadFromData(q.value(0).toByteArray()) || image.isNull()) return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;  // a missing logo is never an error
    }
}

QString UsuarioAtual() { return db::currentUser(dataBase()); }

QStringList BuscaCampoSql(const QString& tabela, const QString& campo, const QString& campoChave, const QString& condicao)
{
    if (!isSqlIdentifier(tabela) || !isSqlIdentifier(campo) || !isSqlIdentifier(campoChave))
        throw korvo::Error(QStringLiteral("Nome de tabela ou campo inválido."),
                           QStringLiteral("BuscaCampo(%1, %2, %3)").arg(tabela, campo, campoChave));
    QStringList sql{QStringLiteral("SELECT ") + campo + QStringLiteral(" FROM ") + tabela + QStringLiteral(" WHERE ")
                    + campoChave + QStringLiteral(" = :1")};
    if (!condicao.isEmpty()) {
        if (!isSafeCondition(condicao))
            throw korvo::Error(QStringLiteral("Condição de pesquisa inválida."), condicao);
        sql << QStringLiteral("AND (") + condicao + u')';
    }
    return sql;
}

QVariant BuscaCampo(const QString& tabela, const QString& campo, const QString& campoChave, const QVariant& valorChave,
                    const QString& condicao, const QVariantMap& parametros)
{
    db::Query q(dataBase(), BuscaCampoSql(tabela, campo, campoChave, condicao));
    const int type = valorChave.metaType().id();
    if (!valorChave.isValid() || valorChave.isNull()) q.bindNull(QStringLiteral("1"));
    else if (type == QMetaType::QDate || type == QMetaType::QDateTime) q.bind(QStringLiteral("1"), valorChave);
    else q.bind(QStringLiteral("1"), valorChave.toString());
    for (auto it = parametros.begin(); it != parametros.end(); ++it) q.bind(it.key(), it.value());
    q.open();
    if (!q.next()) return {};
    return q.value(0);
}

QVariant EmpresaAtual()
{
    return QVariant(qint64(framework::routines(dataBase()).GET_EMPRESA()));
}

qint64 ProximoValorSequencia(const QString& sequencia)
{
    const QString name = sequencia.trimmed();
    const QString message = QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!");
    try {
        if (!isSqlIdentifier(name)) throw korvo::Error(message);
        db::Connection& c = dataBase();
        db::Query q(c, c.dialect().nextSequenceValueSql(name));
        q.open();
        if (!q.next()) throw korvo::Error(message);
        return q.integer(0);
    } catch (const std::exception& e) {
        throw korvo::Error(message, QString::fromUtf8(e.what()));
    }
}

double ProximoCodigo(const QString& campo, const QString& tabela)
{
    try {
        const QString column = campo.trimmed();
        const QString table = tabela.trimmed();
        if (!isSqlIdentifier(column) || !isSqlIdentifier(table)) return 0;
        db::Query q(dataBase(), QStringLiteral("SELECT COALESCE(MAX(") + column + QStringLiteral("),0)+1 SEQUENCIAL FROM ")
                                    + table);
        q.open();
        return q.next() ? q.value(0).toDouble() : 0;
    } catch (...) {
        return 0;
    }
}

void HabilitaCampo(QWidget* editor, bool editavel)
{
    if (!editor) return;
    // Memos keep their place in the tab order when read-only; the other editors leave it.
    bool memo = false;
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setReadOnly(!editavel);
    else if (auto* t = qobject_cast<QTextEdit*>(editor)) t->setReadOnly(!editavel), memo = true;
    else if (auto* p = qobject_cast<QPlainTextEdit*>(editor)) p->setReadOnly(!editavel), memo = true;
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(editor)) s->setReadOnly(!editavel);  // dates, calculator edits
    else if (auto* c = qobject_cast<QComboBox*>(editor)) {
        if (c->lineEdit()) c->lineEdit()->setReadOnly(!editavel);
        if (editavel) c->removeEventFilter(ReadOnlyComboFilter::instance());
        else c->installEventFilter(ReadOnlyComboFilter::instance());
        c->setProperty("readOnly", !editavel);
    } else {
        return;
    }
    if (editavel) {
        editor->setEnabled(true);
        editor->setFocusPolicy(Qt::StrongFocus);
        setBackground(editor, Qt::white);
    } else {
        if (!memo) editor->setFocusPolicy(Qt::ClickFocus);  // out of the tab order, still selectable
        setBackground(editor, menuColour());
    }
}

QDateTime DataServidor() { return db::serverClock(dataBase()); }

void LimpaClausulaIn(int chave)
{
    db::Query q(dataBase(), QStringLiteral("DELETE FROM KORVO.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.bind(QStringLiteral("Chave"), chave);
    q.exec();
}

void InsereClausulaIn(int chave, const QVariant& valor)
{
    QString column;
    QVariant bound = valor;
    if (valor.isValid() && !valor.isNull()) {
        switch (valor.metaType().id()) {
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::ULongLong:  // a positive BIGINT of PostgreSQL, as Qt reads it
            if (valor.toULongLong() > quint64(std::numeric_limits<qint64>::max())) break;
            [[fallthrough]];
        case QMetaType::LongLong:  // an integer column as Qt reads it
        case QMetaType::Float:
        case QMetaType::Double:
        case QMetaType::UChar:
            column = QStringLiteral("NUMERO ) ");
            if (valor.metaType().id() == QMetaType::Float) bound = valor.toDouble();
            else if (valor.metaType().id() != QMetaType::Double) bound = valor.toLongLong();
            break;
        case QMetaType::QDate:
            column = QStringLiteral("DATA )");
            break;
        case QMetaType::QDateTime: {
            column = QStringLiteral("DATA )");
            const QDateTime dt = valor.toDateTime();
            if (dt.time() == QTime(0, 0)) bound = dt.date();
            break;
        }
        case QMetaType::QString:
            column = QStringLiteral("CARACTER ) ");
            break;
        case QMetaType::QByteArray:
            column = QStringLiteral("CARACTER ) ");
            bound = QString::fromLatin1(valor.toByteArray());
            break;
        default:
            if (valor.metaType() == QMetaType::fromType<db::Decimal>()) column = QStringLiteral("NUMERO ) ");
            break;
        }
    }
    if (column.isEmpty()) throw korvo::Error(QStringLiteral("Tipo de dado inválido!"), typeName(valor));
    db::Query q(dataBase(), QStringList{QStringLiteral("INSERT INTO KORVO.CLAUSULA_IN ( CHAVE , "), column,
                                        QStringLiteral("VALUES ( :CHAVE , :DADOS )")});
    q.bind(QStringLiteral("CHAVE"), chave);
    if (valor.metaType() == QMetaType::fromType<db::Decimal>()) q.bind(QStringLiteral("DADOS"), valor.value<db::Decimal>());
    else q.bind(QStringLiteral("DADOS"), bound);
    q.exec();
}

qint64 EmpresaDaFilial(double codigo)
{
    // The branch mapping comes first; the first row answers.
    db::Query q(dataBase(), QStringList{
                                QStringLiteral(" select codigo_empresa from ( "),
                                QStringLiteral("                   select codigo_empresa, 1 ordem "),
                                QStringLiteral("                     from korvo_fis.filial "),
                                QStringLiteral("                    where codigo_empresa_filial = :codigo_empresa "),
                                QStringLiteral("      union all "),
                                QStringLiteral("                   select codigo_empresa, 2 ordem "),
                                QStringLiteral("                     from korvo_fis.empresa "),
                                QStringLiteral("                    where codigo_empresa = :codigo_empresa "),
                                QStringLiteral(" ) x order by ordem, codigo_empresa "),
                            });
    if (!std::isfinite(codigo) || codigo != std::floor(codigo)) return 0;  // no company has such a code
    q.bind(QStringLiteral("codigo_empresa"), qint64(codigo));
    q.open();
    return q.next() ? q.integer(0) : 0;
}

QVariant IIf(const QVariant& condicao, const QVariant& seVerdadeiro, const QVariant& seFalso)
{
    bool ok = false;
    const bool b = toBoolean(condicao, ok);
    if (!ok)
        throw korvo::Error(QStringLiteral("Não foi possível converter um valor do tipo (%1) para o tipo (Boolean).")
                               .arg(typeName(condicao)));
    return b ? seVerdadeiro : seFalso;
}

bool RegistroAlterado(const db::Dataset* dataset)
{
    if (!dataset || !dataset->isActive()) return false;
    const db::Dataset::State state = dataset->state();
    if (state != db::Dataset::State::Insert && dataset->isEmpty()) return false;
    for (int i = 0; i < dataset->fieldCount(); ++i) {
        const db::Field& f = dataset->field(i);
        if (f.type() == db::Field::Type::Blob || f.type() == db::Field::Type::Memo) {
            if (f.isModified()) return true;
            continue;
        }
        if (state == db::Dataset::State::Edit) {
            if (textOf(f.value()) != textOf(f.oldValue())) return true;
        } else if (state == db::Dataset::State::Insert) {
            if (!isNullValue(f.value())) return true;
        }
    }
    return false;
}

} // namespace host
