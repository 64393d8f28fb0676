#pragma once
// The list screens the entry points open. Each function creates a fresh screen owned by
// the caller (ExibeTela destroys or adopts it).
class QWidget;

namespace host::plugin {

QWidget* createApuracaoContabil(QWidget* owner);
QWidget* createHistorico(QWidget* owner);

} // namespace host::plugin
