/*
 * Builds the editors and search buttons the dialogs share, converts amounts and dates between text
 * and value, and runs the search dialog; the functions keep no state of their own.
 */
#include "dialogkit.h"

#include "db/dataset.h"
#include "db/error.h"
#include "framework/formkit.h"
#include "framework/pesquisaglobal5.h"

#include <QLineEdit>
#include <QToolButton>

namespace taxbooks::ui {

QLineEdit* campo(QWidget* parent, const QString& nome, int largura, bool somenteLeitura)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    if (largura > 0) e->setMaximumWidth(largura);
    framework::followReadOnlyLook(e);
    if (somenteLeitura) {
        // Read-only fields are left out of the tab order too.
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

QToolButton* botaoPesquisa(QWidget* parent, const QString& nome, const QString& dica)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(QStringLiteral("..."));
    b->setToolTip(dica);
    b->setFixedSize(21, 21);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString valorTexto(const std::optional<db::Decimal>& v)
{
    return v ? db::formatNumber(*v, QStringLiteral(",0.00")) : QString();
}

std::optional<db::Decimal> valorDigitado(const QString& texto, const QString& rotulo)
{
    QString t = texto.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // A comma marks the Brazilian form: "1.234,56" loses its point and becomes "1234.56". Without
    // a comma the point is the decimal one, so "1.234" reads as 1.23 and not as a thousand.
    if (t.contains(u',')) t = t.remove(u'.').replace(u',', u'.');
    try {
        return db::Decimal::fromString(t).round(2);
    } catch (const std::exception&) {
        // The error carries the text as typed, not the converted one.
        throw db::InvalidValue::number(texto.trimmed(), rotulo);
    }
}

QString dataTexto(const QVariant& data)
{
    const QDate d = data.toDate();
    return !data.isNull() && d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QVariant dataDigitada(const QString& texto, const QString& rotulo)
{
    if (texto.trimmed().isEmpty()) return {};
    const QDate d = db::parseDate(texto);
    if (!d.isValid()) throw db::InvalidValue::date(texto.trimmed(), rotulo);
    return d;
}

QVariant pesquisa(QWidget* parent, const QString& sql, int coluna, const QString& ordem)
{
    // Owns the fallback dialog until Open has returned; a shared one is merely borrowed through p.
    std::unique_ptr<framework::TF_PesquisaGlobal5> proprio;
    framework::TF_PesquisaGlobal5* p = framework::F_PesquisaGlobal5;
    if (!p) {
        proprio = std::make_unique<framework::TF_PesquisaGlobal5>(parent);
        p = proprio.get();
    }
    return p->Open(sql, coluna, 1, 1, framework::pgWordSearch, ordem);
}

} // namespace taxbooks::ui
