#include "auditores.h"

#include "apuracaocontabildetalhe.h"

#include "closing/closingrules.h"

#include "db/dataset.h"
#include "db/displayformat.h"
#include "framework/services.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace closing {

namespace {

enum Coluna { CpfCnpj, Nome, RegistroCvm, Inicio, Fim, Colunas };

const QString kFormatoData = QStringLiteral("dd/MM/yyyy");

QString celula(const QTableWidget* g, int linha, int coluna)
{
    const QTableWidgetItem* item = g->item(linha, coluna);
    return item ? item->text().trimmed() : QString();
}

} // namespace

AuditorsPage::AuditorsPage(TF_ApuracaoContabilDetalhe* tela) : m_tela(tela)
{
    setObjectName(QStringLiteral("tsAuditores"));
    auto* v = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    btnAdicionaAuditor = new QToolButton(this);
    btnAdicionaAuditor->setObjectName(QStringLiteral("btnAdicionaAuditor"));
    btnAdicionaAuditor->setText(QStringLiteral("Adicionar"));
    btnAdicionaAuditor->setProperty(TF_ApuracaoContabilDetalhe::kAcaoGrava, true);
    btnExcluiAuditor = new QToolButton(this);
    btnExcluiAuditor->setObjectName(QStringLiteral("btnExcluiAuditor"));
    btnExcluiAuditor->setText(QStringLiteral("Excluir"));
    btnExcluiAuditor->setProperty(TF_ApuracaoContabilDetalhe::kAcaoGrava, true);
    barra->addWidget(new QLabel(QStringLiteral("Auditores independentes da apuração (empresas de grande porte; "
                                               "datas no formato dd/mm/aaaa)"),
                                this));
    barra->addStretch(1);
    barra->addWidget(btnAdicionaAuditor);
    barra->addWidget(btnExcluiAuditor);
    v->addLayout(barra);

    grdAuditores = new QTableWidget(0, Colunas, this);
    grdAuditores->setObjectName(QStringLiteral("grdAuditores"));
    grdAuditores->setHorizontalHeaderLabels({QStringLiteral("CPF/CNPJ"), QStringLiteral("Nome"),
                                             QStringLiteral("Registro CVM"), QStringLiteral("Início"),
                                             QStringLiteral("Fim")});
    grdAuditores->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAuditores->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAuditores->verticalHeader()->hide();
    grdAuditores->horizontalHeader()->setSectionResizeMode(Nome, QHeaderView::Stretch);
    grdAuditores->setColumnWidth(CpfCnpj, 150);
    grdAuditores->setColumnWidth(RegistroCvm, 110);
    grdAuditores->setColumnWidth(Inicio, 95);
    grdAuditores->setColumnWidth(Fim, 95);
    v->addWidget(grdAuditores, 1);

    connect(btnAdicionaAuditor, &QToolButton::clicked, this, [this] {
        framework::guarded([this] {
            if (!btnAdicionaAuditor->isEnabled()) return;
            const int linha = grdAuditores->rowCount();
            grdAuditores->insertRow(linha);
            for (int c = 0; c < Colunas; ++c) grdAuditores->setItem(linha, c, new QTableWidgetItem);
            m_ids.push_back(0);
            grdAuditores->setCurrentCell(linha, CpfCnpj);
        });
    });
    connect(btnExcluiAuditor, &QToolButton::clicked, this, [this] {
        framework::guarded([this] {
            const int linha = grdAuditores->currentRow();
            if (!btnExcluiAuditor->isEnabled() || linha < 0) return;
            grdAuditores->removeRow(linha);
            m_ids.erase(m_ids.begin() + linha);
        });
    });
}

void AuditorsPage::mostra(const std::vector<Auditor>& lista)
{
    grdAuditores->setRowCount(0);
    m_ids.clear();
    for (const Auditor& a : lista) {
        const int linha = grdAuditores->rowCount();
        grdAuditores->insertRow(linha);
        const QString textos[Colunas] = {a.cpfCnpj, a.nome, a.registroCvm, a.inicio.toString(kFormatoData),
                                         a.fim.toString(kFormatoData)};
        for (int c = 0; c < Colunas; ++c) grdAuditores->setItem(linha, c, new QTableWidgetItem(textos[c]));
        m_ids.push_back(a.id);
    }
}

void AuditorsPage::FormShow()
{
    db::Dataset* t = m_tela->MainTable;
    m_lidos.clear();
    if (t && t->isActive() && t->state() != db::Dataset::State::Insert)
        m_lidos = Auditors(m_tela->regras().connection()).read(t->fieldByName(QStringLiteral("ID_APURACAO_CONTABIL")).asInteger());
    mostra(m_lidos);
}

void AuditorsPage::AtivaDesativaCampos(bool aberta)
{
    grdAuditores->setEditTriggers(aberta ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    btnAdicionaAuditor->setEnabled(aberta);
    btnExcluiAuditor->setEnabled(aberta);
}

std::vector<Auditor> AuditorsPage::auditores() const
{
    std::vector<Auditor> out;
    for (int linha = 0; linha < grdAuditores->rowCount(); ++linha) {
        Auditor a;
        a.id = linha < int(m_ids.size()) ? m_ids[size_t(linha)] : 0;
        a.cpfCnpj = celula(grdAuditores, linha, CpfCnpj);
        a.nome = celula(grdAuditores, linha, Nome);
        a.registroCvm = celula(grdAuditores, linha, RegistroCvm);
        a.inicio = db::parseDate(celula(grdAuditores, linha, Inicio));
        a.fim = db::parseDate(celula(grdAuditores, linha, Fim));
        out.push_back(a);
    }
    return out;
}

void AuditorsPage::verifica() const
{
    for (int linha = 0; linha < grdAuditores->rowCount(); ++linha)
        for (int coluna : {int(Inicio), int(Fim)}) {
            const QString texto = celula(grdAuditores, linha, coluna);
            if (!texto.isEmpty() && !db::parseDate(texto).isValid())
                throw Recusa(QStringLiteral("\"%1\" não é uma data válida do auditor independente %2. Digite %3.")
                                 .arg(texto, celula(grdAuditores, linha, Nome), db::dateInputForms()),
                             coluna == Inicio ? QStringLiteral("DATA_INICIO") : QStringLiteral("DATA_FIM"));
        }
    Auditors::check(auditores());
}

void AuditorsPage::grava(qint64 apuracao) const
{
    Auditors(m_tela->regras().connection()).save(apuracao, auditores());
}

} // namespace closing
