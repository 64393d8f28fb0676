// The list screens the entry points open.
#include "screens.h"

#include "closing/ui/apuracaocontabil.h"
#include "history/historico.h"

namespace host::plugin {

QWidget* createApuracaoContabil(QWidget* owner) { return new closing::TF_ApuracaoContabil(owner); }

QWidget* createHistorico(QWidget* owner) { return new history::TF_Historico(owner); }

} // namespace host::plugin
