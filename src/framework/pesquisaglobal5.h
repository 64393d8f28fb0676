#pragma once
// The shared search dialog of the list screens (one instance for the whole library,
// created when the library loads and freed by LibExit).
//
// For now this is only the shell that the library's life cycle needs: a dialog with its
// name and caption. The search itself (statement rewriting around the WHERE and ORDER BY
// marker lines, the result grid) is added with the screen framework.
#include <QDialog>

namespace framework {

class TF_PesquisaGlobal5 : public QDialog {
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
};

// The single instance (null before the library loads and after LibExit).
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

} // namespace framework
