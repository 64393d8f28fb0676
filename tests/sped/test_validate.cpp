// The SPED validator: the engines' layout tables agree with the reference it reads; the
// files the engines write for the generated demo data pass; each corruption of a correct
// book or ECF is caught at its line, register and field; the command's exit codes.
#include "testdb.h"

#include "ecd/generator.h"
#include "ecd/layouts.h"
#include "ecf/layout.h"
#include "ecf/worker.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"
#include "sped/validate/validator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace sped::validate;

namespace {

// --- the layout tables ------------------------------------------------------------

// Field names the reference spells otherwise in some of its layouts, by the engine's name.
const std::map<QByteArray, QList<QByteArray>> kReferenceSpellings = {
    {"QTD_LIN", {"QTD_LIN_0", "QTD_LIN_M"}},      // the engine calls every block count QTD_LIN; the
                                                  // reference repeats block M's name for block V
    {"LECF", {"NOME_ESC"}},                       // ECF 0000 up to layout 0004
    {"IND_ECOM_TI", {"IND_E_COM_TI", "IND_E-COM_TI"}},  // ECF 0020 up to layout 0004
    {"NIVEL", {"NÍVEL"}},                         // ECF J050 of layout 0004 and of the manuals of 11 and 12
    {"POSSUI_CEBAS", {"POSSUI_CEBRAS"}},          // ECF 0020 of layout 0012: the manual's table
                                                  // misspells the name its rules use
    // The older ECD layouts' names as their manuals give them, where the reference
    // repeats the names of the newer layouts' fields in the same place.
    {"COD_ENT_REF", {"COD_PLAN_REF"}},            // ECD I051 up to 7.00
    {"VL_CTA", {"VL_CTA_FIN"}},                   // ECD J100 up to 6.00, J150 up to 7.00
    {"IND_DC_CTA", {"IND_DC_CTA_FIN"}},           // ECD J150 of 7.00
    {"IND_GRP_DRE", {"IND_GRP_DRE_FIN"}},         // ECD J150 of 7.00
    {"IND_DC_BAL", {"IND_DC_CTA_FIN"}},           // ECD J100 up to 6.00
    {"IND_DC_BAL_INI", {"IND_DC_CTA_INI"}},
    {"IND_VL", {"IND_GRP_DRE_FIN"}},              // ECD J150 up to 6.00
    {"VL_CTA_ULT_DRE", {"VL_CTA_INI"}},
    {"IND_VL_ULT_DRE", {"IND_GRP_DRE_INI"}},
    {"IDENT_CPF", {"IDENT_CPF_CNPJ"}},            // ECD J930 up to 4.00
};

bool sameName(const QByteArray& engine, const QByteArray& reference)
{
    if (engine == reference) return true;
    const auto spellings = kReferenceSpellings.find(engine);
    return spellings != kReferenceSpellings.end() && spellings->second.contains(reference);
}

void expectSameFields(const sped::Layout& engine, Kind kind, const QString& version)
{
    const LayoutDef* reference = Catalog::instance().layout(kind, version);
    ASSERT_NE(reference, nullptr) << qPrintable(version);
    for (const QByteArray& reg : engine.registers()) {
        SCOPED_TRACE((kindName(kind) + u' ' + version + u' ' + QString::fromLatin1(reg)).toStdString());
        const RegisterDef* def = reference->find(reg.constData());
        ASSERT_NE(def, nullptr);
        if (def->variable) continue;  // I550/I555: the columns I510 declares
        QList<QByteArray> names;
        for (const FieldDef& f : def->fields) names << f.name;
        const QList<QByteArray>& ours = *engine.fields(reg.constData());
        bool same = ours.size() == names.size();
        for (qsizetype i = 0; same && i < ours.size(); ++i) same = sameName(ours[i], names[i]);
        EXPECT_TRUE(same) << QByteArray(ours.join(',')).toStdString() << "\n"
                          << QByteArray(names.join(',')).toStdString();
    }
}

TEST(ValidateLayouts, TheEnginesWriteTheFieldsOfTheReference)
{
    int checked = 0;
    for (const ecd::LayoutTraits* l : ecd::layouts()) {
        ASSERT_NE(l->fields, nullptr);
        expectSameFields(*l->fields, Kind::Ecd, l->version);
        ++checked;
    }
    for (const ecf::LayoutVersion& l : ecf::layoutVersions())
        if (l.built) {
            expectSameFields(ecf::fieldLayout(l), Kind::Ecf, QString::fromLatin1(l.code));
            ++checked;
        }
    EXPECT_GE(checked, 2);
}

TEST(ValidateLayouts, EveryEcdLayoutRowHasTheReferenceFieldCounts)
{
    for (const ecd::LayoutTraits* l : ecd::layouts()) {
        ASSERT_NE(l->fields, nullptr) << qPrintable(l->version);
        const LayoutDef* reference = Catalog::instance().layout(Kind::Ecd, l->version);
        ASSERT_NE(reference, nullptr) << qPrintable(l->version);
        for (const QByteArray& reg : l->fields->registers()) {
            SCOPED_TRACE((l->version + u' ' + QString::fromLatin1(reg)).toStdString());
            const RegisterDef* def = reference->find(reg.constData());
            ASSERT_NE(def, nullptr);
            if (def->variable) continue;
            const int count = int(l->fields->fields(reg.constData())->size());
            EXPECT_TRUE(count == def->fields.size() || def->alternatives.contains(count))
                << count << " fields, the reference " << def->fields.size();
        }
    }
}

// --- the demo files -----------------------------------------------------------------

struct DemoFile {
    QString name;
    QByteArray bytes;
};

// The ECD and the ECF of every closed closing of the tiny generated data, as the demo
// script writes them.
std::vector<DemoFile> demoFiles(db::Connection& c)
{
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    options.createSchema = true;
    const hostdb::GeneratedSummary summary = hostdb::generate(c, options);
    hostdb::LocalRoutines routines(c);
    std::vector<DemoFile> files;
    const QString dir = testdb::tempDir();
    auto read = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        return f.readAll();
    };
    for (const hostdb::GeneratedClosing& closing : summary.closings) {
        if (!closing.closed) continue;
        QString form;
        for (const auto& company : summary.companies)
            if (company.code == closing.company) form = company.form;
        ecd::Request r;
        r.closingId = closing.id;
        r.order = QStringLiteral("1");
        if (form == u"R" || form == u"B") r.books = {3, 4, 5};
        if (form == u"A" || form == u"Z") r.books = {11};
        r.path = dir + QStringLiteral("/ECD_%1.txt").arg(closing.id);
        files.push_back({QStringLiteral("ECD da apuração %1 (forma %2)").arg(closing.id).arg(form),
                         read(ecd::Generator(c, routines).run(r).path)});
        const QString ecfPath = dir + QStringLiteral("/ECF_%1.txt").arg(closing.id);
        ecf::ExportacaoECF(c, *ecf::layoutVersion(u"0009")).GerarArquivoECF(ecfPath, closing.company, closing.id);
        files.push_back({QStringLiteral("ECF da apuração %1").arg(closing.id), read(ecfPath)});
    }
    return files;
}

Report checkBytes(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Options options;
    options.limit = 1000000;
    return check(buffer, options);
}

class ValidateDemo : public testdb::EngineTest {};

TEST_P(ValidateDemo, EveryDemoFileHasNoError)
{
    const std::vector<DemoFile> files = demoFiles(connection());
    ASSERT_EQ(files.size(), 10u);
    for (const DemoFile& f : files) {
        SCOPED_TRACE(f.name.toStdString());
        const Report report = checkBytes(f.bytes);
        for (const Problem& p : report.problems())
            EXPECT_NE(p.severity, Severity::Error) << qPrintable(p.toText());
        EXPECT_FALSE(report.truncated());
    }
}

KORVO_INSTANTIATE_ENGINES(ValidateDemo);

// --- corruptions ------------------------------------------------------------------------

// A file as its lines, each with its own line end, so that a case can change one end.
using Lines = QList<QByteArray>;

Lines split(const QByteArray& bytes)
{
    Lines lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        lines << bytes.mid(start, end - start + 1);
        start = end + 1;
    }
    return lines;
}

int find(const Lines& lines, const char* reg, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines[i].startsWith(QByteArray("|") + reg + "|")) return i;
    ADD_FAILURE() << "no " << reg;
    return 0;
}

int findWhere(const Lines& lines, const char* reg, const std::function<bool(const QList<QByteArray>&)>& test)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QByteArray("|") + reg + "|") && test(lines[i].trimmed().split('|'))) return i;
    ADD_FAILURE() << "no such " << reg;
    return 0;
}

// Position of a field in the line split on "|" ("", REG, field 1, ...).
qsizetype position(Kind kind, const char* reg, const char* field)
{
    const RegisterDef* def = Catalog::instance().newest(kind)->find(reg);
    for (qsizetype i = 0; i < def->fields.size(); ++i)
        if (def->fields[i].name == field) return i + 2;
    ADD_FAILURE() << reg << " has no " << field;
    return 0;
}

QByteArray fieldOf(const QByteArray& line, Kind kind, const char* reg, const char* field)
{
    return line.trimmed().split('|').value(position(kind, reg, field));
}

void setField(QByteArray& line, Kind kind, const char* reg, const char* field, const QByteArray& value)
{
    QList<QByteArray> parts = line.trimmed().split('|');
    parts[position(kind, reg, field)] = value;
    line = parts.join('|') + "\r\n";
}

// The amount of a field plus one unit.
void addOne(QByteArray& line, Kind kind, const char* reg, const char* field)
{
    QByteArray v = fieldOf(line, kind, reg, field);
    const qsizetype comma = v.indexOf(',');
    const qlonglong whole = (comma < 0 ? v : v.left(comma)).toLongLong() + 1;
    setField(line, kind, reg, field, QByteArray::number(whole) + (comma < 0 ? QByteArray() : v.mid(comma)));
}

struct Corruption {
    const char* name;
    Kind file;
    // Changes the lines; returns the index of the line where the problem is expected.
    std::function<int(Lines&)> apply;
    QByteArray reg;
    QByteArray field;
};

const Kind D = Kind::Ecd;
const Kind F = Kind::Ecf;

const std::vector<Corruption> kCorruptions = {
    {"a line removed", D, [](Lines& l) { l.removeAt(find(l, "I051")); return find(l, "I990"); }, "I990", "QTD_LIN_I"},
    {"a field added", D, [](Lines& l) { int i = find(l, "I155"); l[i] = l[i].trimmed() + "0|\r\n"; return i; }, "I155", "campo 10"},
    {"a count off by one", D, [](Lines& l) { int i = find(l, "K990"); addOne(l[i], D, "K990", "QTD_LIN_K"); return i; }, "K990", "QTD_LIN_K"},
    {"a date 31022023", D, [](Lines& l) { int i = find(l, "I150"); setField(l[i], D, "I150", "DT_INI", "31022023"); return i; }, "I150", "DT_INI"},
    {"a number with a dot", D,
     [](Lines& l) {
         int i = findWhere(l, "I155", [](const QList<QByteArray>& f) { return f.value(6).contains(','); });
         setField(l[i], D, "I155", "VL_DEB", fieldOf(l[i], D, "I155", "VL_DEB").replace(',', '.'));
         return i;
     },
     "I155", "VL_DEB"},
    {"a special situation outside its table", D, [](Lines& l) { setField(l[0], D, "0000", "IND_SIT_ESP", "0"); return 0; },
     "0000", "IND_SIT_ESP"},
    {"a wrong D/C indicator", D, [](Lines& l) { int i = find(l, "I155"); setField(l[i], D, "I155", "IND_DC_FIN", "X"); return i; }, "I155", "IND_DC_FIN"},
    {"a wrong block indicator", D, [](Lines& l) { int i = find(l, "J001"); setField(l[i], D, "J001", "IND_DAD", "1"); return i; }, "J001", "IND_DAD"},
    {"a child before its parent", D,
     [](Lines& l) {
         const int parent = find(l, "I150");
         l.move(find(l, "I155"), parent);
         return parent;
     },
     "I155", ""},
    {"an unbalanced I200", D, [](Lines& l) { addOne(l[find(l, "I250")], D, "I250", "VL_DC"); return find(l, "I200"); }, "I200", "VL_LCTO"},
    {"I155 final changed", D, [](Lines& l) { int i = find(l, "I155"); addOne(l[i], D, "I155", "VL_SLD_FIN"); return i; }, "I155", "VL_SLD_FIN"},
    {"J100 not balancing", D,
     [](Lines& l) {
         const int i = findWhere(l, "J100", [](const QList<QByteArray>& f) { return f.value(4) == "1" && f.value(6) == "A"; });
         addOne(l[i], D, "J100", "VL_CTA_FIN");
         int j005 = 0;
         for (int k = 0; k < i; ++k)
             if (l[k].startsWith("|J005|")) j005 = k;
         return j005;
     },
     "J100", "VL_CTA_FIN"},
    {"K300 sums broken", D, [](Lines& l) { int i = find(l, "K300"); addOne(l[i], D, "K300", "VAL_CS"); return i; }, "K300", "VAL_CS"},
    {"9900 wrong", D,
     [](Lines& l) {
         const int i = findWhere(l, "9900", [](const QList<QByteArray>& f) { return f.value(2) == "I155"; });
         addOne(l[i], D, "9900", "QTD_REG_BLC");
         return i;
     },
     "9900", "QTD_REG_BLC"},
    {"a byte outside Windows-1252", D,
     [](Lines& l) { int i = find(l, "I050"); setField(l[i], D, "I050", "CTA", fieldOf(l[i], D, "I050", "CTA") + '\x81'); return i; },
     "I050", "CTA"},
    {"LF instead of CR LF", D, [](Lines& l) { l[4].chop(2); l[4] += '\n'; return 4; }, "0007", ""},
    {"a field too long", D, [](Lines& l) { int i = find(l, "I050"); setField(l[i], D, "I050", "CTA", QByteArray(256, 'X')); return i; }, "I050", "CTA"},
    {"a required field empty", D, [](Lines& l) { int i = find(l, "I155"); setField(l[i], D, "I155", "COD_CTA", ""); return i; }, "I155", "COD_CTA"},
    {"ECF: K155 final changed", F, [](Lines& l) { int i = find(l, "K155"); addOne(l[i], F, "K155", "VL_SLD_FIN"); return i; }, "K155", "VL_SLD_FIN"},
    {"ECF: L100 not balancing", F,
     [](Lines& l) {
         const int i = findWhere(l, "L100", [](const QList<QByteArray>& f) { return f.value(2).startsWith('1') && f.value(4) == "A"; });
         addOne(l[i], F, "L100", "VAL_CTA_REF_FIN");
         int l030 = 0;
         for (int k = 0; k < i; ++k)
             if (l[k].startsWith("|L030|")) l030 = k;
         return l030;
     },
     "L100", "VAL_CTA_REF_FIN"},
    {"ECF: a wrong M300 relation", F, [](Lines& l) { int i = find(l, "M300"); setField(l[i], F, "M300", "IND_RELACAO", "2"); return i; }, "M300", "IND_RELACAO"},
    {"ECF: an M300 value off its detail", F,
     [](Lines& l) {
         const int i = findWhere(l, "M300", [](const QList<QByteArray>& f) { return f.value(5) == "2" || f.value(5) == "3"; });
         addOne(l[i], F, "M300", "VALOR");
         return i;
     },
     "M300", "VALOR"},
    {"ECF: a count off by one", F, [](Lines& l) { int i = find(l, "9999"); addOne(l[i], F, "9999", "QTD_LIN"); return i; }, "9999", "QTD_LIN"},
    // REGRA_TRIBUT_INVALIDA of the manuals of layouts 11 and 12: the real profit's
    // quarters are "R" (or "0"), never "E", in a book read with those layouts' tables.
    {"ECF: Real Estimativa for the real profit", F,
     [](Lines& l) {
         setField(l[0], F, "0000", "COD_VER", "0010");
         const int i = find(l, "0010");
         setField(l[i], F, "0010", "FORMA_TRIB", "1");
         setField(l[i], F, "0010", "FORMA_TRIB_PER", "RREE");
         return i;
     },
     "0010", "FORMA_TRIB_PER"},
    {"ECF: monthly estimates of a quarterly assessment", F,
     [](Lines& l) {
         setField(l[0], F, "0000", "COD_VER", "0010");
         const int i = find(l, "0010");
         setField(l[i], F, "0010", "FORMA_APUR", "T");
         setField(l[i], F, "0010", "MES_BAL_RED", "000000");
         return i;
     },
     "0010", "MES_BAL_RED"},
};

bool hasProblem(const Report& r, qint64 line, const QByteArray& reg, const QByteArray& field)
{
    for (const Problem& p : r.problems())
        if (p.severity == Severity::Error && p.line == line && p.reg == reg && p.field == field) return true;
    return false;
}

TEST(ValidateCorruption, EachCorruptionIsCaughtAtItsLineRegisterAndField)
{
    testdb::FreshDatabase database(db::Engine::SQLite);
    const std::vector<DemoFile> files = demoFiles(database.connection());
    // The consolidated book of the form G (blocks 0, I, J, K, 9) and the annual ECF of
    // closing 5, whose file balances.
    const QByteArray ecd = files.at(0).bytes;
    const QByteArray ecf = files.at(5).bytes;
    ASSERT_TRUE(ecd.contains("\r\n|K300|"));
    ASSERT_TRUE(ecf.contains("\r\n|M300|"));
    const Report cleanEcd = checkBytes(ecd), cleanEcf = checkBytes(ecf);
    EXPECT_EQ(cleanEcf.errors(), 0) << qPrintable(cleanEcf.problems().value(0).toText());

    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.name);
        Lines lines = split(c.file == D ? ecd : ecf);
        const int index = c.apply(lines);
        const Report clean = c.file == D ? cleanEcd : cleanEcf;
        const Report r = checkBytes(lines.join());
        EXPECT_EQ(r.kind, c.file);
        EXPECT_GT(r.errors(), clean.errors());
        EXPECT_FALSE(hasProblem(clean, index + 1, c.reg, c.field));
        EXPECT_TRUE(hasProblem(r, index + 1, c.reg, c.field)) << "expected line " << index + 1 << " " << c.reg.constData()
                                                               << " " << c.field.constData() << "; first: "
                                                               << qPrintable(r.problems().value(0).toText());
        EXPECT_EQ(r.exitCode(), 1);
    }
}

// --- files of other systems ----------------------------------------------------------------

// A register line of a layout: every field empty but those given by name.
QByteArray line(Kind kind, const char* version, const char* reg, const std::map<QByteArray, QByteArray>& values = {})
{
    const RegisterDef* def = Catalog::instance().layout(kind, QString::fromLatin1(version))->find(reg);
    if (!def) {
        ADD_FAILURE() << version << " has no " << reg;
        return {};
    }
    QList<QByteArray> parts{QByteArray(), QByteArray(reg)};
    int used = 0;
    for (const FieldDef& f : def->fields) {
        const auto it = values.find(f.name);
        parts << (it == values.end() ? QByteArray() : it->second);
        used += it != values.end();
    }
    EXPECT_EQ(used, int(values.size())) << reg << ": a field it does not have";
    return parts.join('|') + "|\r\n";
}

QByteArray ecfHeader(const char* version)
{
    return line(F, version, "0000", {{"COD_VER", version}, {"CNPJ", "12345678000199"}, {"NOME", "EMPRESA"},
                                     {"DT_INI", "01012022"}, {"DT_FIN", "31122022"}})
        .replace("|0000||", "|0000|LECF|");
}

QByteArray ecdHeader(const char* version, const QByteArray& situation = {})
{
    return line(D, version, "0000", {{"DT_INI", "01012022"}, {"DT_FIN", "31122022"}, {"NOME", "EMPRESA"},
                                     {"IND_SIT_ESP", situation}})
               .replace("|0000||", "|0000|LECD|")
         + "|0001|0|\r\n|0990|2|\r\n|I001|0|\r\n" + line(D, version, "I010", {{"IND_ESC", "G"}, {"COD_VER_LC", version}});
}

int problemsAt(const Report& r, qint64 line, const QByteArray& reg, const QByteArray& field)
{
    int n = 0;
    for (const Problem& p : r.problems()) n += p.line == line && p.reg == reg && p.field == field;
    return n;
}

int problemsWith(const Report& r, const QString& text)
{
    int n = 0;
    for (const Problem& p : r.problems()) n += p.what.contains(text) || p.expected.contains(text);
    return n;
}

// What the check says of files other systems write, and of hand edits: values the layout
// allows pass, what its manual calls an error is caught at its line, register and field,
// and a fault repeated on every line is said once.
TEST(ValidateOtherSystems, TheManualsRulesOnFilesThisSystemDidNotWrite)
{
    const QByteArray m300 = "|M001|0|\r\n|M030|01012022|31122022|A00|\r\n";
    struct Case {
        const char* name;
        QByteArray file;
        qint64 line;  // where the problem is or is not
        QByteArray reg, field;
        int problems;         // problems expected there (any severity)
        const char* text;     // when set: the problems' text holds it, `once` times in the file
        int once;
    };
    const Case cases[] = {
        // Part B entries credit, debit, tax loss or negative base (CR, DB, PF, BC).
        {"M410 CR (0009)", ecfHeader("0009") + m300 + "|M410|PB1|I|100,00|CR||HISTORICO|N|\r\n", 4, "M410", "IND_VAL_LAN_LALB_PB", 0},
        {"M410 BC (0012)", ecfHeader("0012") + m300 + "|M410|PB1|C|100,00|BC||HISTORICO|N|\r\n", 4, "M410", "IND_VAL_LAN_LALB_PB", 0},
        {"M410 D (0012)", ecfHeader("0012") + m300 + "|M410|PB1|I|100,00|D||HISTORICO|N|\r\n", 4, "M410", "IND_VAL_LAN_LALB_PB", 1,
         "um de CR, DB, PF, BC", 1},
        // Signed values (NS) of registers without a D/C indicator; an indicator's value stays absolute.
        {"N650 negative (0012, NS)", ecfHeader("0012") + "|N001|0|\r\n|N030|01012022|31122022|A00|\r\n|N650|1|LUCRO|-100,50|\r\n",
         4, "N650", "VALOR", 0},
        {"N500 negative (0009, no indicator)", ecfHeader("0009") + "|N001|0|\r\n|N030|01012022|31122022|A00|\r\n|N500|1|X|-100,50|\r\n",
         4, "N500", "VALOR", 0},
        {"M300 negative (0011, NS)", ecfHeader("0011") + m300 + "|M300|1|LUCRO|L|4|-100,00||\r\n", 4, "M300", "VALOR", 0},
        {"N650 not a number (0012)", ecfHeader("0012") + "|N001|0|\r\n|N030|01012022|31122022|A00|\r\n|N650|1|X|-1,2,3|\r\n",
         4, "N650", "VALOR", 1, "\"-1,2,3\"", 1},
        {"K155 negative beside its indicator (0009)", ecfHeader("0009") + "|K001|0|\r\n|K030|01012022|31122022|A00|\r\n"
                                                          "|K155|1.1||0|D|0|0|-100,00|D|\r\n",
         4, "K155", "VL_SLD_FIN", 1, "número negativo", 1},
        // IND_RELACAO: optional, but an entry with links says its relation.
        {"M300 without relation, no links", ecfHeader("0010") + m300 + "|M300|1|TITULO||||\r\n", 4, "M300", "IND_RELACAO", 0},
        {"M300 without relation, a part B link", ecfHeader("0010") + m300 + "|M300|1|ADICAO|A||10,00||\r\n|M305|PB1|10,00|D|\r\n",
         4, "M300", "IND_RELACAO", 1, "IND_RELACAO vazio", 1},
        // TIPO_LANCAMENTO: A, E, P, L.
        {"M300 type X", ecfHeader("0012") + m300 + "|M300|1|LINHA|X|4|0,00||\r\n", 4, "M300", "TIPO_LANCAMENTO", 1, "código \"X\"", 1},
        {"M350 type P", ecfHeader("0012") + m300 + "|M350|1|LINHA|P|4|0,00||\r\n", 4, "M350", "TIPO_LANCAMENTO", 0},
        // Transformation (5) and transfer of the head office (6) up to the books of 2015.
        {"IND_SIT_ESP 5 in 4.00", ecdHeader("4.00", "5"), 1, "0000", "IND_SIT_ESP", 0},
        {"IND_SIT_ESP 6 in 3.00", ecdHeader("3.00", "6"), 1, "0000", "IND_SIT_ESP", 0},
        {"IND_SIT_ESP 5 in 9.00", ecdHeader("9.00", "5"), 1, "0000", "IND_SIT_ESP", 1, "um de 1, 2, 3, 4", 1},
        // A block left open names its closing register.
        {"block 0 without 0990", ecfHeader("0009") + "|0001|0|\r\n|M001|1|\r\n|M990|2|\r\n", 3, "M001", "", 1,
         "0990 antes do bloco M", 1},
        // A control character is named.
        {"TAB in a name", ecfHeader("0009").replace("EMPRESA", "EMPRESA\tLTDA"), 1, "0000", "NOME", 1,
         "caractere de controle TAB (0x09)", 1},
        // A byte order mark: said once, the file read as what it is.
        {"byte order mark", "\xEF\xBB\xBF" + ecfHeader("0009") + "|0001|1|\r\n|0990|3|\r\n", 1, "", "", 1, "BOM", 1},
        // A signature after 9999: one warning; other lines after it: one error.
        {"signed file", ecfHeader("0009") + "|9999|2|\r\nSBRCAAEPDR\x01\x02\n\x03\x04\r\n\x05\x06", 3, "", "", 1, "assinatura digital", 1},
        {"lines after 9999", ecfHeader("0009") + "|9999|2|\r\n|0001|1|\r\n|0990|3|\r\n", 3, "", "", 1, "2 linhas depois do registro 9999", 1},
        // LF without CR on every line: one error at the first.
        {"LF only", QByteArray(ecfHeader("0009") + "|0001|1|\r\n|0990|3|\r\n|9999|4|\r\n").replace("\r\n", "\n"), 1, "0000", "", 1,
         "fim de linha LF sem CR nesta linha e em mais 3", 1},
        // An RTF document over several lines, up to its end mark.
        {"J800 over several lines", ecdHeader("9.00") + "|I990|3|\r\n|J001|0|\r\n|J800|001|NOTAS||{\\rtf1\\ansi\r\n\\par Nota 1\r\n}|J800FIM|\r\n"
                                                                                   "|J990|3|\r\n",
         9, "", "", 0, "fora do formato", 0},
        {"J800 without its end mark", ecdHeader("9.00") + "|I990|3|\r\n|J001|0|\r\n|J800|001|NOTAS||{\\rtf1\\ansi\r\n}|\r\n", 9, "J800",
         "IND_FIM_RTF", 1},
    };
    // ECD 9.00: header lines 1 to 5, then these.
    const QByteArray book = ecdHeader("9.00");
    const QByteArray quarters = "|I350|31032022|\r\n|I355|3.1||10,00|C|\r\n|I350|30062022|\r\n|I355|3.1||10,00|C|\r\n"
                                "|I350|30092022|\r\n|I355|3.1||10,00|C|\r\n|I350|31122022|\r\n|I355|3.1||10,00|C|\r\n"
                                "|I990|11|\r\n|J001|0|\r\n|J005|01012022|31122022|1||\r\n";
    const auto result = [](const char* value) {
        return QByteArray("|J150|1|3|T|1||RESULTADO|0|D|") + value + "|C|R||\r\n|J150|2|3.1|D|2|3|RECEITA|0|D|" + value
             + "|C|R||\r\n";
    };
    const QByteArray balance = book + "|I990|3|\r\n|J001|0|\r\n|J005|01012022|31122022|1||\r\n"
                               "|J100|1|T|1||A|ATIVO|100,00|D|150,00|D||\r\n|J100|1.1|D|2|1|A|CAIXA|60,00|D|90,00|D||\r\n";
    const QByteArray statement = book + "|I990|3|\r\n|J001|0|\r\n|J005|01012022|31122022|1||\r\n"
                                 "|J150|1|3|T|1||RESULTADO|0|D|30,00|C|R||\r\n|J150|2|3.1|D|2|3|RECEITA|0|D|100,00|C|R||\r\n";
    const Case bookCases[] = {
        // REGRA_VALIDA_SALDO_COM_DRE over the J005's period: the four quarters of an annual DRE.
        {"annual J150, quarterly I355", book + quarters + result("40,00"), 16, "J150", "VL_CTA_FIN", 0},
        {"annual J150 off the quarters", book + quarters + result("30,00"), 16, "J150", "VL_CTA_FIN", 1,
         "40,00 C, a soma dos I355 de 01/01/2022 a 31/12/2022", 1},
        // REGRA_SOMA_DAS_PARCELAS_BALANCO_INI/_FIN: a total is the sum of the lines under it.
        {"J100 total = its lines", balance + "|J100|1.2|D|2|1|A|BANCOS|40,00|D|60,00|D||\r\n", 9, "J100", "VL_CTA_FIN", 0},
        {"J100 final total off", balance + "|J100|1.2|D|2|1|A|BANCOS|40,00|D|61,00|D||\r\n", 9, "J100", "VL_CTA_FIN", 1,
         "151,00 D, a soma das linhas com COD_AGL_SUP 1", 1},
        {"J100 opening total off", balance + "|J100|1.2|D|2|1|A|BANCOS|41,00|D|60,00|D||\r\n", 9, "J100", "VL_CTA_INI", 1},
        // REGRA_SOMA_NIVEIS_DRE.
        {"J150 total = its lines", statement + "|J150|3|3.2|D|2|3|DESPESA|0|D|70,00|D|D||\r\n", 9, "J150", "VL_CTA_FIN", 0},
        {"J150 total off", statement + "|J150|3|3.2|D|2|3|DESPESA|0|D|60,00|D|D||\r\n", 9, "J150", "VL_CTA_FIN", 1,
         "total 30,00 C", 1},
        // REGRA_DATA_INTERVALO_DO_ARQUIVO.
        {"I200 in the period", book + "|I200|1|31122022|0|N||\r\n", 6, "I200", "DT_LCTO", 0},
        {"I200 after the period", book + "|I200|1|01012023|0|N||\r\n", 6, "I200", "DT_LCTO", 1, "01/01/2023", 1},
        // REGRA_REGISTRO_DUPLICADO: NUM_LCTO.
        {"two I200 numbered 7", book + "|I200|7|02012022|0|N||\r\n|I200|8|02012022|0|N||\r\n|I200|7|03012022|0|N||\r\n", 8,
         "I200", "NUM_LCTO", 1, "o mesmo da linha 6", 1},
        // REGRA_HISTORICO_OBRIGATORIO.
        {"I250 with a standard history", book + "|I200|1|02012022|0|N||\r\n|I250|1.1||0|D||H1|||\r\n", 7, "I250", "HIST", 0},
        {"I250 without history", book + "|I200|1|02012022|0|N||\r\n|I250|1.1||0|D|||||\r\n", 7, "I250", "HIST", 1},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(bookCases), std::end(bookCases));
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        const Report r = checkBytes(c.file);
        QStringList all;
        for (const Problem& p : r.problems()) all << p.toText();
        EXPECT_EQ(problemsAt(r, c.line, c.reg, c.field), c.problems) << qPrintable(all.join(u'\n'));
        if (c.text) {
            EXPECT_EQ(problemsWith(r, QString::fromUtf8(c.text)), c.once) << qPrintable(all.join(u'\n'));
        }
        EXPECT_EQ(r.kind, c.file.contains("|LECD|") ? D : F);
    }
    // The marked file is read as the ECF of its layout, every line past the mark.
    const Report marked = checkBytes("\xEF\xBB\xBF" + ecfHeader("0009"));
    EXPECT_EQ(marked.version, u"0009");
    EXPECT_EQ(problemsAt(marked, 1, "0000", {}), 0);
}

// --- the balance sheet of the ECF per period ---------------------------------------------

// Assets equal liabilities and equity at the start of the year (every month, the first
// quarter) and at its end (A00, A12, T04); the final balances of the other months and
// quarters still hold the result of the year so far, not yet closed into equity.
TEST(ValidateBalanceSheet, AssetsEqualLiabilitiesAtTheStartAndTheEndOfTheYearOnly)
{
    struct Case {
        const char* period;
        int assetIni, liabilityIni, assetFin, liabilityFin;
        bool finalError, initialError;
    };
    const Case cases[] = {
        {"A01", 100, 100, 150, 100, false, false},  // January with its result open
        {"A11", 100, 100, 150, 100, false, false},
        {"T02", 100, 90, 150, 100, false, false},
        {"A12", 100, 100, 150, 100, true, false},
        {"T04", 100, 100, 150, 100, true, false},
        {"A00", 100, 100, 150, 150, false, false},
        {"A05", 100, 90, 150, 150, false, true},
        {"T01", 100, 90, 150, 140, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const auto l100 = [](const char* code, int ini, int fin, const char* ind) {
            const int deb = fin >= ini ? fin - ini : 0, cred = fin >= ini ? 0 : ini - fin;
            const bool credit = QByteArray(ind) == "C";
            return QByteArray("|L100|") + code + "|CONTA|A|1|||" + QByteArray::number(ini) + "|" + ind + "|"
                   + QByteArray::number(credit ? cred : deb) + "|" + QByteArray::number(credit ? deb : cred) + "|"
                   + QByteArray::number(fin) + "|" + ind + "|\r\n";
        };
        const QByteArray file = "|0000|LECF|0009|12345678000199|EMPRESA|0|0|||01012022|31122022|N||0||\r\n"
                                "|0001|0|\r\n|0990|3|\r\n|L001|0|\r\n|L030|01012022|31122022|"
                              + QByteArray(c.period) + "|\r\n" + l100("1", c.assetIni, c.assetFin, "D")
                              + l100("2", c.liabilityIni, c.liabilityFin, "C") + "|L990|4|\r\n";
        const Report r = checkBytes(file);
        EXPECT_EQ(hasProblem(r, 5, "L100", "VAL_CTA_REF_FIN"), c.finalError);
        EXPECT_EQ(hasProblem(r, 5, "L100", "VAL_CTA_REF_INI"), c.initialError);
        EXPECT_FALSE(hasProblem(r, 6, "L100", "VAL_CTA_REF_FIN"));  // each line adds up
    }
}

// --- part A lines against their detail ---------------------------------------------------

// An addition (or the profit) adds part B debits, debits of result accounts and credits of
// balance sheet accounts; an exclusion (or a loss offset) subtracts them; a line linked to
// both may carry either sum or both; a link to an account the J050 lines lack is not judged.
TEST(ValidatePartA, TheValueIsTheSignedSumOfItsDetail)
{
    struct Case {
        const char* name;
        const char* type;
        const char* value;
        const char* detail;  // M305/M310 lines after the M300
        bool error;
    };
    const Case cases[] = {
        {"addition, result account debit", "A", "100", "|M310|4.1||100|D|", false},
        {"addition, sign reversed", "A", "-100", "|M310|4.1||100|D|", true},
        {"exclusion, result account debit", "E", "-100", "|M310|4.1||100|D|", false},
        {"exclusion, result account credit", "E", "100", "|M310|4.1||100|C|", false},
        {"addition, balance sheet account credit", "A", "100", "|M310|2.1||100|C|", false},
        {"addition, balance sheet account debit", "A", "100", "|M310|2.1||100|D|", true},
        {"exclusion, part B credit", "E", "50", "|M305|PB1|50|C|", false},
        {"loss offset, part B credit", "P", "40", "|M305|PB1|40|C|", false},
        {"addition, part B off by one cent", "A", "50,01", "|M305|PB1|50|D|", true},
        {"both, the part B sum", "A", "30", "|M305|PB1|30|D|\r\n|M310|4.1||70|D|", false},
        {"both, the accounts' sum", "A", "70", "|M305|PB1|30|D|\r\n|M310|4.1||70|D|", false},
        {"both, the two sums", "A", "100", "|M305|PB1|30|D|\r\n|M310|4.1||70|D|", false},
        {"both, neither", "A", "50", "|M305|PB1|30|D|\r\n|M310|4.1||70|D|", true},
        {"an account J050 lacks", "A", "999", "|M310|9.9||100|D|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray detail(c.detail);
        const int relation = detail.contains("M305") ? (detail.contains("M310") ? 3 : 1) : 2;
        const QByteArray file = "|0000|LECF|0009|12345678000199|EMPRESA|0|0|||01012022|31122022|N||0||\r\n"
                                "|0001|0|\r\n|0990|3|\r\n|J001|0|\r\n"
                                "|J050|01012022|04|A|2|4.1|4|RECEITAS|\r\n|J050|01012022|02|A|2|2.1|2|FORNECEDORES|\r\n"
                                "|J990|4|\r\n|M001|0|\r\n|M030|01012022|31122022|A00|\r\n|M300|10|LINHA|"
                              + QByteArray(c.type) + "|" + QByteArray::number(relation) + "|" + c.value + "||\r\n" + detail
                              + "\r\n|M990|9|\r\n";
        EXPECT_EQ(hasProblem(checkBytes(file), 10, "M300", "VALOR"), c.error);
    }
}

// --- the command ------------------------------------------------------------------------

TEST(ValidateCommand, ExitCodesAndOneLinePerProblem)
{
#ifdef APURACAO_BIN
    const QString dir = testdb::tempDir();
    auto run = [](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(APURACAO_BIN), QStringList{"check"} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out) *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    // A small ECF: header, block 0 closing and block 9, with one count wrong.
    const QByteArray good = "|0000|LECF|0009|12345678000199|EMPRESA|0|0|||01012022|31122022|N||0||\r\n"
                            "|0001|1|\r\n|0990|3|\r\n|9001|0|\r\n"
                            "|9900|0000|1|||\r\n|9900|0001|1|||\r\n|9900|0990|1|||\r\n|9900|9001|1|||\r\n"
                            "|9900|9900|7|||\r\n|9900|9990|1|||\r\n|9900|9999|1|||\r\n|9990|10|\r\n|9999|13|\r\n";
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray out;
    EXPECT_EQ(run({write("good.txt", good)}, &out), 0) << out.constData();
    EXPECT_TRUE(out.endsWith("ECF 0009, 13 linhas: 0 erros, 0 avisos\n")) << out.constData();

    QByteArray bad = good;
    bad.replace("|0990|3|", "|0990|4|");
    EXPECT_EQ(run({write("bad.txt", bad)}, &out), 1);
    EXPECT_EQ(out, "linha 3: erro: 0990 QTD_LIN_0: conta 4 linhas; esperado: 3 linhas no bloco 0\n"
                   "ECF 0009, 13 linhas: 1 erros, 0 avisos\n");
    EXPECT_EQ(run({write("bad.txt", bad), "--json"}, &out), 1);
    EXPECT_TRUE(out.contains("\"field\": \"QTD_LIN_0\"")) << out.constData();
    EXPECT_EQ(run({write("bad.txt", bad), "--kind", "ecd"}, &out), 1);
    EXPECT_TRUE(out.contains("o arquivo é um ECF")) << out.constData();

    EXPECT_EQ(run({dir + QStringLiteral("/missing.txt")}, &out), 2);
    EXPECT_EQ(run({}), 2);

    // The status by outcome, the same with --json, whose counts agree with it.
    QByteArray warned = good;
    warned.replace("|EMPRESA|", "|   |");  // a name of blanks: a warning only
    QByteArray both = warned;
    both.replace("|0990|3|", "|0990|4|");
    struct Case {
        const char* name;
        QString path;
        int status;
        int errors, warnings;  // -1: not checked
    };
    QDir(dir).mkdir(QStringLiteral("folder"));
    const Case cases[] = {
        {"no problem", write("good.txt", good), 0, 0, 0},
        {"warnings only", write("warned.txt", warned), 0, 0, 1},
        {"an error", write("bad.txt", bad), 1, 1, 0},
        {"errors and warnings", write("both.txt", both), 1, 1, 1},
        {"an empty file", write("empty.txt", QByteArray()), 1, -1, -1},
        {"not a SPED file", write("text.txt", "hello\r\n"), 1, -1, -1},
        {"a missing file", dir + QStringLiteral("/missing.txt"), 2, -1, -1},
        {"a folder", dir + QStringLiteral("/folder"), 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({c.path}, &out), c.status) << out.constData();
        EXPECT_EQ(run({c.path, "--json"}, &out), c.status) << out.constData();
        const QJsonObject json = QJsonDocument::fromJson(out).object();
        EXPECT_EQ(json.value(u"readable").toBool(), c.status != 2) << out.constData();
        EXPECT_EQ(json.value(u"errors").toInt() > 0, c.status != 0);
        if (c.errors >= 0) {
            EXPECT_EQ(json.value(u"errors").toInt(), c.errors);
        }
        if (c.warnings >= 0) {
            EXPECT_EQ(json.value(u"warnings").toInt(), c.warnings);
        }
    }
#else
    GTEST_SKIP() << "apuracao is not built";
#endif
}

} // namespace
