// The generator screen of the older ECD layouts: one class whose name, caption, period
// check and inputs follow the layout, on generated host data.
#include "ecd/ui/generatorscreen.h"
#include "testdb.h"

#include "framework/prompter.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records what the screen reports while it generates. Only calls with ativa true are kept, so
// notices lists the messages that were opened, in order, and the calls that close them leave no
// trace. A tipoArquivo of "ECD..." is stored as "Gerando arquivo ECD...".
struct Link : ecd::ClosingScreenLink {
    QStringList notices;
    void GravaArquivoECD(const QString&) override {}
    void mostraMensagem(bool ativa, const QString& tipoArquivo) override
    {
        if (ativa) notices << QStringLiteral("Gerando arquivo ") + tipoArquivo;
    }
};

// A null box gives an empty list, because the loop tests the pointer before it calls count(). A
// combo box the layout leaves out therefore compares equal to an empty expected list.
QStringList itemsOf(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Each button becomes "objectName=text", so one list comparison covers names, captions and order
// together. A null group gives an empty list, the same as a group the layout does not have.
QStringList buttonsOf(const QWidget* group)
{
    QStringList out;
    if (group)
        for (const QRadioButton* b : group->findChildren<QRadioButton*>()) out << b->objectName() + "=" + b->text();
    return out;
}

// The database is built once and shared by the tests of the suite, while routines, prompter and
// link are new for each test, so prompts and notices do not carry over from one test to the next.
class OlderLayoutScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<testdb::FreshDatabase>(db::Engine::SQLite);
        hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        options.createSchema = true;
        hostdb::generate(s_db->connection(), options);
    }
    static void TearDownTestSuite() { s_db.reset(); }

    // The company is selected before show(), so the screen already has it when it appears. The
    // screen is given the fixture's routines and link by reference and pointer, so it must be
    // destroyed before the fixture; the tests keep it in a local variable.
    std::unique_ptr<ecd::GeneratorScreen> screen(const QString& version)
    {
        const ecd::LayoutTraits* layout = ecd::layoutFor(version);
        EXPECT_NE(layout, nullptr) << version.toStdString();
        auto s = std::make_unique<ecd::GeneratorScreen>(*layout, s_db->connection(), routines, &link);
        s->empresaSelecionada = 1;
        s->show();
        return s;
    }

    static std::unique_ptr<testdb::FreshDatabase> s_db;
    // Evaluated each time a fixture object is built, which googletest does after SetUpTestSuite,
    // so s_db is already filled here.
    hostdb::LocalRoutines routines{s_db->connection()};
    framework::ScriptedPrompter prompter;
    Link link;
};

std::unique_ptr<testdb::FreshDatabase> OlderLayoutScreens::s_db;

// Compared character by character with the combo box: the space after "Banco Central" and the
// missing one after "04 -" are part of the expected text.
const QStringList kInstitutions{"01 - Banco Central ", "02 - Superintendência de Seguros Privados - Susep",
                                "03 - Comissão de Valores Mobiliários - CVM",
                                "04 -Agência Nacional de Transportes Terrestres - ANTT"};
// Written in the "objectName=text" form that buttonsOf returns.
const QStringList kDecentralisation{"decentralisationHeadOffice=Escrituração da Matriz",
                                    "decentralisationBranch=Escrituração da Filial"};

TEST_F(OlderLayoutScreens, NameCaptionAndInputsFollowTheLayout)
{
    struct Case {
        QString version;
        QString name;
        QString caption;
        QStringList purposes;   // the purpose radio group, empty when the screen has none
        bool hashShown;
        // The type indicator combo and the SCP code field come and go together, so one flag serves
        // both.
        bool typeAndScp;
        bool registry;          // institution and decentralisation
    };
    const std::vector<Case> cases = {
        {"4.00", "F_ExportacaoECD_40", "Escrituração Contábil Digital Versão 4.0",
         {"rdgFinalidade0=0 - Original", "rdgFinalidade1=1 - Substituta com NIRE", "rdgFinalidade2=2 - Substituta sem NIRE",
          "rdgFinalidade3=3 - Substituta com troca de NIRE"},
         true, true, true},
        {"3.00", "F_ExportacaoECD_30", "Escrituração Contábil Digital Versão 3.0",
         {"rdgFinalidade0=0 - Original", "rdgFinalidade1=1 - Substituta com NIRE", "rdgFinalidade2=2 - Substituta sem NIRE",
          "rdgFinalidade3=3 - Substituta com troca de NIRE"},
         true, true, true},
        {"1.00", "F_exportacaoECD", "Escrituração Contábil Digital", {}, false, false, true},
        {"8.00", "F_ExportacaoECD_80", "Escrituração Contábil Digital Versão 8.0",
         {"rdgFinalidade0=0 - Original", "rdgFinalidade1=1 - Substituta"}, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version.toStdString());
        auto s = screen(k.version);
        EXPECT_EQ(s->objectName(), k.name);
        EXPECT_EQ(s->windowTitle(), k.caption);
        EXPECT_EQ(s->B_Visualiza->text(), QStringLiteral("&Gerar Arquivo"));
        // When the group is missing, findChild returns null and buttonsOf turns that into an empty
        // list, which is what the 1.00 case expects.
        EXPECT_EQ(buttonsOf(s->findChild<QGroupBox*>(QStringLiteral("rdgFinalidade"))), k.purposes);
        auto* hash = s->findChild<QLineEdit*>(QStringLiteral("edtHash"));
        // isVisible() is true only once the window itself is shown, which screen() has done. A
        // missing field and a hidden one both count as not shown.
        EXPECT_EQ(hash && hash->isVisible(), k.hashShown);
        EXPECT_EQ(s->findChild<QComboBox*>(QStringLiteral("CB_IndicadorTipoECD")) != nullptr, k.typeAndScp);
        EXPECT_EQ(s->findChild<QLineEdit*>(QStringLiteral("EdCodigoSCP")) != nullptr, k.typeAndScp);
        EXPECT_EQ(itemsOf(s->findChild<QComboBox*>(QStringLiteral("registryInstitution"))),
                  k.registry ? kInstitutions : QStringList());
        EXPECT_EQ(buttonsOf(s->findChild<QGroupBox*>(QStringLiteral("decentralisation"))),
                  k.registry ? kDecentralisation : QStringList());
        // Without a purpose group purpose() is -1; with one, the original (0) is selected from the
        // start.
        EXPECT_EQ(s->purpose(), k.purposes.isEmpty() ? -1 : 0);
        // Nothing is cut: the window is at least what its contents need, the tool button
        // as wide as its caption.
        EXPECT_GE(s->width(), s->minimumSizeHint().width());
        EXPECT_GE(s->height(), s->minimumSizeHint().height());
        EXPECT_GE(s->B_Visualiza->width(), s->B_Visualiza->sizeHint().width());
        s->grab().save(testdb::artifactsDir() + QStringLiteral("/%1.png").arg(k.name));
    }
}

// Every purpose that replaces a book asks for the replaced book's hash; the original
// clears and locks it again.
TEST_F(OlderLayoutScreens, EverySubstitutePurposeOpensTheHash)
{
    auto s = screen(QStringLiteral("4.00"));
    for (QRadioButton* b : {s->rdgFinalidade1, s->rdgFinalidade2, s->rdgFinalidade3}) {
        SCOPED_TRACE(b->objectName().toStdString());
        // Going back to the original before each substitute makes sure the field is opened by the
        // click on b and is not still open from the previous round.
        s->rdgFinalidade0->click();
        EXPECT_FALSE(s->edtHash->isEnabled());
        b->click();
        EXPECT_TRUE(s->edtHash->isEnabled());
        s->edtHash->setText(QStringLiteral("ABC"));
        EXPECT_EQ(s->purpose(), b == s->rdgFinalidade1 ? 1 : b == s->rdgFinalidade2 ? 2 : 3);
    }
    // The last round left "ABC" in the field, so this click has a text to clear as well as a field
    // to lock.
    s->rdgFinalidade0->click();
    EXPECT_TRUE(s->edtHash->text().isEmpty());
    EXPECT_FALSE(s->edtHash->isEnabled());
}

// The period check belongs to the layout: 3.00 to 9.00 refuse a book before 2014 with
// the warning, before anything else; 1.00 has none.
TEST_F(OlderLayoutScreens, PeriodCheckOnlyWhereTheLayoutHasIt)
{
    const QString message = QStringLiteral("Período não permitido nesta versão. Para datas até 31/12/2013 utilizar a "
                                           "versão anterior específica para o período!");
    // The order matters: link.notices is not cleared between rounds, and 4.00 must leave it empty
    // for the exact comparison in the 1.00 round to hold.
    for (const char* version : {"4.00", "1.00"}) {
        SCOPED_TRACE(version);
        // Both rounds share one prompter, and the checks below read its first entry, so the
        // prompts of the previous round have to go.
        prompter.clear();
        const QString dir = testdb::tempDir();
        auto s = screen(QLatin1String(version));
        s->setDate(s->cxDateEdit1, QDate(2012, 1, 1));
        s->setDate(s->cxDateEdit2, QDate(2012, 12, 31));
        s->Edit2->setText(QStringLiteral("1"));
        s->EditCaminho->setText(dir + "/ECD.txt");
        s->B_Visualiza->click();
        // ASSERT rather than EXPECT, because the next lines index the first prompt.
        ASSERT_FALSE(prompter.shown().isEmpty());
        const bool refused = prompter.shown()[0].text == message;
        EXPECT_EQ(refused, QLatin1String(version) != QLatin1String("1.00")) << prompter.shown()[0].text.toStdString();
        if (refused) {
            EXPECT_EQ(int(prompter.shown()[0].icon), int(framework::Icon::Warning));
            EXPECT_TRUE(link.notices.isEmpty());
        } else {
            // The 1.00 screen's notice.
            EXPECT_EQ(link.notices, QStringList{QStringLiteral("Gerando arquivo ECD...")});
        }
        // Holds in both rounds: 4.00 stops at the period warning, and 1.00 opens its notice but
        // ends with a different prompt and no file.
        EXPECT_FALSE(QFileInfo::exists(dir + "/ECD.txt"));
    }
}

} // namespace
