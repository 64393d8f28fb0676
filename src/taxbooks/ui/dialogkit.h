#pragma once
// Small pieces shared by the dialogs of the page "IRPJ e CSLL": editors and buttons
// named for the tests, amounts and dates as the user reads and types them, and the
// shared search dialog.
#include "db/decimal.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QLineEdit;
class QToolButton;
class QWidget;

namespace framework {
class TF_PesquisaGlobal5;
}

namespace taxbooks::ui {

QLineEdit* campo(QWidget* parent, const QString& nome, int largura = 0, bool somenteLeitura = false);
QToolButton* botaoPesquisa(QWidget* parent, const QString& nome, const QString& dica);

// ",0.00": thousands grouped, two places; empty for no value.
QString valorTexto(const std::optional<db::Decimal>& v);
// A typed amount ("1.234,56" or "1234.56") rounded to cents, none when empty;
// db::InvalidValue naming the field by its caption when it is not a number.
std::optional<db::Decimal> valorDigitado(const QString& texto, const QString& rotulo = {});
QString dataTexto(const QVariant& data);
// A typed date in any form db::parseDate reads, null when empty; db::InvalidValue naming
// the field by its caption when it is no date.
QVariant dataDigitada(const QString& texto, const QString& rotulo);

// Opens the shared search dialog (or one of its own when the library's is not there)
// and returns the chosen row's column, null when the user cancelled.
QVariant pesquisa(QWidget* parent, const QString& sql, int coluna, const QString& ordem = {});

} // namespace taxbooks::ui
