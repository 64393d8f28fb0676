#pragma once
// TF_ExportacaoECD_90: the generator screen of the current layout (9.00), the book of a
// closing.
#include "ecd/ui/generatorscreen.h"

namespace ecd {

class TF_ExportacaoECD_90 : public GeneratorScreen {
public:
    TF_ExportacaoECD_90(db::Connection& connection, hostdb::Routines& routines, ClosingScreenLink* link,
                        QWidget* parent = nullptr)
        : GeneratorScreen(*layoutFor(QStringLiteral("9.00")), connection, routines, link, parent)
    {
    }
};

} // namespace ecd
