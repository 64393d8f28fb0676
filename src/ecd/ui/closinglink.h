#pragma once
// What the ECD generator screen asks of the closing detail screen that opens it: the
// status window ("Aguarde..." / "Gerando arquivo ECD") and storing the finished file
// into the closing. The closing detail screen implements it; the generator screen only
// holds a pointer (it may be null when the screen is used on its own).
#include <QString>

namespace ecd {

class ClosingScreenLink {
public:
    virtual ~ClosingScreenLink() = default;
    // Stores the finished book, written to `file`, into the closing.
    virtual void GravaArquivoECD(const QString& file) = 0;
    // ativa: shows the status window with "Gerando arquivo " + tipoArquivo; otherwise
    // hides it when it is shown.
    virtual void mostraMensagem(bool ativa, const QString& tipoArquivo) = 0;
};

} // namespace ecd
