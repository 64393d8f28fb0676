#pragma once
// The line writer of the SPED files (ECD and ECF).
//
// Every register is one line "|REG|f1|...|fn|" ended by CR LF, in Windows-1252. The
// writer takes plain values (text, numbers, exact amounts, dates), never a query: the
// engine reads, the writer formats and counts.
//
//   sped::Writer w(file.device(), &layout);
//   w.begin("I155").text(code).empty().amount(opening).text("D")...; w.end();
//
// Counting: after each end() the line counts of the register's block (the first
// character of REG) and of the register type are increased by 1, and so is the total.
// A register whose value spans several physical lines (the document of J801) still
// counts as one line; physicalLines() counts CR LF pairs.
//
// Placeholders: a count not yet known is written with placeholder("QTD_LIN_I030");
// the writer remembers the byte offset of that very field, so the later substitution
// (OutputFile::commit) touches exactly that field and never a user text that happens to
// contain the same word.
//
// Insertions: lines of a register that can only be known after later ones (the
// histories of I075, known once the entries have been streamed) are written between
// beginInsertion(offset) and endInsertion(); they are counted as usual and placed at that
// earlier byte offset when the file is committed (OutputFile::commit with insertions()).
//
// Output is buffered (a few hundred kilobytes) and handed to the device in large
// writes; flush() pushes the rest.
//
// Errors:
// Named fields: where layouts differ in a register's fields, the engine names them
// instead of writing them in order:
//
//   w.begin("0000").field("LECD").text("LECD").field("DT_INI").date(start)...; w.end();
//
// The line gets the layout's fields in the layout's order, the ones not named empty; a
// name the layout does not have is refused (an engine fault), and hasField() tells
// whether the layout has it. The other registers keep the positional calls above.
//
// Record context: a Writer::Record in scope names the record the lines come from
// ("lançamento 1234"); nothing is formatted unless a value is refused.
//
// - ValueError when a value holds "|", CR or LF (they would split the field or the
//   line) or a character Windows-1252 cannot hold. The message names the register, the
//   field and the record in scope.
// - korvo::Error for a line whose field count differs from the layout's (an engine
//   fault), a register counted but missing from the 9900 order, and device write errors.
#include "db/decimal.h"
#include "db/error.h"
#include "layout.h"
#include "progress.h"

#include <QByteArray>
#include <QDate>
#include <QIODevice>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace sped {

class ValueError : public korvo::Error {
public:
    ValueError(QByteArray reg, QByteArray field, int fieldIndex, QString problem);
    const QByteArray& reg() const { return m_reg; }
    const QByteArray& field() const { return m_field; }
    int fieldIndex() const { return m_index; }  // 1 = the first field after REG
    const QString& problem() const { return m_problem; }
    const QString& record() const { return m_record; }
    // Names the record the value came from ("lançamento 1234"); rebuilds message().
    void setRecord(const QString& record);

    // The message as the user sees it.
    static QString compose(const QByteArray& reg, const QByteArray& field, const QString& problem, const QString& record);

private:
    QByteArray m_reg;
    QByteArray m_field;
    int m_index;
    QString m_problem;
    QString m_record;
};

// One placeholder as written: its text and the byte offset of the field in the file.
struct Placeholder {
    QByteArray text;
    qint64 offset = 0;
    qint64 physicalLine = 0;  // 1-based line of the file on which it was written
};

class Writer {
public:
    struct Options {
        // Trims leading and trailing blanks and control characters of text values
        // (the ECF line writer's rule); the ECD writes texts as they come.
        bool trimText = false;
        // Called with the total every `progressEvery` lines.
        Progress* progress = nullptr;
        qint64 progressEvery = 20000;
        // The file behind the device, named by a write error.
        QString fileName{};
    };

    explicit Writer(QIODevice& device, const Layout* layout = nullptr);
    Writer(QIODevice& device, const Layout* layout, Options options);
    ~Writer();  // does not flush: a run that failed leaves what it had flushed
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    const Layout* layout() const { return m_layout; }

    // The record the lines written during its lifetime come from, for the message of a
    // refused value; the previous one is back when it ends. `text` must outlive it.
    class Record {
    public:
        Record(Writer& w, const char* label, qint64 number);          // "lançamento", 1234
        Record(Writer& w, const char* label, QStringView text);       // "conta", code
        Record(Writer& w, QString text);                              // already composed
        ~Record();
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;

    private:
        friend class Writer;
        QString describe() const;
        Writer& m_w;
        Record* m_previous;
        const char* m_label = nullptr;  // UTF-8
        qint64 m_number = 0;
        bool m_hasNumber = false;
        QStringView m_text;
        QString m_owned;
    };

    // --- one line --------------------------------------------------------------
    // REG is four ASCII characters.
    Writer& begin(const char* reg);
    Writer& text(QStringView value);
    Writer& text(const QString& value) { return text(QStringView(value)); }
    Writer& text(QLatin1StringView value);  // literals of the engine, e.g. text("TERMO DE ABERTURA"_L1)
    Writer& text(const char* asciiLiteral) { return text(QLatin1StringView(asciiLiteral)); }
    Writer& empty();
    Writer& number(qint64 value);
    Writer& amount(db::Decimal value);             // general format, decimal comma
    Writer& fixed(db::Decimal value, int places);  // rounded, exactly `places` decimals
    Writer& date(QDate value);                     // DDMMYYYY, empty when null
    Writer& placeholder(const char* text);         // remembered for the substitution
    // A field that may span lines (the document of J801): each line of bytes (ended by
    // CR, LF or both) is written followed by CR LF. The bytes are already in the file's
    // code page. "|" is refused like in any other field.
    Writer& document(QByteArrayView bytes);
    // Raw bytes appended to the current line as they are (for a layout's fixed closing
    // mark such as "J801FIM|"); counted physical lines follow the CR LF inside.
    Writer& raw(QByteArrayView bytes);
    void end();

    // --- named fields (see above) ----------------------------------------------------
    // The next value call fills field `name` of the current line.
    Writer& field(const char* name);
    // Whether the current line's register has field `name` in the layout.
    bool hasField(const char* name) const;

    // Number of fields written so far on the current line (after REG).
    int fieldCount() const { return m_fieldIndex; }

    // --- counters ----------------------------------------------------------------
    int blockLines(char block) const { return m_blockLines[static_cast<unsigned char>(block)]; }
    int registerCount(const char* reg) const;
    qint64 totalLines() const { return m_totalLines; }  // registers written (J801 = 1)
    qint64 physicalLines() const { return m_physicalLines; }
    qint64 bytesWritten() const { return m_flushed + (m_inserting ? m_mainBuffer.size() : m_buffer.size()); }
    // Register types written so far, in order of first appearance.
    QList<QByteArray> registersWritten() const;

    // --- block closing and block 9 -------------------------------------------------
    // Writes |reg|n| with n = the lines of reg's block including this one ("0990", "I990").
    void closeBlock(const char* reg);
    // Writes the 9900 lines: one per register type of `order` whose count is above 0,
    // then "9900" (the number of 9900 lines, its own included), "9990" 1 and "9999" 1;
    // the fields after the count are empty (by name when the layout lists 9900, else
    // `trailingEmpty` of them).
    // With countPlaceholder set, the count of the 9900 line for "9900" is written as
    // that placeholder (older ECD layouts) and its value is returned by nineHundredCount().
    // Throws when a type was written that `order` does not list.
    void write9900(const QList<QByteArray>& order, int trailingEmpty = 0, const char* countPlaceholder = nullptr);
    int nineHundredCount() const { return m_9900count; }
    // |9990|n| with n = the lines of block 9 including 9990 and the 9999 still to come.
    void write9990();
    // |9999|n| with n = every line of the file, this one included.
    void write9999();

    // --- placeholders and insertions -------------------------------------------------
    const std::vector<Placeholder>& placeholders() const { return m_placeholders; }
    struct Insertion {
        qint64 offset = 0;  // byte offset of the file where the lines go
        QByteArray bytes;
    };
    void beginInsertion(qint64 offset);
    void endInsertion();
    const std::vector<Insertion>& insertions() const { return m_insertions; }

    // Hands the buffered bytes to the device.
    void flush();
    // After a failure: hands whatever of the file is still buffered (a line cut short
    // included, the held insertions not) to the device, so that the partial file shows
    // everything written before the failure. Never throws: the failure being reported
    // matters more than a second one.
    void flushAfterFailure() noexcept;

private:
    void putField(QByteArrayView bytes);
    void collectNamed();
    void finishNamed();
    void dropNamed() noexcept;
    void appendText(QStringView value);
    [[noreturn]] void refuse(const QString& problem) const;
    QByteArray fieldName(int index) const;
    int& counterFor(const char* reg);
    void count(const char* reg);

    QIODevice& m_device;
    const Layout* m_layout;
    Options m_options;
    QByteArray m_buffer;
    qint64 m_flushed = 0;
    char m_reg[5] = {0, 0, 0, 0, 0};
    bool m_inLine = false;
    int m_fieldIndex = 0;
    const QList<QByteArray>* m_fields = nullptr;
    std::array<int, 256> m_blockLines{};
    std::vector<std::pair<std::uint32_t, int>> m_registers;  // packed REG, count
    std::size_t m_lastRegister = 0;
    qint64 m_totalLines = 0;
    qint64 m_physicalLines = 0;
    qint64 m_nextProgress = 0;
    int m_9900count = 0;
    std::vector<Placeholder> m_placeholders;
    std::vector<Insertion> m_insertions;
    bool m_inserting = false;
    QByteArray m_mainBuffer;  // the file's buffer while an insertion is written
    Record* m_record = nullptr;

    // A line of named fields: each value is written into m_buffer (swapped with the
    // line's buffer) and moved into its field's slot at the next field() or at end().
    bool m_named = false;
    int m_namedActive = -1;  // field index (0-based) being written
    QByteArray m_namedLine;  // the file's buffer while a named line is assembled
    std::vector<QByteArray> m_slots;
    std::vector<bool> m_slotSet;
    struct SlotPlaceholder { int slot; qint64 offset; QByteArray text; };
    std::vector<SlotPlaceholder> m_slotPlaceholders;
};

} // namespace sped
