#include "validator.h"

#include "db/decimal.h"
#include "rules.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace sped::validate {

namespace {

using db::Decimal;

constexpr qsizetype kChunk = 1 << 20;

// How the signature block a signing program appends after 9999 begins.
constexpr QByteArrayView kSignatureMark = "SBRCAAEPDR";

QString latin(QByteArrayView v) { return QString::fromLatin1(v.data(), v.size()); }

QString money(Decimal v)
{
    return QStringLiteral("%1 %2").arg(v.abs().format(u',', 2), v.isNegative() ? u"C" : u"D");
}

bool digitsOnly(QByteArrayView v)
{
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
}

bool blankOnly(QByteArrayView v)
{
    for (char c : v)
        if (c != ' ') return false;
    return !v.isEmpty();
}

// "1234,56" -> units of Decimal; false when the text is not such a number.
bool parseAmount(QByteArrayView v, Decimal& out)
{
    if (v.isEmpty()) {
        out = Decimal();
        return true;
    }
    __int128 units = 0;
    int places = -1;
    int digits = 0;
    for (char c : v) {
        if (c == ',') {
            if (places >= 0) return false;
            places = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (places >= 0 && ++places > Decimal::Scale) return false;
        if (++digits > 27) return false;
        units = units * 10 + (c - '0');
    }
    for (int p = std::max(places, 0); p < Decimal::Scale; ++p) units *= 10;
    out = Decimal::fromUnits(units);
    return digits > 0;
}

Decimal signedBy(Decimal v, QByteArrayView indicator) { return indicator == "C" ? -v : v; }

// A DDMMYYYY date as the number YYYYMMDD (ordered as the dates are); -1 when the text is
// not eight digits.
qint32 dayNumber(QByteArrayView v)
{
    if (v.size() != 8 || !digitsOnly(v)) return -1;
    auto n = [&](int from, int len) {
        qint32 x = 0;
        for (int k = from; k < from + len; ++k) x = x * 10 + (v[k] - '0');
        return x;
    };
    return n(4, 4) * 10000 + n(2, 2) * 100 + n(0, 2);
}

QString dayText(qint32 day)
{
    return QStringLiteral("%1/%2/%3")
        .arg(day % 100, 2, 10, QLatin1Char('0'))
        .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(day / 10000);
}

constexpr quint32 K(const char (&r)[5])
{
    return quint32(static_cast<unsigned char>(r[0])) | quint32(static_cast<unsigned char>(r[1])) << 8
         | quint32(static_cast<unsigned char>(r[2])) << 16 | quint32(static_cast<unsigned char>(r[3])) << 24;
}

quint32 packed(QByteArrayView reg)
{
    quint32 v = 0;
    for (qsizetype i = 0; i < 4 && i < reg.size(); ++i) v |= quint32(static_cast<unsigned char>(reg[i])) << (8 * i);
    return v;
}

struct FieldCheck {
    FieldType type = FieldType::Text;
    int decimals = 0;
    int size = 0;  // 0: no limit
    bool required = false;
    bool signedValue = false;  // may start with "-"
    QList<QByteArrayView> codes;
};

struct RegState {
    QByteArray reg;
    const RegisterDef* def = nullptr;
    Placement place;
    std::vector<FieldCheck> checks;
    quint32 key = 0;
    std::vector<quint32> parents;  // packed
    // Field positions looked up by name, keyed by the address of the name's literal.
    mutable std::vector<std::pair<const char*, qsizetype>> positions;
    qint64 count = 0;
    qint64 claimed = -1;      // its 9900 count
    qint64 claimedLine = 0;
};

// The line being checked, split into its fields (views into the read buffer).
struct Line {
    qint64 number = 0;
    QByteArrayView reg;
    std::vector<QByteArrayView> fields;  // after REG
    RegState* state = nullptr;

    // A field the layout does not have (index -1) or the line lacks reads as empty.
    QByteArrayView field(qsizetype i) const
    {
        return i >= 0 && i < qsizetype(fields.size()) ? fields[size_t(i)] : QByteArrayView();
    }
};

class Checker {
public:
    Checker(Report& report, Kind kind, const LayoutDef* layout) : r(report), m_kind(kind), m_layout(layout)
    {
        m_blocks = blockOrder(kind);
    }

    void physicalLine(QByteArrayView raw, bool hasLf);
    void finish();

private:
    // --- reporting ------------------------------------------------------------------
    void error(qint64 line, QByteArrayView reg, QByteArrayView field, QString what, QString expected = {})
    {
        r.add(Problem{Severity::Error, line, reg.toByteArray(), field.toByteArray(), std::move(what), std::move(expected)});
    }
    void warning(qint64 line, QByteArrayView reg, QByteArrayView field, QString what, QString expected = {})
    {
        r.add(Problem{Severity::Warning, line, reg.toByteArray(), field.toByteArray(), std::move(what), std::move(expected)});
    }
    // A problem whose texts are only built when the report keeps it (a file with a
    // fault on every line must not spend its time on texts nobody reads).
    template <typename Texts>
    void problem(Severity severity, const Line& l, qsizetype field, Texts texts)
    {
        if (!r.keeps(severity)) {
            r.count(severity);
            return;
        }
        auto [what, expected] = texts();
        r.add(Problem{severity, l.number, l.reg.toByteArray(), fieldName(l.state, field), std::move(what), std::move(expected)});
    }
    QByteArray fieldName(const RegState* s, qsizetype i) const
    {
        if (s && s->def && i >= 0 && i < s->def->fields.size()) return s->def->fields.at(i).name;
        return "campo " + QByteArray::number(i + 2);
    }
    qsizetype fieldIndex(const RegState* s, const char* name) const
    {
        if (!s || !s->def) return -1;
        for (const auto& [literal, index] : s->positions)
            if (literal == name) return index;
        qsizetype found = -1;
        for (qsizetype i = 0; i < s->def->fields.size(); ++i)
            if (s->def->fields.at(i).name == name) found = i;
        s->positions.emplace_back(name, found);
        return found;
    }
    QByteArrayView named(const Line& l, const char* name) const { return l.field(fieldIndex(l.state, name)); }
    Decimal amountOf(const Line& l, const char* name) const
    {
        Decimal d;
        parseAmount(named(l, name), d);
        return d;
    }

    void lfOnly(qint64 line, QByteArrayView reg, QByteArrayView field)
    {
        if (m_lfOnly++ > 0) return;
        m_lfOnlyLine = line;
        m_lfOnlyReg = reg.toByteArray();
        m_lfOnlyField = field.toByteArray();
    }

    RegState* stateFor(QByteArrayView reg);
    bool encoding(const Line& l, QByteArrayView content);
    void fieldsOf(Line& l);
    void structure(const Line& l);
    void counts(const Line& l);
    void closeGroups(quint32 key);  // 0 closes every group
    void detailedValue();
    void sums(const Line& l);

    Report& r;
    Kind m_kind;
    const LayoutDef* m_layout;
    QByteArrayView m_blocks;
    QHash<quint32, RegState*> m_states;
    std::vector<std::unique_ptr<RegState>> m_owned;
    Line m_line;

    qint64 m_physical = 0;
    qint64 m_registers = 0;   // register lines (a J801 spanning several lines counts once)
    QByteArray m_documentEnd;  // in the document of a J800 or J801: its end mark
    QByteArray m_documentReg;
    // Lines ended by LF alone: said once, at the first, with their number.
    qint64 m_lfOnly = 0;
    qint64 m_lfOnlyLine = 0;
    QByteArray m_lfOnlyReg;
    QByteArray m_lfOnlyField;
    // Lines after 9999 (a signature, or an error said once).
    qint64 m_trailing = 0;
    qint64 m_trailingLine = 0;
    bool m_warnedUtf8 = false;
    bool m_after9999 = false;
    bool m_seen0000 = false;

    // Blocks.
    char m_block = 0;
    int m_blockIndex = -1;
    bool m_blockOpen = false;
    qint64 m_blockLines = 0;
    qint64 m_blockData = 0;   // lines other than the opening, the closing (and 0000)
    qint64 m_openerLine = 0;
    QByteArray m_openerReg;
    QByteArray m_openerIndDad;
    std::array<quint32, 8> m_open{};  // open register per hierarchy level
    QByteArray m_escCons;             // ECD 0000 IND_ESC_CONS
    QByteArray m_seenBlocks;

    // Counts stated in the file, checked at the end.
    struct Stated {
        qint64 line = 0;
        QByteArray reg;
        QByteArray field;
        qint64 value = 0;
    };
    std::vector<Stated> m_totals;  // I030/J900 QTD_LIN, 9999
    qint64 m_9990Line = 0;

    // Sums.
    struct Group {
        bool open = false;
        qint64 line = 0;
        Decimal a, b, c, d, e, f, g, h;
        int n1 = 0, n2 = 0, n3 = 0, n4 = 0;
        bool valueOk = false;
        QByteArray text;
        QByteArray reg;
    };
    Group m_i150, m_i200, m_j005, m_k300, m_k310, m_l030, m_m300;
    QDate m_i350;
    QHash<QDate, Decimal> m_i355;
    qint32 m_bookStart = -1, m_bookEnd = -1;  // ECD 0000 DT_INI, DT_FIN (dayNumber)
    // Fingerprints of the I200 NUM_LCTO with their lines (16 bytes an entry: the only
    // memory that grows with the file), sorted at the end to find the repeated ones.
    std::vector<std::pair<size_t, qint64>> m_entryNumbers;
    QDate m_j005Start;
    // A statement of the J005 (J100, J150): its totals ("T") by COD_AGL and the sums of the
    // lines under each COD_AGL_SUP, opening and final.
    struct Statement {
        struct Total {
            qint64 line = 0;
            Decimal ini, fin;
        };
        QHash<QByteArray, Total> totals;
        QHash<QByteArray, std::pair<Decimal, Decimal>> under;
    };
    Statement m_j100, m_j150;
    void statementLine(Statement& st, const Line& l, Decimal ini, Decimal fin);
    void statementTotals(Statement& st, const char* reg, bool opening);
    QHash<QByteArray, bool> m_resultAccounts;  // ECF J050 COD_CTA: COD_NAT 04 (result)
};

RegState* Checker::stateFor(QByteArrayView reg)
{
    const quint32 key = packed(reg);
    if (RegState* s = m_states.value(key)) return s;
    auto owned = std::make_unique<RegState>();
    RegState* s = owned.get();
    s->reg = reg.toByteArray();
    s->def = m_layout ? m_layout->find(key) : nullptr;
    s->place = placementOf(m_kind, reg);
    s->key = key;
    for (const QByteArray& parent : s->place.parents) s->parents.push_back(packed(parent));
    if (s->def)
        for (const FieldDef& f : s->def->fields)
            s->checks.push_back(FieldCheck{f.type, f.decimals, f.size, f.required, carriesSign(m_kind, *s->def, f),
                                           codesOf(m_kind, r.version, reg, f.name)});
    m_owned.push_back(std::move(owned));
    m_states.insert(key, s);
    return s;
}

// One physical line, without its LF (raw may end with CR).
void Checker::physicalLine(QByteArrayView raw, bool hasLf)
{
    const qint64 n = ++m_physical;
    QByteArrayView content = raw;
    if (content.endsWith('\r')) content.chop(1);

    if (m_after9999) {
        // A signed file carries its signature after 9999: one problem for all that follows.
        if (m_trailing++ == 0) {
            if (content.startsWith(kSignatureMark))
                warning(n, {}, {}, QStringLiteral("assinatura digital após o 9999: ignorada"));
            else
                m_trailingLine = n;
        }
        return;
    }

    if (!m_documentEnd.isEmpty()) {  // lines of the document of J800 or J801 up to its end mark
        if (!hasLf || !raw.endsWith('\r')) lfOnly(n, m_documentReg, "ARQ_RTF");
        if (content.endsWith(m_documentEnd)) m_documentEnd.clear();
        return;
    }

    Line& l = m_line;
    l.number = n;
    l.fields.clear();
    l.state = nullptr;
    l.reg = {};

    if (content.size() >= 6 && content.startsWith('|') && content.at(5) == '|') l.reg = content.sliced(1, 4);
    if (!hasLf)
        error(n, l.reg, {}, QStringLiteral("a última linha não termina em CR LF (arquivo truncado?)"), QStringLiteral("CR LF"));
    else if (!raw.endsWith('\r'))
        lfOnly(n, l.reg, {});

    if (content.isEmpty()) {
        error(n, {}, {}, QStringLiteral("linha vazia"), QStringLiteral("|REG|campos|"));
        return;
    }
    // The ECD's J800 and J801 carry an RTF document, a sequence of bytes that ends at its
    // own mark ("J800FIM", "J801FIM") and may span several lines, as a document saved by a
    // word processor does: their line stops at the document, whose further lines are read
    // up to the mark.
    const bool rtf = m_kind == Kind::Ecd && (l.reg == "J800" || l.reg == "J801");
    const QByteArray endMark = rtf ? l.reg.toByteArray() + "FIM|" : QByteArray();
    const bool document = rtf && !content.endsWith(endMark);
    if (l.reg.isEmpty() || (!content.endsWith('|') && !document)) {
        error(n, l.reg, {}, QStringLiteral("linha fora do formato: \"%1\"").arg(latin(content.first(std::min<qsizetype>(content.size(), 40)))),
              QStringLiteral("|REG|campo 1|...|campo n|"));
        return;
    }
    for (char c : l.reg)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
            error(n, l.reg, {}, QStringLiteral("código de registro inválido"), QStringLiteral("4 letras maiúsculas ou algarismos"));
            return;
        }
    l.state = stateFor(l.reg);
    ++m_registers;
    ++l.state->count;

    // Fields: the text between the pipes after REG (up to the document of a J800 or J801).
    qsizetype pos = 6;
    const qsizetype end = document ? content.size() + 1 : content.size();
    while (pos < end) {
        const void* hit = std::memchr(content.data() + pos, '|', size_t(std::min(end, content.size()) - pos));
        if (!hit) {  // the line ends inside its document
            l.fields.push_back(content.sliced(pos));
            break;
        }
        const qsizetype bar = static_cast<const char*>(hit) - content.data();
        l.fields.push_back(content.sliced(pos, bar - pos));
        pos = bar + 1;
    }
    if (document) {
        m_documentEnd = endMark;
        m_documentReg = l.reg.toByteArray();
    }

    encoding(l, content);
    structure(l);
    if (l.state->def && l.state->key != K("J801") && !document) fieldsOf(l);
    else if (!l.state->def)
        error(n, l.reg, {}, QStringLiteral("registro desconhecido no leiaute %1 %2").arg(kindName(m_kind), r.version),
              QStringLiteral("um registro do leiaute"));
    counts(l);
    closeGroups(l.state->key);
    if (l.state->def) sums(l);
}

bool Checker::encoding(const Line& l, QByteArrayView content)
{
    for (qsizetype i = 0; i < content.size(); ++i) {
        const auto c = static_cast<unsigned char>(content[i]);
        if (c >= 0x20 && c < 0x80) continue;
        const bool undefined = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        if (c >= 0x20 && !undefined) {
            // "Ã" followed by a continuation byte is how UTF-8 accents read in Windows-1252.
            if (c == 0xC3 && !m_warnedUtf8 && i + 1 < content.size()
                && (static_cast<unsigned char>(content[i + 1]) & 0xC0) == 0x80) {
                m_warnedUtf8 = true;
                warning(l.number, l.reg, {}, QStringLiteral("o texto parece estar em UTF-8"), QStringLiteral("Windows-1252"));
            }
            continue;
        }
        const qsizetype bars = std::count(content.begin(), content.begin() + i, '|');
        const QByteArray field = fieldName(l.state, bars - 2);
        const QString hex = QString::number(c, 16).toUpper().rightJustified(2, u'0');
        if (undefined) {
            error(l.number, l.reg, field, QStringLiteral("byte 0x%1 fora do Windows-1252").arg(hex),
                  QStringLiteral("texto em Windows-1252"));
        } else {
            // Text fields hold printable characters only (none of the codes 0 to 31).
            const char* name = c == 0x09 ? "TAB" : c == 0x0D ? "CR" : c == 0x00 ? "NUL" : c == 0x1A ? "SUB" : c == 0x0C ? "FF" : nullptr;
            error(l.number, l.reg, field,
                  name ? QStringLiteral("caractere de controle %1 (0x%2)").arg(QLatin1StringView(name), hex)
                       : QStringLiteral("caractere de controle 0x%1").arg(hex),
                  QStringLiteral("texto sem caracteres de controle (códigos 0 a 31)"));
        }
        return false;
    }
    return true;
}

void Checker::fieldsOf(Line& l)
{
    const RegState* s = l.state;
    const qsizetype expected = s->def->fields.size();
    const qsizetype got = qsizetype(l.fields.size());
    if (got != expected && !s->def->variable && !s->def->alternatives.contains(int(got))) {
        const QByteArray field = got > expected ? "campo " + QByteArray::number(expected + 2) : fieldName(s, got);
        error(l.number, l.reg, field, QStringLiteral("%1 campos").arg(got),
              QStringLiteral("%1 campos no leiaute %2").arg(expected).arg(r.version));
        return;
    }
    if (got != expected) return;  // a count the sources disagree on: the types are not known
    for (qsizetype i = 0; i < got; ++i) {
        const QByteArrayView v = l.fields[size_t(i)];
        const FieldCheck& c = s->checks[size_t(i)];
        if (v.isEmpty()) {
            if (c.required)
                problem(Severity::Error, l, i, [] {
                    return std::pair(QStringLiteral("campo obrigatório vazio"), QStringLiteral("um valor"));
                });
            continue;
        }
        if (c.size > 0) {
            // Numbers count their digits: neither the decimal comma nor a sign.
            const bool amount = c.type == FieldType::Amount;
            const qsizetype length = amount ? std::count_if(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; })
                                            : v.size();
            if (length > c.size)
                problem(Severity::Error, l, i, [&] {
                    const QString unit = amount ? QStringLiteral("algarismos") : QStringLiteral("caracteres");
                    return std::pair(QStringLiteral("campo com %1 %2").arg(length).arg(unit),
                                     QStringLiteral("até %1 %2").arg(c.size).arg(unit));
                });
        }
        if (blankOnly(v) && (c.type != FieldType::Text || !c.codes.isEmpty())) {
            problem(Severity::Error, l, i, [] {
                return std::pair(QStringLiteral("campo preenchido só com brancos"), QStringLiteral("campo vazio ou um valor"));
            });
            continue;
        }
        // A signed number: its digits are checked as any other number's.
        const QByteArrayView digits = c.signedValue && v.size() > 1 && v.startsWith('-') ? v.sliced(1) : v;
        switch (c.type) {
        case FieldType::Text:
            if (blankOnly(v))
                problem(Severity::Warning, l, i, [] {
                    return std::pair(QStringLiteral("campo preenchido só com brancos"), QStringLiteral("campo vazio ou um texto"));
                });
            break;
        case FieldType::Integer:
            if (!digitsOnly(digits))
                error(l.number, l.reg, fieldName(s, i), QStringLiteral("\"%1\" não é um número inteiro").arg(latin(v)),
                      QStringLiteral("somente algarismos"));
            break;
        case FieldType::Date: {
            auto n = [&](int from, int len) {
                int x = 0;
                for (int k = from; k < from + len; ++k) x = x * 10 + (v[k] - '0');
                return x;
            };
            const QDate d = v.size() == 8 && digitsOnly(v) ? QDate(n(4, 4), n(2, 2), n(0, 2)) : QDate();
            if (!d.isValid())
                error(l.number, l.reg, fieldName(s, i), QStringLiteral("data inválida \"%1\"").arg(latin(v)),
                      QStringLiteral("data existente no formato DDMMAAAA"));
            break;
        }
        case FieldType::Amount: {
            const qsizetype comma = digits.indexOf(',');
            const qsizetype places = comma < 0 ? 0 : digits.size() - comma - 1;
            Decimal ignored;
            if (digits.startsWith('-') && parseAmount(digits.sliced(1), ignored) && places <= c.decimals) {
                // The layouts carry the sign in an indicator field; a sign in the number
                // itself is for the signed fields only.
                warning(l.number, l.reg, fieldName(s, i), QStringLiteral("número negativo \"%1\"").arg(latin(v)),
                        QStringLiteral("valor absoluto com o indicador de débito ou crédito"));
            } else if (!parseAmount(digits, ignored) || places > c.decimals || comma == 0 || comma == digits.size() - 1) {
                const QString what = v.contains('.') ? QStringLiteral("número com ponto \"%1\"")
                                   : places > c.decimals ? QStringLiteral("número com casas decimais demais \"%1\"")
                                                         : QStringLiteral("\"%1\" não é um número");
                error(l.number, l.reg, fieldName(s, i), what.arg(latin(v)),
                      QStringLiteral("número com vírgula decimal e até %1 casas, sem separador de milhar").arg(c.decimals));
            }
            break;
        }
        }
        if (!c.codes.isEmpty() && !c.codes.contains(v)) {
            QStringList codes;
            for (QByteArrayView code : c.codes) codes << latin(code);
            error(l.number, l.reg, fieldName(s, i), QStringLiteral("código \"%1\" inválido").arg(latin(v)),
                  QStringLiteral("um de %1").arg(codes.join(u", ")));
        }
    }
}

// Blocks and hierarchy.
void Checker::structure(const Line& l)
{
    const char block = l.reg[0];
    const QByteArrayView blocks = m_blocks;
    auto blockList = [&] {
        QStringList b;
        for (char c : blocks) b << QString(QLatin1Char(c));
        return b.join(u", ");
    };
    if (l.state->key == K("0000")) {
        if (m_seen0000 || l.number != 1)
            error(l.number, l.reg, {}, QStringLiteral("0000 fora da primeira linha"), QStringLiteral("0000 só na primeira linha"));
        m_seen0000 = true;
        m_block = '0';
        m_blockIndex = 0;
        m_blockOpen = true;
        m_blockLines = 0;
        m_blockData = 0;
        m_seenBlocks += '0';
        if (m_kind == Kind::Ecd) {
            m_escCons = named(l, "IND_ESC_CONS").toByteArray();
            m_bookStart = dayNumber(named(l, "DT_INI"));
            m_bookEnd = dayNumber(named(l, "DT_FIN"));
        }
    } else if (!m_seen0000) {
        error(l.number, l.reg, {}, QStringLiteral("o arquivo não começa pelo registro 0000"), QStringLiteral("0000 na primeira linha"));
        m_seen0000 = true;
    }
    if (block != m_block) {
        if (m_blockOpen && m_block)
            error(l.number, l.reg, {}, QStringLiteral("bloco %1 sem registro de encerramento").arg(QLatin1Char(m_block)),
                  QStringLiteral("%1 antes do bloco %2").arg(QLatin1Char(m_block) + QStringLiteral("990")).arg(QLatin1Char(block)));
        const int index = int(blocks.indexOf(block));
        if (index < 0)
            error(l.number, l.reg, {}, QStringLiteral("bloco %1 não existe no %2").arg(QLatin1Char(block)).arg(kindName(m_kind)),
                  QStringLiteral("blocos %1").arg(blockList()));
        else if (index <= m_blockIndex || m_seenBlocks.contains(block))
            error(l.number, l.reg, {}, QStringLiteral("bloco %1 fora de ordem").arg(QLatin1Char(block)),
                  QStringLiteral("blocos na ordem %1").arg(blockList()));
        const QByteArray opening = QByteArray(1, block) + "001";
        if (l.reg != opening)
            error(l.number, l.reg, {}, QStringLiteral("o bloco %1 começa por %2").arg(QLatin1Char(block)).arg(latin(l.reg)),
                  QString::fromLatin1(opening));
        m_block = block;
        m_blockIndex = std::max(m_blockIndex, index);
        m_blockOpen = true;
        m_blockLines = 0;
        m_blockData = 0;
        m_seenBlocks += block;
    }
    ++m_blockLines;
    const bool opening = l.reg.sliced(1) == "001";
    const bool closing = l.reg.sliced(1) == "990" || l.state->key == K("9999");
    if (opening) {
        m_openerLine = l.number;
        m_openerReg = l.reg.toByteArray();
        m_openerIndDad = l.field(0).toByteArray();
    } else if (!closing && l.state->key != K("0000") && l.state->key != K("9990")) {
        ++m_blockData;
    }

    // Hierarchy.
    const Placement& p = l.state->place;
    if (p.level == 0) {
        m_open.fill(0);
        m_open[0] = l.state->key;
    } else if (p.level > 0 && p.level < int(m_open.size())) {
        const quint32 above = m_open[size_t(p.level - 1)];
        bool ok = p.parents.isEmpty() ? above != 0 : false;
        for (quint32 parent : l.state->parents)
            if (above == parent) ok = true;
        if (!ok)
            error(l.number, l.reg, {}, QStringLiteral("%1 fora da hierarquia").arg(latin(l.reg)),
                  QStringLiteral("%1 sob %2").arg(latin(l.reg), QString::fromLatin1(p.parents.join(" ou "))));
        m_open[size_t(p.level)] = l.state->key;
        for (size_t i = size_t(p.level) + 1; i < m_open.size(); ++i) m_open[i] = 0;
    }
}

qint64 number(QByteArrayView v, bool* ok)
{
    *ok = !v.isEmpty() && digitsOnly(v) && v.size() < 18;
    return *ok ? v.toLongLong() : -1;
}

// Closing registers and block 9.
void Checker::counts(const Line& l)
{
    const bool blockClose = l.reg.sliced(1) == "990" && l.state->key != K("9990");
    bool ok = false;
    if (blockClose) {
        const qint64 stated = number(l.field(0), &ok);
        if (stated != m_blockLines)
            error(l.number, l.reg, fieldName(l.state, 0), QStringLiteral("conta %1 linhas").arg(latin(l.field(0))),
                  QStringLiteral("%1 linhas no bloco %2").arg(m_blockLines).arg(QLatin1Char(m_block)));
        // The opening says whether the block has data (0) or not (1).
        if (m_openerReg.size() == 4 && m_openerReg[0] == l.reg[0]) {
            const QByteArray want = m_blockData > 0 ? "0" : "1";
            if (m_openerIndDad != want)
                error(m_openerLine, m_openerReg, "IND_DAD",
                      QStringLiteral("IND_DAD %1 num bloco %2").arg(QString::fromLatin1(m_openerIndDad),
                                                                    m_blockData > 0 ? QStringLiteral("com dados") : QStringLiteral("sem dados")),
                      QString::fromLatin1(want));
        }
        m_blockOpen = false;
    } else if (l.state->key == K("9900")) {
        if (l.field(0).size() != 4) {
            error(l.number, l.reg, "REG_BLC", QStringLiteral("registro \"%1\"").arg(latin(l.field(0))),
                  QStringLiteral("um código de registro de 4 caracteres"));
            return;
        }
        RegState* target = stateFor(l.field(0));
        const qint64 stated = number(l.field(1), &ok);
        if (target->claimed >= 0)
            error(l.number, l.reg, "REG_BLC", QStringLiteral("segunda linha 9900 de %1").arg(latin(l.field(0))),
                  QStringLiteral("uma linha 9900 por registro"));
        target->claimed = ok ? stated : -2;
        target->claimedLine = l.number;
    } else if (l.state->key == K("9990")) {
        m_9990Line = l.number;
        const qint64 stated = number(l.field(0), &ok);
        if (stated != m_blockLines + 1)
            error(l.number, l.reg, fieldName(l.state, 0), QStringLiteral("conta %1 linhas").arg(latin(l.field(0))),
                  QStringLiteral("%1 linhas no bloco 9").arg(m_blockLines + 1));
    } else if (l.state->key == K("9999")) {
        m_totals.push_back(Stated{l.number, "9999", fieldName(l.state, 0), number(l.field(0), &ok)});
        m_after9999 = true;
        m_blockOpen = false;
    } else if (m_kind == Kind::Ecd && (l.state->key == K("I030") || l.state->key == K("J900"))) {
        m_totals.push_back(Stated{l.number, l.reg.toByteArray(), "QTD_LIN", number(named(l, "QTD_LIN"), &ok)});
    }
}

// A group of sums ends at the first line that is not one of its children.
void Checker::closeGroups(quint32 key)
{
    auto in = [&](std::initializer_list<quint32> keys) {
        for (quint32 k : keys)
            if (key == k) return true;
        return false;
    };
    if (m_i150.open && !in({K("I151"), K("I155"), K("I157")})) {
        m_i150.open = false;
        if (m_i150.a != m_i150.b)
            error(m_i150.line, "I150", "VL_DEB",
                  QStringLiteral("débitos dos I155 do período (%1) diferentes dos créditos (%2)")
                      .arg(m_i150.a.format(u',', 2), m_i150.b.format(u',', 2)),
                  QStringLiteral("débitos iguais aos créditos"));
    }
    if (m_i200.open && key != K("I250")) {
        m_i200.open = false;
        if (m_i200.b != m_i200.a || m_i200.c != m_i200.a)
            error(m_i200.line, "I200", "VL_LCTO",
                  QStringLiteral("lançamento de %1 com partidas de %2 a débito e %3 a crédito")
                      .arg(m_i200.a.format(u',', 2), m_i200.b.format(u',', 2), m_i200.c.format(u',', 2)),
                  QStringLiteral("VL_LCTO = soma dos débitos = soma dos créditos dos I250"));
    }
    if (m_j005.open && !in({K("J100"), K("J150"), K("J200"), K("J210"), K("J215"), K("J800")})) {
        Group& g = m_j005;
        g.open = false;
        // J100: a/b level 1 assets / liabilities and equity (final, signed), c/d the same
        // openings, e/f the detail lines' finals; n3/n4 level 1 lines of each side.
        if (g.n1 > 0) {
            const bool finalOff = g.a + g.b != Decimal();
            if (finalOff || g.c + g.d != Decimal())
                error(g.line, "J100", finalOff ? "VL_CTA_FIN" : "VL_CTA_INI",
                      QStringLiteral("ativo %1 e passivo + patrimônio líquido %2 nas linhas de nível 1")
                          .arg(money(finalOff ? g.a : g.c), money(finalOff ? g.b : g.d)),
                      QStringLiteral("ativo igual ao passivo + patrimônio líquido"));
            else if (g.e + g.f != Decimal())
                error(g.line, "J100", "VL_CTA_FIN",
                      QStringLiteral("linhas de detalhe: ativo %1, passivo + patrimônio líquido %2").arg(money(g.e), money(g.f)),
                      QStringLiteral("ativo igual ao passivo + patrimônio líquido"));
            if (r.version >= u"7.00" && (g.n3 != 1 || g.n4 != 1))
                error(g.line, "J100", "NIVEL_AGL",
                      QStringLiteral("%1 linhas de nível 1 do ativo e %2 do passivo").arg(g.n3).arg(g.n4),
                      QStringLiteral("uma linha de nível 1 com IND_GRP_BAL A e uma com P"));
        }
        // J150: the level 1 lines' result against the I355 balances of the statement's
        // period (the results of the dates from its start to its end: an annual statement
        // of a book whose results are closed quarterly holds the four quarters').
        const QDate date = QDate::fromString(QString::fromLatin1(g.text), u"ddMMyyyy");
        const QDate from = m_j005Start.isValid() && m_j005Start <= date ? m_j005Start : date;
        Decimal result;
        int dates = 0;
        for (auto it = m_i355.cbegin(); it != m_i355.cend(); ++it)
            if (it.key() >= from && it.key() <= date) {
                result += *it;
                ++dates;
            }
        if (g.n2 > 0 && dates > 0 && result != g.g)
            error(g.line, "J150", "VL_CTA_FIN",
                  QStringLiteral("resultado %1 nas linhas de nível 1").arg(money(g.g)),
                  dates == 1 && m_i355.contains(date)
                      ? QStringLiteral("%1, a soma dos I355 de %2").arg(money(result), date.toString(u"dd/MM/yyyy"))
                      : QStringLiteral("%1, a soma dos I355 de %2 a %3")
                            .arg(money(result), from.toString(u"dd/MM/yyyy"), date.toString(u"dd/MM/yyyy")));
        statementTotals(m_j100, "J100", true);
        statementTotals(m_j150, "J150", false);
    }
    if (m_k310.open && key != K("K315")) {
        m_k310.open = false;
        if (m_k310.n1 > 0 && m_k310.a + m_k310.b != Decimal())
            error(m_k310.line, "K310", "VALOR",
                  QStringLiteral("eliminação %1 com contrapartidas de %2").arg(money(m_k310.a), money(-m_k310.b)),
                  QStringLiteral("K310 + K315 = 0"));
    }
    if (m_k300.open && !in({K("K310"), K("K315")})) {
        m_k300.open = false;
        if (m_k300.n1 > 0 && m_k300.a != m_k300.b)
            error(m_k300.line, "K300", "VAL_EL",
                  QStringLiteral("eliminações %1, soma dos K310 %2").arg(money(m_k300.a), money(m_k300.b)),
                  QStringLiteral("VAL_EL = soma dos K310"));
    }
    if (m_l030.open && !in({K("L100"), K("L200"), K("L210"), K("L300")})) {
        m_l030.open = false;
        // The balance sheet balances at the end of the year (A00, A12, T04) and at the
        // start of the year, where every month and the first quarter begin. The final
        // balances of the other months and quarters still hold the result of the year so
        // far, which is closed into equity only at the year's end.
        const QByteArrayView period = m_l030.text;
        const bool yearEnd = period == "A00" || period == "A12" || period == "T04";
        const bool yearStart = period.startsWith('A') || period == "T01";
        const QString periodText = QString::fromLatin1(m_l030.text);
        if (m_l030.n1 > 0 && yearEnd && m_l030.a + m_l030.b != Decimal())
            error(m_l030.line, "L100", "VAL_CTA_REF_FIN",
                  QStringLiteral("ativo %1 e passivo + patrimônio líquido %2 no fim do período %3")
                      .arg(money(m_l030.a), money(m_l030.b), periodText),
                  QStringLiteral("ativo igual ao passivo + patrimônio líquido"));
        if (m_l030.n1 > 0 && yearStart && m_l030.c + m_l030.d != Decimal())
            error(m_l030.line, "L100", "VAL_CTA_REF_INI",
                  QStringLiteral("ativo %1 e passivo + patrimônio líquido %2 no início do período %3")
                      .arg(money(m_l030.c), money(m_l030.d), periodText),
                  QStringLiteral("ativo igual ao passivo + patrimônio líquido"));
    }
    if (m_m300.open && !in({K("M305"), K("M310"), K("M312"), K("M315"), K("M355"), K("M360"), K("M362"), K("M365")})) {
        m_m300.open = false;
        const int rel = m_m300.text.toInt();
        const bool partB = m_m300.n1 > 0, accounts = m_m300.n2 > 0;
        const int want = partB && accounts ? 3 : partB ? 1 : accounts ? 2 : 4;
        // IND_RELACAO is optional (left empty on the lines that are not entries), but an
        // entry, a line with part B or account links, says its relation.
        if (m_m300.text.isEmpty()) {
            if (partB || accounts)
                error(m_m300.line, m_m300.reg, "IND_RELACAO",
                      QStringLiteral("IND_RELACAO vazio com %1 linhas da parte B e %2 de contas").arg(m_m300.n1).arg(m_m300.n2),
                      QString::number(want));
        } else if (rel != want)
            error(m_m300.line, m_m300.reg, "IND_RELACAO", QStringLiteral("IND_RELACAO %1 com %2 linhas da parte B e %3 de contas")
                                     .arg(QString::fromLatin1(m_m300.text)).arg(m_m300.n1).arg(m_m300.n2),
                  QString::number(want));
        else
            detailedValue();
    }
}

// REGRA_SOMA_DAS_PARCELAS_BALANCO (J100, opening and final) and REGRA_SOMA_NIVEIS_DRE
// (J150, final): a total line ("T") holds the signed sum of the lines whose COD_AGL_SUP is
// its COD_AGL. Layouts without COD_AGL_SUP have no such link and are left alone.
void Checker::statementLine(Statement& st, const Line& l, Decimal ini, Decimal fin)
{
    if (fieldIndex(l.state, "COD_AGL_SUP") < 0 || fieldIndex(l.state, "IND_COD_AGL") < 0) return;
    if (named(l, "IND_COD_AGL") == "T") st.totals.insert(named(l, "COD_AGL").toByteArray(), Statement::Total{l.number, ini, fin});
    const QByteArrayView above = named(l, "COD_AGL_SUP");
    if (above.isEmpty()) return;
    auto& sums = st.under[above.toByteArray()];
    sums.first += ini;
    sums.second += fin;
}

void Checker::statementTotals(Statement& st, const char* reg, bool opening)
{
    for (auto it = st.totals.cbegin(); it != st.totals.cend(); ++it) {
        const auto sums = st.under.value(it.key());
        const QString code = QString::fromLatin1(it.key());
        if (it->fin != sums.second)
            error(it->line, reg, "VL_CTA_FIN", QStringLiteral("total %1").arg(money(it->fin)),
                  QStringLiteral("%1, a soma das linhas com COD_AGL_SUP %2").arg(money(sums.second), code));
        if (opening && it->ini != sums.first)
            error(it->line, reg, "VL_CTA_INI", QStringLiteral("total inicial %1").arg(money(it->ini)),
                  QStringLiteral("%1, a soma das linhas com COD_AGL_SUP %2").arg(money(sums.first), code));
    }
    st = Statement{};
}

// The value of a part A line against its detail, by the line's type (an addition or the
// profit add, an exclusion or a loss offset subtracts): part B links count their debits,
// accounting accounts their debits on result accounts and their credits on balance
// sheet accounts (J050 COD_NAT). A line linked to both may carry either sum or both.
// Lines of another type (labels), of a file whose J050 lacks one of the accounts or with
// a value that is not a number are left alone.
void Checker::detailedValue()
{
    const Group& g = m_m300;
    const int rel = g.text.toInt();
    if (g.n3 == 0 || g.n4 > 0 || !g.valueOk || rel < 1 || rel > 3) return;
    const Decimal partB = g.n3 > 0 ? g.b : -g.b, accounts = g.n3 > 0 ? g.c : -g.c;
    const bool lalur = g.reg == "M300";
    const QString partBReg = lalur ? QStringLiteral("M305") : QStringLiteral("M355");
    const QString accountReg = lalur ? QStringLiteral("M310") : QStringLiteral("M360");
    const bool ok = rel == 1 ? g.a == partB
                  : rel == 2 ? g.a == accounts
                             : g.a == partB || g.a == accounts || g.a == partB + accounts;
    if (ok) return;
    const QString expected =
        rel == 1   ? QStringLiteral("%1, a soma dos %2").arg(partB.format(u',', 2), partBReg)
        : rel == 2 ? QStringLiteral("%1, a soma dos %2").arg(accounts.format(u',', 2), accountReg)
                   : QStringLiteral("%1 (%2), %3 (%4) ou %5 (os dois)")
                         .arg(partB.format(u',', 2), partBReg, accounts.format(u',', 2), accountReg,
                              (partB + accounts).format(u',', 2));
    error(g.line, g.reg, "VALOR", QStringLiteral("valor %1 diferente do detalhamento").arg(g.a.format(u',', 2)), expected);
}

void Checker::sums(const Line& l)
{
    const QByteArrayView reg = l.reg;
    const quint32 key = l.state->key;
    if (m_kind == Kind::Ecd) {
        if (key == K("I150")) {
            m_i150 = Group{};
            m_i150.open = true;
            m_i150.line = l.number;
        } else if (key == K("I155")) {
            const Decimal ini = signedBy(amountOf(l, "VL_SLD_INI"), named(l, "IND_DC_INI"));
            const Decimal deb = amountOf(l, "VL_DEB"), cred = amountOf(l, "VL_CRED");
            const Decimal fin = signedBy(amountOf(l, "VL_SLD_FIN"), named(l, "IND_DC_FIN"));
            if (ini + deb - cred != fin)
                error(l.number, reg, "VL_SLD_FIN", QStringLiteral("saldo final %1").arg(money(fin)),
                      QStringLiteral("%1 (saldo inicial %2 + débitos %3 − créditos %4)")
                          .arg(money(ini + deb - cred), money(ini), deb.format(u',', 2), cred.format(u',', 2)));
            m_i150.a += deb;
            m_i150.b += cred;
        } else if (key == K("I200")) {
            m_i200 = Group{};
            m_i200.open = true;
            m_i200.line = l.number;
            m_i200.a = amountOf(l, "VL_LCTO");
            // REGRA_DATA_INTERVALO_DO_ARQUIVO: an entry within the book's period.
            const qint32 day = dayNumber(named(l, "DT_LCTO"));
            if (day > 0 && m_bookStart > 0 && m_bookEnd > 0 && (day < m_bookStart || day > m_bookEnd))
                error(l.number, reg, "DT_LCTO", QStringLiteral("lançamento de %1 fora do período da escrituração").arg(dayText(day)),
                      QStringLiteral("de %1 a %2 (0000 DT_INI a DT_FIN)").arg(dayText(m_bookStart), dayText(m_bookEnd)));
            const QByteArrayView number = named(l, "NUM_LCTO");
            if (!number.isEmpty()) m_entryNumbers.emplace_back(qHash(number), l.number);
        } else if (key == K("I250")) {
            (named(l, "IND_DC") == "C" ? m_i200.c : m_i200.b) += amountOf(l, "VL_DC");
            // REGRA_HISTORICO_OBRIGATORIO: the full history or a standard history's code.
            const qsizetype hist = fieldIndex(l.state, "HIST"), code = fieldIndex(l.state, "COD_HIST_PAD");
            if (hist >= 0 && code >= 0 && l.field(hist).isEmpty() && l.field(code).isEmpty())
                error(l.number, reg, "HIST", QStringLiteral("partida sem histórico (HIST e COD_HIST_PAD vazios)"),
                      QStringLiteral("HIST ou COD_HIST_PAD"));
        } else if (key == K("I350")) {
            m_i350 = QDate::fromString(QString::fromLatin1(named(l, "DT_RES").toByteArray()), u"ddMMyyyy");
        } else if (key == K("I355")) {
            m_i355[m_i350] += signedBy(amountOf(l, "VL_CTA"), named(l, "IND_DC"));
        } else if (key == K("J005")) {
            m_j005 = Group{};
            m_j005.open = true;
            m_j005.line = l.number;
            m_j005.text = named(l, "DT_FIN").toByteArray();
            m_j005Start = QDate::fromString(QString::fromLatin1(named(l, "DT_INI").toByteArray()), u"ddMMyyyy");
            m_j100 = Statement{};
            m_j150 = Statement{};
        } else if (key == K("J100")) {
            Group& g = m_j005;
            ++g.n1;
            const bool asset = named(l, "IND_GRP_BAL") == "A" || named(l, "IND_GRP_BAL") == "1";
            const Decimal fin = signedBy(amountOf(l, "VL_CTA_FIN"), named(l, "IND_DC_CTA_FIN"));
            const Decimal ini = signedBy(amountOf(l, "VL_CTA_INI"), named(l, "IND_DC_CTA_INI"));
            if (named(l, "NIVEL_AGL") == "1") {
                (asset ? g.a : g.b) += fin;
                (asset ? g.c : g.d) += ini;
                ++(asset ? g.n3 : g.n4);
            }
            if (named(l, "IND_COD_AGL") == "D") (asset ? g.e : g.f) += fin;
            statementLine(m_j100, l, ini, fin);
        } else if (key == K("J150")) {
            ++m_j005.n2;
            const qsizetype finAt = fieldIndex(l.state, "VL_CTA_FIN") >= 0 ? fieldIndex(l.state, "VL_CTA_FIN")
                                                                           : fieldIndex(l.state, "VL_CTA");
            const qsizetype ind = fieldIndex(l.state, "IND_DC_CTA_FIN") >= 0 ? fieldIndex(l.state, "IND_DC_CTA_FIN")
                                                                             : fieldIndex(l.state, "IND_DC_CTA");
            Decimal fin;
            parseAmount(l.field(finAt), fin);
            if (ind >= 0) {
                fin = signedBy(fin, l.field(ind));
            } else {
                // Layouts up to 6.00: IND_VL is "D" or "N" for a debit, "R" or "P" for a credit.
                const auto code = l.field(fieldIndex(l.state, "IND_GRP_DRE_FIN"));
                if (code == "R" || code == "P") fin = -fin;
            }
            if (named(l, "NIVEL_AGL") == "1") m_j005.g += fin;
            statementLine(m_j150, l, Decimal(), fin);
        } else if (key == K("K300")) {
            const Decimal ag = signedBy(amountOf(l, "VAL_AG"), named(l, "IND_VAL_AG"));
            const Decimal el = signedBy(amountOf(l, "VAL_EL"), named(l, "IND_VAL_EL"));
            const Decimal cs = signedBy(amountOf(l, "VAL_CS"), named(l, "IND_VAL_CS"));
            if (ag - el != cs)
                error(l.number, reg, "VAL_CS", QStringLiteral("valor consolidado %1").arg(money(cs)),
                      QStringLiteral("%1 (VAL_AG %2 − VAL_EL %3)").arg(money(ag - el), money(ag), money(el)));
            m_k300 = Group{};
            m_k300.open = true;
            m_k300.line = l.number;
            m_k300.a = el;
        } else if (key == K("K310")) {
            const Decimal v = signedBy(amountOf(l, "VALOR"), named(l, "IND_VALOR"));
            ++m_k300.n1;
            m_k300.b += v;
            m_k310 = Group{};
            m_k310.open = true;
            m_k310.line = l.number;
            m_k310.a = v;
        } else if (key == K("K315")) {
            ++m_k310.n1;
            m_k310.b += signedBy(amountOf(l, "VALOR"), named(l, "IND_VALOR"));
        }
        return;
    }
    if (key == K("0010")) {
        // REGRA_TRIBUT_INVALIDA (error; manuals of layouts 11 and 12, whose tables the
        // layouts from 0010 on are read with): each quarter's form of taxation in
        // FORMA_TRIB_PER must be one the year's form of taxation admits.
        if (!m_layout || m_layout->version < u"0010") return;
        // REGRA_NAO_PREENCHER_TRIMESTRAL (error): a quarterly assessment has no monthly
        // estimates.
        if (named(l, "FORMA_APUR") == "T" && !named(l, "MES_BAL_RED").isEmpty())
            error(l.number, reg, "MES_BAL_RED",
                  QStringLiteral("\"%1\" com apuração trimestral (REGRA_NAO_PREENCHER_TRIMESTRAL)").arg(latin(named(l, "MES_BAL_RED"))),
                  QStringLiteral("campo vazio"));
        const QByteArrayView perQuarter = named(l, "FORMA_TRIB_PER");
        qint64 formaTrib = 0;
        for (const char c : named(l, "FORMA_TRIB")) formaTrib = c >= '0' && c <= '9' ? formaTrib * 10 + (c - '0') : -1;
        if (perQuarter.isEmpty() || formaTrib <= 0) return;
        const QByteArrayView codes =
            periodTaxationCodes(formaTrib, named(l, "OPT_REFIS") == "S", named(l, "FORMA_APUR") == "A");
        for (const char c : perQuarter)
            if (!codes.contains(c)) {
                QStringList admitted;
                for (const char a : codes) admitted << QString(QLatin1Char(a));
                error(l.number, reg, "FORMA_TRIB_PER",
                      QStringLiteral("forma de tributação no período \"%1\" com FORMA_TRIB %2 (REGRA_TRIBUT_INVALIDA)")
                          .arg(latin(perQuarter))
                          .arg(formaTrib),
                      admitted.isEmpty() ? QStringLiteral("campo vazio")
                                         : QStringLiteral("cada trimestre um de %1").arg(admitted.join(u", ")));
                break;
            }
        return;
    }
    if (key == K("0020")) {
        // REGRA_PREENCHIMENTO_IND_OP_VINC (error, manuals of layouts 11 and 12): operations
        // with related persons abroad are operations abroad.
        if (m_layout && m_layout->version >= u"0010" && named(l, "IND_OP_EXT") == "N" && named(l, "IND_OP_VINC") == "S")
            error(l.number, reg, "IND_OP_VINC", QStringLiteral("\"S\" com IND_OP_EXT \"N\" (REGRA_PREENCHIMENTO_IND_OP_VINC)"),
                  QStringLiteral("\"N\""));
        return;
    }
    if (key == K("K155") || key == K("K156")) {
        const Decimal ini = signedBy(amountOf(l, "VL_SLD_INI"), named(l, "IND_VL_SLD_INI"));
        const Decimal deb = amountOf(l, "VL_DEB"), cred = amountOf(l, "VL_CRED");
        const Decimal fin = signedBy(amountOf(l, "VL_SLD_FIN"), named(l, "IND_VL_SLD_FIN"));
        if (fieldIndex(l.state, "VL_DEB") >= 0 && ini + deb - cred != fin)
            error(l.number, reg, "VL_SLD_FIN", QStringLiteral("saldo final %1").arg(money(fin)),
                  QStringLiteral("%1 (saldo inicial %2 + débitos %3 − créditos %4)")
                      .arg(money(ini + deb - cred), money(ini), deb.format(u',', 2), cred.format(u',', 2)));
    } else if (key == K("L030")) {
        m_l030 = Group{};
        m_l030.open = true;
        m_l030.line = l.number;
        m_l030.text = named(l, "PER_APUR").toByteArray();
    } else if (key == K("L100")) {
        const Decimal fin = signedBy(amountOf(l, "VAL_CTA_REF_FIN"), named(l, "IND_VAL_CTA_REF_FIN"));
        const Decimal ini = signedBy(amountOf(l, "VAL_CTA_REF_INI"), named(l, "IND_VAL_CTA_REF_INI"));
        if (fieldIndex(l.state, "VAL_CTA_REF_DEB") >= 0) {
            const Decimal deb = amountOf(l, "VAL_CTA_REF_DEB"), cred = amountOf(l, "VAL_CTA_REF_CRED");
            if (ini + deb - cred != fin)
                error(l.number, reg, "VAL_CTA_REF_FIN", QStringLiteral("saldo final %1").arg(money(fin)),
                      QStringLiteral("%1 (saldo inicial %2 + débitos %3 − créditos %4)")
                          .arg(money(ini + deb - cred), money(ini), deb.format(u',', 2), cred.format(u',', 2)));
        }
        // Analytic lines only: synthetic ones repeat the sums of their children.
        if (named(l, "TIPO") != "A") return;
        const QByteArrayView code = named(l, "CODIGO");
        ++m_l030.n1;
        if (code.startsWith('1')) {
            m_l030.a += fin;
            m_l030.c += ini;
        } else if (code.startsWith('2')) {
            m_l030.b += fin;
            m_l030.d += ini;
        }
    } else if (key == K("J050")) {
        m_resultAccounts.insert(named(l, "COD_CTA").toByteArray(), named(l, "COD_NAT") == "04");
    } else if (key == K("M300") || key == K("M350")) {
        // a: VALOR, b: the part B links, c: the accounting accounts (each with the sign it
        // has for an addition); n3: +1 addition or profit, -1 exclusion or loss offset, 0
        // other; n4: links to accounts the J050 lines do not have.
        m_m300 = Group{};
        m_m300.open = true;
        m_m300.line = l.number;
        m_m300.text = named(l, "IND_RELACAO").toByteArray();
        m_m300.reg = reg.toByteArray();
        const QByteArrayView type = named(l, "TIPO_LANCAMENTO");
        m_m300.n3 = type == "A" || type == "L" ? 1 : type == "E" || type == "P" ? -1 : 0;
        QByteArrayView value = named(l, "VALOR");
        const bool negative = value.startsWith('-');
        if (negative) value = value.sliced(1);
        m_m300.valueOk = !value.isEmpty() && parseAmount(value, m_m300.a);
        if (negative) m_m300.a = -m_m300.a;
    } else if (key == K("M305") || key == K("M355")) {
        ++m_m300.n1;
        m_m300.b += signedBy(amountOf(l, "VL_CTA"), named(l, "IND_VL_CTA"));
    } else if (key == K("M310") || key == K("M360")) {
        ++m_m300.n2;
        const auto nature = m_resultAccounts.constFind(named(l, "COD_CTA").toByteArray());
        if (nature == m_resultAccounts.cend()) {
            ++m_m300.n4;
            return;
        }
        const Decimal v = signedBy(amountOf(l, "VL_CTA"), named(l, "IND_VL_CTA"));
        m_m300.c += *nature ? v : -v;
    }
}

void Checker::finish()
{
    closeGroups(0);
    // REGRA_REGISTRO_DUPLICADO of I200: NUM_LCTO is the entry's key. Each entry whose
    // number an earlier one has (its fingerprint, 64 bits) is reported at its line.
    std::sort(m_entryNumbers.begin(), m_entryNumbers.end());
    for (size_t i = 1; i < m_entryNumbers.size(); ++i)
        if (m_entryNumbers[i].first == m_entryNumbers[i - 1].first)
            error(m_entryNumbers[i].second, "I200", "NUM_LCTO", QStringLiteral("NUM_LCTO repetido"),
                  QStringLiteral("um número por lançamento (o mesmo da linha %1)").arg(m_entryNumbers[i - 1].second));
    if (!m_documentEnd.isEmpty())
        error(m_physical, m_documentReg, "IND_FIM_RTF", QStringLiteral("documento sem a marca de fim"),
              QString::fromLatin1(m_documentEnd.chopped(1)));
    if (m_lfOnly > 0)
        error(m_lfOnlyLine, m_lfOnlyReg, m_lfOnlyField,
              m_lfOnly == 1 ? QStringLiteral("fim de linha LF sem CR")
                            : QStringLiteral("fim de linha LF sem CR nesta linha e em mais %1").arg(m_lfOnly - 1),
              QStringLiteral("CR LF"));
    if (m_trailingLine > 0)
        error(m_trailingLine, {}, {},
              m_trailing == 1 ? QStringLiteral("linha depois do registro 9999")
                              : QStringLiteral("%1 linhas depois do registro 9999").arg(m_trailing),
              QStringLiteral("fim do arquivo"));
    if (!m_after9999)
        error(m_physical, {}, {}, QStringLiteral("o arquivo termina sem o registro 9999 (truncado?)"), QStringLiteral("9999 na última linha"));
    for (const Stated& s : m_totals)
        if (s.value != m_registers)
            error(s.line, s.reg, s.field, QStringLiteral("conta %1 linhas").arg(s.value),
                  QStringLiteral("%1 linhas no arquivo").arg(m_registers));
    // Every register type once in 9900, with its count.
    for (const auto& owned : m_owned) {
        const RegState& s = *owned;
        if (s.count == 0 && s.claimed < 0) continue;
        if (s.claimed == -1)
            error(m_9990Line, "9900", "REG_BLC", QStringLiteral("registro %1 sem linha 9900").arg(QString::fromLatin1(s.reg)),
                  QStringLiteral("9900 de %1 com %2").arg(QString::fromLatin1(s.reg)).arg(s.count));
        else if (s.claimed != s.count)
            error(s.claimedLine, "9900", "QTD_REG_BLC",
                  QStringLiteral("%1 linhas de %2").arg(s.claimed < 0 ? QStringLiteral("?") : QString::number(s.claimed),
                                                         QString::fromLatin1(s.reg)),
                  QString::number(s.count));
    }
    if (m_kind == Kind::Ecd) {
        const bool k = m_seenBlocks.contains('K');
        if (m_escCons == "S" && !k)
            error(1, "0000", "IND_ESC_CONS", QStringLiteral("escrituração consolidada sem bloco K"), QStringLiteral("bloco K"));
        else if (m_escCons == "N" && k)
            error(1, "0000", "IND_ESC_CONS", QStringLiteral("bloco K numa escrituração não consolidada"), QStringLiteral("S"));
    }
    for (char b : m_kind == Kind::Ecd ? QByteArrayView("0IJ9") : QByteArrayView("09"))
        if (!m_seenBlocks.contains(b))
            error(0, {}, {}, QStringLiteral("falta o bloco %1").arg(QLatin1Char(b)), QStringLiteral("bloco %1").arg(QLatin1Char(b)));
}

// Reads the device line by line, in large chunks.
template <typename F>
bool forEachLine(QIODevice& device, F&& f)
{
    QByteArray buffer;
    qsizetype start = 0;
    for (;;) {
        const QByteArray chunk = device.read(kChunk);
        if (chunk.isEmpty()) {
            if (device.atEnd() || device.bytesAvailable() == 0) break;
            return false;
        }
        buffer.remove(0, start);
        start = 0;
        buffer += chunk;
        for (;;) {
            const void* nl = std::memchr(buffer.constData() + start, '\n', size_t(buffer.size() - start));
            if (!nl) break;
            const qsizetype end = static_cast<const char*>(nl) - buffer.constData();
            if (!f(QByteArrayView(buffer.constData() + start, end - start), true)) return true;
            start = end + 1;
        }
    }
    if (start < buffer.size()) f(QByteArrayView(buffer.constData() + start, buffer.size() - start), false);
    return true;
}

QByteArrayView fieldAt(QByteArrayView line, int index)  // index 0 = REG
{
    qsizetype pos = 1;
    for (int i = 0; i < index; ++i) {
        pos = line.indexOf('|', pos);
        if (pos < 0) return {};
        ++pos;
    }
    const qsizetype end = line.indexOf('|', pos);
    return end < 0 ? QByteArrayView() : line.sliced(pos, end - pos);
}

} // namespace

Report check(QIODevice& device, const Options& options)
{
    Report report(options.limit);
    // Kind and version: the first line, and for the ECD the I010 line.
    const QByteArray first = device.peek(4096);
    // A UTF-8 byte order mark some editors put first: said once, then read past.
    const bool bom = first.startsWith("\xEF\xBB\xBF");
    const qsizetype newline = first.indexOf('\n');
    QByteArrayView firstLine = newline < 0 ? QByteArrayView(first) : QByteArrayView(first).first(newline);
    if (bom) {
        firstLine = firstLine.sliced(3);
        report.add(Problem{Severity::Error, 1, {}, {}, QStringLiteral("marca de ordem de bytes (BOM) do UTF-8 no início do arquivo"),
                           QStringLiteral("o arquivo começando por |0000|, em Windows-1252")});
    }
    Kind kind = Kind::Ecd;
    const QByteArrayView mark = fieldAt(firstLine, 1);
    std::optional<Kind> detected;
    if (firstLine.startsWith("|0000|") && mark == "LECD") detected = Kind::Ecd;
    if (firstLine.startsWith("|0000|") && mark == "LECF") detected = Kind::Ecf;
    if (options.kind) kind = *options.kind;
    else if (detected) kind = *detected;
    report.kind = kind;
    if (!detected)
        report.add(Problem{Severity::Error, 1, "0000", {}, QStringLiteral("a primeira linha não identifica o arquivo"),
                           QStringLiteral("|0000|LECD| ou |0000|LECF|")});
    else if (options.kind && *detected != *options.kind)
        report.add(Problem{Severity::Error, 1, "0000", {}, QStringLiteral("o arquivo é um %1").arg(kindName(*detected)),
                           kindName(*options.kind)});

    QString version;
    qint64 versionLine = 1;
    if (kind == Kind::Ecf) {
        version = QString::fromLatin1(fieldAt(firstLine, 2).toByteArray());
    } else {
        qint64 n = 0;
        forEachLine(device, [&](QByteArrayView line, bool) {
            ++n;
            if (line.startsWith("|I010|")) {
                version = QString::fromLatin1(fieldAt(line, 2).toByteArray());
                versionLine = n;
                return false;
            }
            return !(line.startsWith("|J") || line.startsWith("|K") || line.startsWith("|9"));
        });
        if (!device.seek(0)) {
            report.readable = false;
            return report;
        }
    }
    const LayoutDef* layout = Catalog::instance().layout(kind, version);
    if (!layout) {
        report.add(Problem{Severity::Error, versionLine, kind == Kind::Ecd ? "I010" : "0000",
                           kind == Kind::Ecd ? "COD_VER_LC" : "COD_VER",
                           QStringLiteral("versão de leiaute \"%1\" desconhecida").arg(version),
                           QStringLiteral("uma de %1").arg(Catalog::instance().versions(kind).join(u", "))});
        layout = Catalog::instance().newest(kind);
    }
    report.version = layout->version;

    Checker checker(report, kind, layout);
    if (bom && device.read(3).size() != 3) {
        report.readable = false;
        return report;
    }
    const bool ok = forEachLine(device, [&](QByteArrayView line, bool hasLf) {
        ++report.lines;
        checker.physicalLine(line, hasLf);
        return true;
    });
    if (!ok) {
        report.readable = false;
        return report;
    }
    checker.finish();
    report.finish();
    return report;
}

Report checkFile(const QString& path, const Options& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Report report(options.limit);
        report.path = path;
        report.readable = false;
        report.add(Problem{Severity::Error, 0, {}, {}, QStringLiteral("não foi possível ler o arquivo: %1").arg(file.errorString()), {}});
        return report;
    }
    Report report = check(file, options);
    report.path = path;
    return report;
}

} // namespace sped::validate
