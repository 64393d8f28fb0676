#pragma once
// The generator screen of the ECD book, one class for every layout: the layout's row
// gives its name (TF_ExportacaoECD_90, TF_ExportacaoECD_80, ... TF_exportacaoECD),
// caption, period check and the inputs it has besides the ones all share (company,
// branches, period, order, book natures, file name): from 5.00 on purpose, type, SCP
// code and hash, shown from the closing; on 3.00 and 4.00 four purposes, the
// substituted book's hash, type, SCP code, registry institution and decentralisation,
// all the user's; on 1.00 institution and decentralisation only. It
// gathers the inputs and runs the engine (ecd::Generator); the engine checks the
// inputs and the closing, and the screen puts each refusal in a message box with the
// focus on the input concerned.
//
// The closing detail screen creates it, sets the closing (vIdApuracaoContabil), the
// dates, the file name and what the layout takes from the closing (disabling them),
// shows it modally and, at the end of a run, is asked through ClosingScreenLink to
// store the file. From 5.00 on purpose, type, SCP code and hash are the closing's,
// shown locked; the older layouts take them, the registry institution and the
// decentralisation from their own inputs. The finished file is checked against its
// layout first and the outcome listed on the screen (PanelValidacao); errors never
// withhold the file.
//
// Opened for a closing, the company is the closing's and the lookup is locked; a run
// with another company is refused before any file is made.
//
// During a run the engine's progress lets the window repaint; every input is disabled
// until the run ends (an input's own queries would share the run's connection), and a
// second "&Gerar Arquivo" click meanwhile is ignored by the base screen's click guard.
#include "ecd/layouts.h"
#include "ecd/ui/closinglink.h"

#include "framework/print_form5.h"
#include "sped/validate/report.h"
#include "sped/validate/ui/validationpanel.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace db {
class Connection;
}
namespace hostdb {
class Routines;
}

namespace ecd {

class GeneratorScreen : public framework::TF_Print_Form5 {
    Q_OBJECT
public:
    GeneratorScreen(const LayoutTraits& layout, db::Connection& connection, hostdb::Routines& routines,
                    ClosingScreenLink* link, QWidget* parent = nullptr);
    ~GeneratorScreen() override;

    const LayoutTraits& layout() const { return m_layout; }

    QComboBox* DBLookupComboBox1;     // company list (Q_Empresa), key in the item data
    QPlainTextEdit* MemoFilial;       // one branch code per line
    QToolButton* b_filial;
    QLineEdit* cxDateEdit1;           // masked "99/99/9999"; empty text "  /  /    "
    QLineEdit* cxDateEdit2;
    QLineEdit* Edit2;                 // "Ordem"
    // Purpose, type, SCP code and hash: null on the 1.00 screen, which has none.
    QComboBox* CB_IndicadorTipoECD = nullptr;
    QLineEdit* EdCodigoSCP = nullptr;
    QGroupBox* rdgFinalidade = nullptr;
    QRadioButton* rdgFinalidade0 = nullptr;  // "0 - Original"
    QRadioButton* rdgFinalidade1 = nullptr;  // "1 - Substituta" ("1 - Substituta com NIRE" up to 4.00)
    QRadioButton* rdgFinalidade2 = nullptr;  // up to 4.00: "2 - Substituta sem NIRE"
    QRadioButton* rdgFinalidade3 = nullptr;  // up to 4.00: "3 - Substituta com troca de NIRE"
    QLineEdit* edtHash = nullptr;            // shown up to 4.00, hidden from 5.00 on
    // Up to 4.00: "Instituição Responsável Cadastro" and "Indicador Descentralização";
    // null from 5.00 on.
    QComboBox* registryInstitution = nullptr;
    QGroupBox* decentralisation = nullptr;
    QRadioButton* decentralisationHeadOffice = nullptr;  // "Escrituração da Matriz"
    QRadioButton* decentralisationBranch = nullptr;      // "Escrituração da Filial"
    std::array<QCheckBox*, 12> CheckBox{};  // CheckBox1 .. CheckBox12
    QLabel* lblNatureza = nullptr;          // why the boxes are enabled as they are
    QLineEdit* EditCaminho;
    QToolButton* b_caminho;           // folder button beside "Salvar em"
    framework::TsiLang* siLang;  // "siLang_" followed by the screen's name
    // After a run: "Arquivo gerado: N erros, M avisos", the problems and their export.
    sped::validate::ValidationPanel* PanelValidacao;

    // The closing whose book is generated (ID_APURACAO_CONTABIL); 0 after creation.
    double vIdApuracaoContabil = 0;

    // The company selected on the closing list screen: the lookup takes it when the
    // screen is shown (0 keeps the lookup's current company).
    qint64 empresaSelecionada = 0;

    // Inputs the caller presets.
    void setCompany(qint64 codigoEmpresa);
    qint64 company() const;
    void setDate(QLineEdit* editor, const QDate& date);
    static QDate dateOf(const QLineEdit* editor);  // invalid when empty or not a date
    QCheckBox* checkBox(int nature) const { return CheckBox[nature - 1]; }
    // The chosen purpose's item index; -1 without one (and on the 1.00 screen).
    int purpose() const;

    // Steps.
    void FormCreate() override;
    void FormShow() override;
    bool FormClose() override;
    bool FormKeyPress(QKeyEvent* event) override;
    void B_VisualizaClick() override;
    // The company was chosen: branch list, memo and book boxes follow it.
    virtual void DBLookupComboBox1CloseUp();
    // A key released in the lookup: the book boxes only.
    virtual void DBLookupComboBox1KeyUp();
    virtual void b_filialClick();
    virtual void b_caminhoClick();
    virtual void rdgFinalidadeClick();
    virtual void CB_IndicadorTipoECDCloseUp();

    // The check of the last file written.
    const sped::validate::Report& validation() const { return m_validation; }

    // The branch list of the current company (Q_filial): codes in order, 0 first.
    const QList<qint64>& branchCodes() const { return m_branchCodes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPurposeInputs(QFormLayout* form);
    void buildRegistryInputs(QFormLayout* form);
    void loadCompanies();
    void loadBranches(qint64 company);
    QString bookkeepingForm(qint64 company) const;
    qint64 closingCompany() const;  // CODIGO_EMPRESA of vIdApuracaoContabil; 0 without a closing
    void applyBookRule(const QString& form);
    QWidget* focusFor(int field) const;

    const LayoutTraits& m_layout;
    db::Connection& m_c;
    hostdb::Routines& m_routines;
    ClosingScreenLink* m_link;
    QLabel* m_progressLabel;
    QList<qint64> m_branchCodes;
    qint64 m_lastLoaded = 0;
    sped::validate::Report m_validation;
};

} // namespace ecd
