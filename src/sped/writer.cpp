#include "writer.h"

#include "cp1252.h"
#include "format.h"

#include <QDir>

#include <algorithm>
#include <cstring>

namespace sped {

namespace {

constexpr qsizetype FlushAt = 256 * 1024;

std::uint32_t pack(const char* reg) { return Layout::pack(reg); }

QByteArray unpack(std::uint32_t v)
{
    QByteArray r;
    for (int i = 0; i < 4; ++i) {
        const char c = char((v >> (8 * i)) & 0xFF);
        if (c) r.append(c);
    }
    return r;
}

bool isTrimmed(char16_t c) { return c <= 0x20 || c == 0x7F || c == 0xA0; }

} // namespace

// --- ValueError ----------------------------------------------------------------------

ValueError::ValueError(QByteArray reg, QByteArray field, int fieldIndex, QString problem)
    : korvo::Error(compose(reg, field, problem, {}),
                   QStringLiteral("registro %1, campo %2 (%3)").arg(QString::fromLatin1(reg), QString::fromLatin1(field)).arg(fieldIndex))
    , m_reg(std::move(reg))
    , m_field(std::move(field))
    , m_index(fieldIndex)
    , m_problem(std::move(problem))
{
}

QString ValueError::compose(const QByteArray& reg, const QByteArray& field, const QString& problem, const QString& record)
{
    QString where = QStringLiteral("o campo %1 do registro %2").arg(QString::fromLatin1(field), QString::fromLatin1(reg));
    if (!record.isEmpty()) where += QStringLiteral(" (%1)").arg(record);
    return QStringLiteral("Não é possível gerar o arquivo: %1 %2. Corrija o cadastro e gere o arquivo novamente.")
        .arg(where, problem);
}

void ValueError::setRecord(const QString& record)
{
    m_record = record;
    static_cast<korvo::Error&>(*this) = korvo::Error(compose(m_reg, m_field, m_problem, m_record), detail());
}

// --- Writer --------------------------------------------------------------------------

Writer::Writer(QIODevice& device, const Layout* layout) : Writer(device, layout, Options{}) {}

Writer::Writer(QIODevice& device, const Layout* layout, Options options)
    : m_device(device), m_layout(layout), m_options(options)
{
    m_buffer.reserve(FlushAt + 64 * 1024);
    m_nextProgress = m_options.progressEvery;
}

Writer::~Writer() = default;

Writer& Writer::begin(const char* reg)
{
    if (m_inLine) throw korvo::Error(QStringLiteral("Registro %1 iniciado antes do fim do registro %2.").arg(QLatin1String(reg), QLatin1String(m_reg)));
    std::strncpy(m_reg, reg, 4);
    m_reg[4] = 0;
    m_inLine = true;
    m_fieldIndex = 0;
    m_fields = m_layout ? m_layout->fields(m_reg) : nullptr;
    m_buffer.append('|');
    m_buffer.append(m_reg, qsizetype(std::strlen(m_reg)));
    m_buffer.append('|');
    return *this;
}

QByteArray Writer::fieldName(int index) const
{
    if (m_fields && index >= 1 && index <= m_fields->size()) return m_fields->at(index - 1);
    return QByteArray::number(index);
}

void Writer::refuse(const QString& problem) const
{
    ValueError e(QByteArray(m_reg), fieldName(m_fieldIndex), m_fieldIndex, problem);
    if (m_record) e.setRecord(m_record->describe());
    throw e;
}

// --- record context ------------------------------------------------------------------

Writer::Record::Record(Writer& w, const char* label, qint64 number)
    : m_w(w), m_previous(w.m_record), m_label(label), m_number(number), m_hasNumber(true)
{
    w.m_record = this;
}

Writer::Record::Record(Writer& w, const char* label, QStringView text)
    : m_w(w), m_previous(w.m_record), m_label(label), m_text(text)
{
    w.m_record = this;
}

Writer::Record::Record(Writer& w, QString text) : m_w(w), m_previous(w.m_record), m_owned(std::move(text))
{
    w.m_record = this;
}

Writer::Record::~Record() { m_w.m_record = m_previous; }

QString Writer::Record::describe() const
{
    if (!m_label) return m_owned;
    const QString label = QString::fromUtf8(m_label);
    return m_hasNumber ? QStringLiteral("%1 %2").arg(label).arg(m_number) : label + u' ' + m_text.toString();
}

// --- named fields --------------------------------------------------------------------

bool Writer::hasField(const char* name) const
{
    if (!m_fields) return false;
    for (const QByteArray& f : *m_fields)
        if (f == name) return true;
    return false;
}

Writer& Writer::field(const char* name)
{
    if (!m_inLine || !m_fields)
        throw korvo::Error(QStringLiteral("Campo %1 nomeado fora de um registro do leiaute.").arg(QLatin1String(name)));
    int index = -1;
    for (qsizetype i = 0; i < m_fields->size(); ++i)
        if (m_fields->at(i) == name) {
            index = int(i);
            break;
        }
    if (index < 0)
        throw korvo::Error(QStringLiteral("O registro %1 do leiaute %2 não tem o campo %3.")
                               .arg(QLatin1String(m_reg), m_layout->name(), QLatin1String(name)));
    if (!m_named) {
        if (m_fieldIndex != 0)
            throw korvo::Error(QStringLiteral("Registro %1 com campos por posição e por nome.").arg(QLatin1String(m_reg)));
        m_named = true;
        m_slots.assign(std::size_t(m_fields->size()), QByteArray());
        m_slotSet.assign(std::size_t(m_fields->size()), false);
        m_slotPlaceholders.clear();
        m_namedLine.swap(m_buffer);
        m_buffer.resize(0);
    } else {
        collectNamed();
    }
    m_namedActive = index;
    m_fieldIndex = index;  // the value call counts it as field index + 1
    return *this;
}

void Writer::collectNamed()
{
    if (m_namedActive < 0) return;
    if (m_fieldIndex != m_namedActive + 1)
        throw korvo::Error(QStringLiteral("O campo %1 do registro %2 recebeu %3 valores.")
                               .arg(QString::fromLatin1(m_fields->at(m_namedActive)), QLatin1String(m_reg))
                               .arg(m_fieldIndex - m_namedActive));
    if (m_slotSet[std::size_t(m_namedActive)])
        throw korvo::Error(QStringLiteral("O campo %1 do registro %2 foi preenchido duas vezes.")
                               .arg(QString::fromLatin1(m_fields->at(m_namedActive)), QLatin1String(m_reg)));
    m_slots[std::size_t(m_namedActive)] = m_buffer;
    m_slotSet[std::size_t(m_namedActive)] = true;
    m_buffer.resize(0);
    m_namedActive = -1;
}

void Writer::finishNamed()
{
    collectNamed();
    m_buffer.swap(m_namedLine);
    m_namedLine.resize(0);
    m_named = false;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slotSet[i]) {
            m_buffer.append('|');
            continue;
        }
        for (const SlotPlaceholder& p : m_slotPlaceholders)
            if (p.slot == int(i)) m_placeholders.push_back(Placeholder{p.text, bytesWritten() + p.offset, m_physicalLines + 1});
        m_buffer.append(m_slots[i]);
    }
    m_fieldIndex = int(m_slots.size());
}

void Writer::dropNamed() noexcept
{
    if (!m_named) return;
    // What the line got before the failure, in the layout's order, for the partial file.
    std::size_t filled = 0;
    for (std::size_t i = 0; i < m_slotSet.size(); ++i)
        if (m_slotSet[i]) filled = i + 1;
    try {
        for (std::size_t i = 0; i < filled; ++i) m_namedLine.append(m_slotSet[i] ? m_slots[i] : QByteArray("|"));
        m_namedLine.append(m_buffer);
    } catch (...) {
    }
    m_buffer.swap(m_namedLine);
    m_namedLine.resize(0);
    m_named = false;
    m_namedActive = -1;
}

void Writer::putField(QByteArrayView bytes)
{
    m_buffer.append(bytes.data(), bytes.size());
    m_buffer.append('|');
}

void Writer::appendText(QStringView value)
{
    const qsizetype n = value.size();
    const char16_t* p = value.utf16();
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + n);
    char* dst = m_buffer.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c == u'|' || c == u'\r' || c == u'\n') [[unlikely]] {
                m_buffer.resize(start);
                refuse(c == u'|' ? QStringLiteral("contém o caractere \"|\", que separa os campos no arquivo SPED")
                                 : QStringLiteral("contém uma quebra de linha, que o arquivo SPED não admite dentro de um campo"));
            }
            dst[i] = char(c);
            continue;
        }
        const int b = cp1252::encode(c);
        if (b < 0) [[unlikely]] {
            m_buffer.resize(start);
            refuse(QStringLiteral("contém o caractere %1, que a página de código Windows-1252 do arquivo SPED não representa")
                       .arg(cp1252::describeCharacter(value, i)));
        }
        dst[i] = char(b);
    }
}

Writer& Writer::text(QStringView value)
{
    ++m_fieldIndex;
    if (m_options.trimText) {
        qsizetype b = 0, e = value.size();
        while (b < e && isTrimmed(value[b].unicode())) ++b;
        while (e > b && isTrimmed(value[e - 1].unicode())) --e;
        value = value.mid(b, e - b);
    }
    appendText(value);
    m_buffer.append('|');
    return *this;
}

Writer& Writer::text(QLatin1StringView value)
{
    ++m_fieldIndex;
    QLatin1StringView v = value;
    if (m_options.trimText) v = v.trimmed();
    for (char c : v)
        if (c == '|' || c == '\r' || c == '\n') refuse(QStringLiteral("contém um separador de campo ou de linha"));
    putField(QByteArrayView(v.data(), v.size()));
    return *this;
}

Writer& Writer::empty()
{
    ++m_fieldIndex;
    m_buffer.append('|');
    return *this;
}

Writer& Writer::number(qint64 value)
{
    ++m_fieldIndex;
    appendNumber(m_buffer, value);
    m_buffer.append('|');
    return *this;
}

Writer& Writer::amount(db::Decimal value)
{
    ++m_fieldIndex;
    appendAmount(m_buffer, value);
    m_buffer.append('|');
    return *this;
}

Writer& Writer::fixed(db::Decimal value, int places)
{
    ++m_fieldIndex;
    appendFixed(m_buffer, value, places);
    m_buffer.append('|');
    return *this;
}

Writer& Writer::date(QDate value)
{
    ++m_fieldIndex;
    appendDate(m_buffer, value);
    m_buffer.append('|');
    return *this;
}

Writer& Writer::placeholder(const char* text)
{
    if (m_inserting) throw korvo::Error(QStringLiteral("Marcador %1 dentro de linhas inseridas.").arg(QLatin1String(text)));
    ++m_fieldIndex;
    if (m_named) m_slotPlaceholders.push_back(SlotPlaceholder{m_namedActive, m_buffer.size(), QByteArray(text)});
    else m_placeholders.push_back(Placeholder{QByteArray(text), bytesWritten(), m_physicalLines + 1});
    m_buffer.append(text);
    m_buffer.append('|');
    return *this;
}

Writer& Writer::document(QByteArrayView bytes)
{
    ++m_fieldIndex;
    if (bytes.contains('|')) refuse(QStringLiteral("contém o caractere \"|\", que separa os campos no arquivo SPED"));
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && bytes[j] != '\r' && bytes[j] != '\n') ++j;
        m_buffer.append(bytes.data() + i, j - i);
        m_buffer.append("\r\n", 2);
        ++m_physicalLines;
        if (j < n && bytes[j] == '\r' && j + 1 < n && bytes[j + 1] == '\n') ++j;
        i = j + 1;
        if (m_buffer.size() >= FlushAt) flush();
    }
    m_buffer.append('|');
    return *this;
}

Writer& Writer::raw(QByteArrayView bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') ++m_physicalLines;
    m_buffer.append(bytes.data(), bytes.size());
    return *this;
}

void Writer::end()
{
    if (!m_inLine) throw korvo::Error(QStringLiteral("Fim de registro sem início."));
    if (m_named) finishNamed();
    if (m_fields && m_fieldIndex != m_fields->size()) {
        m_inLine = false;
        throw korvo::Error(QStringLiteral("Registro %1 com %2 campos; o leiaute %3 define %4.")
                               .arg(QLatin1String(m_reg))
                               .arg(m_fieldIndex)
                               .arg(m_layout->name())
                               .arg(m_fields->size()));
    }
    m_buffer.append("\r\n", 2);
    m_inLine = false;
    ++m_physicalLines;
    count(m_reg);
    if (m_buffer.size() >= FlushAt) flush();
    if (m_options.progress && m_totalLines >= m_nextProgress) {
        m_nextProgress = m_totalLines + m_options.progressEvery;
        m_options.progress->lines(m_totalLines);
    }
}

int& Writer::counterFor(const char* reg)
{
    const std::uint32_t key = pack(reg);
    if (m_lastRegister < m_registers.size() && m_registers[m_lastRegister].first == key)
        return m_registers[m_lastRegister].second;
    for (std::size_t i = 0; i < m_registers.size(); ++i)
        if (m_registers[i].first == key) {
            m_lastRegister = i;
            return m_registers[i].second;
        }
    m_registers.emplace_back(key, 0);
    m_lastRegister = m_registers.size() - 1;
    return m_registers.back().second;
}

void Writer::count(const char* reg)
{
    ++counterFor(reg);
    ++m_blockLines[static_cast<unsigned char>(reg[0])];
    ++m_totalLines;
}

int Writer::registerCount(const char* reg) const
{
    const std::uint32_t key = pack(reg);
    for (const auto& [k, n] : m_registers)
        if (k == key) return n;
    return 0;
}

QList<QByteArray> Writer::registersWritten() const
{
    QList<QByteArray> r;
    for (const auto& [k, n] : m_registers)
        if (n > 0) r << unpack(k);
    return r;
}

void Writer::closeBlock(const char* reg)
{
    const int n = blockLines(reg[0]) + 1;
    begin(reg).number(n).end();
}

void Writer::write9900(const QList<QByteArray>& order, int trailingEmpty, const char* countPlaceholder)
{
    static const QByteArray fixedTypes[] = {"9900", "9990", "9999"};
    for (const auto& [k, n] : m_registers) {
        if (n <= 0) continue;
        const QByteArray reg = unpack(k);
        if (std::find(std::begin(fixedTypes), std::end(fixedTypes), reg) != std::end(fixedTypes)) continue;
        if (!order.contains(reg))
            throw korvo::Error(QStringLiteral("O registro %1 foi gravado mas não consta da lista do registro 9900.").arg(QString::fromLatin1(reg)));
    }
    // By name when the layout lists 9900 (its further fields, such as the ECF's, stay
    // empty); by position, with the empty fields asked for, without a layout.
    const bool named = m_layout && m_layout->has("9900");
    auto line = [&](const QByteArray& reg, int n, const char* placeholderText) {
        begin("9900");
        if (named) field("REG_BLC");
        text(QLatin1StringView(reg));
        if (named) field("QTD_REG_BLC");
        if (placeholderText) placeholder(placeholderText); else number(n);
        if (!named)
            for (int i = 0; i < trailingEmpty; ++i) empty();
        end();
    };
    int lines = 0;
    for (const QByteArray& reg : order) {
        if (std::find(std::begin(fixedTypes), std::end(fixedTypes), reg) != std::end(fixedTypes)) continue;
        const int n = registerCount(reg.constData());
        if (n <= 0) continue;
        line(reg, n, nullptr);
        ++lines;
    }
    m_9900count = lines + 3;
    line("9900", m_9900count, countPlaceholder);
    line("9990", 1, nullptr);
    line("9999", 1, nullptr);
}

void Writer::write9990()
{
    begin("9990").number(blockLines('9') + 2).end();
}

void Writer::write9999()
{
    begin("9999").number(m_totalLines + 1).end();
}

void Writer::beginInsertion(qint64 offset)
{
    if (m_inserting || m_inLine) throw korvo::Error(QStringLiteral("Inserção iniciada fora do lugar."));
    if (offset < 0 || offset > bytesWritten()) throw korvo::Error(QStringLiteral("Posição de inserção inválida."));
    m_inserting = true;
    m_mainBuffer.swap(m_buffer);
    m_insertions.push_back(Insertion{offset, {}});
}

void Writer::endInsertion()
{
    if (!m_inserting || m_inLine) throw korvo::Error(QStringLiteral("Fim de inserção fora do lugar."));
    m_insertions.back().bytes += m_buffer;
    m_buffer.resize(0);
    m_buffer.swap(m_mainBuffer);
    m_inserting = false;
}

void Writer::flush()
{
    if (m_named) return;  // a named line is assembled in memory until its end
    if (m_inserting) {  // inserted lines stay in memory until commit
        m_insertions.back().bytes += m_buffer;
        m_buffer.resize(0);
        return;
    }
    if (m_buffer.isEmpty()) return;
    const qint64 n = m_device.write(m_buffer);
    if (n != m_buffer.size())
        throw korvo::Error(m_options.fileName.isEmpty()
                               ? QStringLiteral("Erro ao gravar o arquivo: %1").arg(m_device.errorString())
                               : QStringLiteral("Erro ao gravar o arquivo \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(m_options.fileName), m_device.errorString()));
    m_flushed += n;
    m_buffer.resize(0);  // keeps the capacity
}

void Writer::flushAfterFailure() noexcept
{
    dropNamed();
    QByteArray& file = m_inserting ? m_mainBuffer : m_buffer;
    if (file.isEmpty()) return;
    try {
        const qint64 n = m_device.write(file);
        if (n > 0) m_flushed += n;
        file.resize(0);
    } catch (...) {
    }
}

} // namespace sped
