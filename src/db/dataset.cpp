/*
 * Reads the whole result of a query into memory, lets one row at a time be edited through typed
 * fields, and sends the collected changes to the database on request. Values pass through
 * Field::convert both when read and when set; an edit lives in m_buffer until post() copies it to
 * the row and notes the row id in m_log. applyUpdates() turns that log into statements, and
 * commitUpdates() or cancelUpdates() then settles the rows in memory. Row numbers given to callers
 * index m_visible, which leaves out deleted rows still kept in m_rows. Observers hear of changes
 * in before and after pairs where rows come or go.
 */
#include "dataset.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QRegularExpression>
#include <QSqlField>
#include <algorithm>
#include <mutex>

namespace db {

namespace {

// Decimal is no built-in Qt type, so it is recognised by its meta type and not by a constant in a
// switch.
const QMetaType decimalType() { return QMetaType::fromType<Decimal>(); }
bool holdsDecimal(const QVariant& v) { return v.metaType() == decimalType(); }

void registerDecimalConversions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<Decimal, QString>(&Decimal::toString);
        QMetaType::registerConverter<Decimal, double>(&Decimal::toDouble);
    });
}

// The shortest text that reads back as the same double is what was stored: SQLite
// hands back 1234.56 as the nearest double, and its shortest form is "1234.56".
Decimal decimalFromDouble(double v)
{
    // Two kinds of text do not go to fromString: one with an exponent, such as 1e-07, and one with
    // more decimals than Decimal::Scale. Both fall through to fromDouble at the end, which is
    // given the scale.
    const QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(u'e') && !s.contains(u'E')) {
        const qsizetype point = s.indexOf(u'.');
        if (point < 0 || s.size() - point - 1 <= Decimal::Scale) return Decimal::fromString(s);
    }
    return Decimal::fromDouble(v, Decimal::Scale);
}

// A name counts as folded when it has no upper-case letter: "codigo" becomes "CODIGO", while
// "Total" was quoted or aliased on purpose and stays as it is.
QString presentName(const QString& name)
{
    // PostgreSQL folds unquoted names to lower case; the host writes them in upper case.
    return name == name.toLower() ? name.toUpper() : name;
}

bool isIsoDate(const QString& s)
{
    // The length is tested first, so the two index reads stay inside the string. The calendar
    // check then refuses text that merely has the right shape, such as 2024-02-30.
    return s.size() == 10 && s[4] == u'-' && s[7] == u'-' && QDate::fromString(s, Qt::ISODate).isValid();
}

QDateTime parseDateTime(const QString& text)
{
    // Forms are tried from the most to the least specific, day first and then ISO: "31/12/2024
    // 08:30" fails the first format and matches the second. "2024-12-31 08:30:00" is also tried
    // with a T in place of the space. The result may still be invalid, so callers test isValid().
    const QString s = text.trimmed();
    for (const char* f : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yyyy"}) {
        const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid()) return d;
    }
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(QString(s).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!d.isValid()) d = parseDate(s).startOfDay();  // a day typed alone: its midnight
    return d;
}

bool isIsoDateTime(const QString& s)
{
    // Nineteen characters are a date, a separator and hh:mm:ss. Requiring them keeps a day alone
    // from counting as a date with time, and makes the read of s[10] valid.
    return s.size() >= 19 && (s[10] == u'T' || s[10] == u' ') && isIsoDate(s.left(10)) && parseDateTime(s).isValid();
}

Field::Type typeFromMeta(int id)
{
    // Floating-point columns become Decimal, so that their values are held and compared as
    // decimals. A type not listed, an unknown one included, is treated as text.
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return Field::Type::Integer;
    case QMetaType::Double: case QMetaType::Float:
        return Field::Type::Decimal;
    case QMetaType::QDate: return Field::Type::Date;
    case QMetaType::QDateTime: return Field::Type::DateTime;
    case QMetaType::Bool: return Field::Type::Boolean;
    case QMetaType::QByteArray: return Field::Type::Blob;
    default: return Field::Type::Text;
    }
}

// The type of a column from what the driver reports and, where SQLite cannot say
// (dates are ISO text, expression columns are typed by their first row), the values.
Field::Type inferType(int metaId, const std::vector<QVariantList>& rows, int column)
{
    // Rows are scanned even when the driver names a type, because the name may be too narrow for
    // the values that follow. A column with no value but nulls keeps the type found here.
    Field::Type type = metaId == QMetaType::UnknownType ? Field::Type::Text : typeFromMeta(metaId);
    bool any = false, allDates = true, allDateTimes = true, seenDouble = false;
    int firstType = QMetaType::UnknownType;
    for (const QVariantList& row : rows) {
        const QVariant& v = row[column];
        if (v.isNull()) continue;
        // The first value that is not null stands in for the type when the driver reports none.
        if (!any) firstType = v.typeId();
        any = true;
        if (v.typeId() == QMetaType::Double) seenDouble = true;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            if (allDates && !isIsoDate(s)) allDates = false;
            if (allDateTimes && !isIsoDateTime(s)) allDateTimes = false;
        } else {
            // One value that is not text rules out both date types for the column.
            allDates = allDateTimes = false;
        }
    }
    if (!any) return type;
    if (metaId == QMetaType::UnknownType) type = typeFromMeta(firstType);
    // SQLite types values, not columns: a column with 1 and then 2.5 may be reported as integer.
    // As Integer, convert() would refuse 2.5, so one double turns the column into Decimal.
    if (type == Field::Type::Integer && seenDouble) type = Field::Type::Decimal;
    // A single text of another form, say "2024-01-31" beside "n/a", leaves the column as Text. The
    // two date tests cannot both hold, since one wants 10 characters and the other at least 19.
    if (type == Field::Type::Text && allDates) type = Field::Type::Date;
    if (type == Field::Type::Text && allDateTimes) type = Field::Type::DateTime;
    return type;
}

enum class Expected { Date, Number, Integer };

// Turns a failed conversion into a message that names the field and quotes what was typed. The
// throw after the switch keeps the promise of [[noreturn]] for a kind outside the listed cases.
[[noreturn]] void invalidValue(const Field& f, const QVariant& v, Expected kind)
{
    switch (kind) {
    case Expected::Date: throw InvalidValue::date(v.toString(), f.caption());
    case Expected::Number: throw InvalidValue::number(v.toString(), f.caption());
    case Expected::Integer: throw InvalidValue::integer(v.toString(), f.caption());
    }
    throw InvalidValue::number(v.toString(), f.caption());
}

// Gives a QVariant holding a Decimal, or a null one for blank text; text that is no number throws
// InvalidValue. Since null is possible, callers that take value<Decimal>() from the result get a
// default Decimal for a blank.
QVariant toDecimalVariant(const Field& f, const QVariant& v)
{
    if (holdsDecimal(v)) return v;
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float:
        return QVariant::fromValue(decimalFromDouble(v.toDouble()));
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        return QVariant::fromValue(Decimal(v.toLongLong()));
    default: {
        QString s = v.toString().trimmed();
        if (s.isEmpty()) return {};
        // A comma marks the Brazilian form, where points only group digits: "1.234,56" becomes
        // "1234,56" and then "1234.56". Without a comma the point is the decimal one, so "1.234"
        // stays one and a fraction. Removing the points must come before the comma is replaced.
        if (s.contains(u',')) s = s.remove(u'.').replace(u',', u'.');
        try {
            // Text with an exponent is read as a double first: "1.5e3" gives 1500. If that fails,
            // the text goes on to fromString below.
            if (s.contains(u'e') || s.contains(u'E')) {
                bool ok = false;
                const double d = s.toDouble(&ok);
                if (ok) return QVariant::fromValue(decimalFromDouble(d));
            }
            return QVariant::fromValue(Decimal::fromString(s));
        } catch (const korvo::Error&) {
            // The general error is replaced by one that carries the field's caption and the text
            // as typed, before the separators were changed.
            invalidValue(f, v, Expected::Number);
        }
    }
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// InvalidValue

InvalidValue::InvalidValue(const QString& typed, const QString& expected, const QString& howToType,
                           const QString& caption)
    : korvo::Error(caption.isEmpty()
                       ? QStringLiteral("\"%1\" não é %2. Digite %3.").arg(typed, expected, howToType)
                       : QStringLiteral("\"%1\" não é %2 para o campo \"%3\". Digite %4.")
                             .arg(typed, expected, caption, howToType)),
      m_typed(typed), m_expected(expected), m_howToType(howToType)
{
}

// Serves date fields with a time as well: Field::convert uses the same kind for both. An empty
// caption gives the message without the field's name.
InvalidValue InvalidValue::date(const QString& typed, const QString& caption)
{
    return {typed, QStringLiteral("uma data válida"), dateInputForms(), caption};
}

InvalidValue InvalidValue::number(const QString& typed, const QString& caption)
{
    return {typed, QStringLiteral("um número válido"),
            QStringLiteral("só algarismos, com vírgula antes dos decimais (1.234,56)"), caption};
}

InvalidValue InvalidValue::integer(const QString& typed, const QString& caption)
{
    return {typed, QStringLiteral("um número inteiro válido"), QStringLiteral("só algarismos, sem vírgula"), caption};
}

// ---------------------------------------------------------------------------------
// Field

void Field::setType(Type type)
{
    // A declared type holds over later openings: open() infers a type just for fields where this
    // flag is not set.
    m_type = type;
    m_typeDeclared = true;
}

// A field holds no value itself, only its column number, and asks the dataset for the current row.
// The index is -1 while the dataset is closed or its result lacks the column, and the value is
// then null.
QVariant Field::value() const { return m_index < 0 ? QVariant() : m_dataset->currentValue(m_index); }
QVariant Field::oldValue() const { return m_index < 0 ? QVariant() : m_dataset->currentOldValue(m_index); }

bool Field::isModified() const
{
    // The flags exist from beginEdit() to endEdit(). Setting a field marks it even when the new
    // value equals the old one.
    return m_index >= 0 && m_dataset->isEditing() && size_t(m_index) < m_dataset->m_fieldModified.size()
        && m_dataset->m_fieldModified[size_t(m_index)];
}

// Assignments go through the dataset, which checks the state, converts, validates and tells the
// observers.
void Field::setValue(const QVariant& value) { m_dataset->setFieldValue(*this, value); }
void Field::setValue(Decimal value) { setValue(QVariant::fromValue(value)); }

// Brings a value to the field's type or throws InvalidValue; null and blank text become null for
// the types that parse text. open() catches the error and keeps the engine's value, while
// setFieldValue() lets it reach the caller before the buffer is touched.
QVariant Field::convert(const QVariant& v) const
{
    if (!v.isValid() || v.isNull()) return {};
    switch (m_type) {
    case Type::Text:
    case Type::Memo: {
        // Dates stay dates in a text field, so that asString() and displayText() can still format
        // them.
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return v;
        const QString s = v.toString();
        // Empty text is stored as null. The check for required fields in post() therefore needs to
        // test for null alone.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case Type::Integer: {
        if (holdsDecimal(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const Decimal d = toDecimalVariant(*this, v).value<Decimal>();
            // A fraction is refused and not rounded away: 12.5 differs from its rounded value and
            // throws, while 12.00 passes. Dividing the scaled units by Decimal::One then gives the
            // plain 12.
            if (d.round(0) != d) invalidValue(*this, v, Expected::Integer);
            return QVariant(qlonglong(d.units() / Decimal::One));
        }
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return {};
            bool ok = false;
            // The text must be a whole number as it stands: "1.234" and "12,0" are both refused,
            // and so is a number too large for 64 bits.
            const qlonglong n = s.toLongLong(&ok);
            if (!ok) invalidValue(*this, v, Expected::Integer);
            return QVariant(n);
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) invalidValue(*this, v, Expected::Integer);
        return QVariant(n);
    }
    case Type::Decimal:
        return toDecimalVariant(*this, v);
    case Type::Date: {
        if (v.typeId() == QMetaType::QDate) return v;
        // The time of day is dropped here, so a Date field holds a bare day.
        if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return {};
        const QDate d = parseDate(s);
        if (!d.isValid()) invalidValue(*this, v, Expected::Date);
        return d;
    }
    case Type::DateTime: {
        if (v.typeId() == QMetaType::QDateTime) return v;
        // A day without a time stands for the start of that day.
        if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay();
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return {};
        const QDateTime d = parseDateTime(s);
        if (!d.isValid()) invalidValue(*this, v, Expected::Date);
        return d;
    }
    case Type::Boolean: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toUpper();
            if (s.isEmpty()) return {};
            // These spellings are true after trimming and regardless of case; other text that is
            // not blank, "N" included, gives false and no error.
            return QVariant(s == u"S" || s == u"T" || s == u"TRUE" || s == u"1" || s == u"SIM");
        }
        return QVariant(v.toBool());
    }
    case Type::Blob:
        return v.toByteArray();
    }
    return v;
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull()) return {};
    // Uses the default formats and ignores m_displayFormat, unlike displayText().
    if (holdsDecimal(v)) return formatNumber(v.value<Decimal>(), {});
    if (v.typeId() == QMetaType::QDate) return formatDate(v.toDate());
    if (v.typeId() == QMetaType::QDateTime) return formatDateTime(v.toDateTime());
    return v.toString();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull()) return 0;
    // A fraction is rounded here, so 12.3 reads as 12, whereas convert() would refuse it for an
    // Integer field. Null reads as 0.
    if (holdsDecimal(v)) return qint64(v.value<Decimal>().round(0).units() / Decimal::One);
    return v.toLongLong();
}

Decimal Field::asDecimal() const
{
    const QVariant v = value();
    if (v.isNull()) return {};
    // Text fields can be read as numbers too, under the same rules as typed input; text that is no
    // number throws InvalidValue.
    return toDecimalVariant(*this, v).value<Decimal>();
}

QDate Field::asDate() const { return toDate(value()); }

// Formats the value it is given and not the current one, so a view can show any row with the
// field's format.
QString Field::displayText(const QVariant& v) const
{
    if (v.isNull()) return {};
    if (holdsDecimal(v)) return formatNumber(v.value<Decimal>(), m_displayFormat);
    switch (v.typeId()) {
    case QMetaType::QDate: return formatDate(v.toDate(), m_displayFormat);
    case QMetaType::QDateTime: return formatDateTime(v.toDateTime(), m_displayFormat);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
    case QMetaType::LongLong: case QMetaType::Int:
        // Without a format the digits are shown plain, which suits codes and keys; with one the
        // number takes the same path as a Decimal.
        return m_displayFormat.isEmpty() ? v.toString() : formatNumber(Decimal(v.toLongLong()), m_displayFormat);
    case QMetaType::QByteArray: return QStringLiteral("(BLOB)");
    default: return v.toString();
    }
}

// These three settings change how a field is shown, so each has the observers start afresh through
// fieldsChanged(). On a closed dataset they are just stored for the next opening.
void Field::setDisplayFormat(const QString& format) { m_displayFormat = format; m_dataset->fieldsChanged(); }
void Field::setDisplayLabel(const QString& label) { m_displayLabel = label; m_dataset->fieldsChanged(); }
void Field::setVisible(bool visible) { m_visible = visible; m_dataset->fieldsChanged(); }

// ---------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(Connection& connection) : m_query(connection) { registerDecimalConversions(); }
Dataset::Dataset(ConnectionSource source) : m_query(std::move(source)) { registerDecimalConversions(); }

Dataset::~Dataset()
{
    // The loop runs over a copy because an observer may take itself off the list while it is told.
    const auto observers = m_observers;
    for (DatasetObserver* o : observers) o->datasetDestroyed(*this);
}

template <typename F> void Dataset::notify(F f)
{
    const auto observers = m_observers;  // an observer may remove itself
    // An observer that another one removes during this round is still called from the copy, so it
    // has to stay alive until the round ends.
    for (DatasetObserver* o : observers) f(o);
}

void Dataset::addObserver(DatasetObserver* observer)
{
    // Adding an observer twice has no effect, so it is told of each event once and one removal is
    // enough.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
}

void Dataset::removeObserver(DatasetObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// Rows in memory belong to the old statement, so changing the text closes the dataset first. Edits
// not posted and changes not applied are dropped by that.
void Dataset::setSql(const QStringList& lines) { close(); m_query.setSql(lines); }
void Dataset::setSql(const QString& text) { close(); m_query.setSql(text); }
void Dataset::addLine(const QString& line) { close(); m_query.addLine(line); }
// Binding leaves the dataset open: the rows stay those of the old value until the next open() or
// refresh().
Dataset& Dataset::bind(const QString& name, const QVariant& value) { m_query.bind(name, value); return *this; }
Dataset& Dataset::bind(const QString& name, Decimal value) { m_query.bind(name, value); return *this; }

QStringList Dataset::keyFields() const
{
    // Keys set on the dataset come before those of the update commands. The answer is all or
    // nothing: if one of two key columns is missing from the result the list is empty, because
    // half a key could match several rows.
    QStringList keys = m_keyFields;
    if (keys.isEmpty() && m_updateSql) keys = m_updateSql->keyFields(connection().engine());
    QStringList present;
    for (const QString& k : keys)
        if (findField(k)) present << k;
    return present.size() == keys.size() ? present : QStringList();
}

void Dataset::checkActive() const
{
    if (!isActive()) throw korvo::Error(QStringLiteral("Operação não permitida com o conjunto de dados fechado."));
}

void Dataset::checkBrowse(const char* operation)
{
    checkActive();
    if (isEditing())
        throw korvo::Error(QStringLiteral("Operação não permitida durante a edição: %1.").arg(QString::fromUtf8(operation)));
}

Field* Dataset::findField(const QString& name) const
{
    // m_fields holds the columns of the open result, so a field that was only defined is not found
    // here, nor is any while the dataset is closed.
    for (Field* f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const
{
    if (Field* f = findField(name)) return *f;
    throw korvo::Error(QStringLiteral("Campo %1 não encontrado.").arg(name));
}

QStringList Dataset::fieldNames() const
{
    QStringList names;
    for (const Field* f : m_fields) names << f->name();
    return names;
}

Field& Dataset::defineField(const QString& name)
{
    // Definitions outlive close(), and with them labels, formats and declared types. Each Field is
    // allocated on its own, so a reference returned here stays good when the list grows or the
    // dataset is opened again.
    for (auto& f : m_definitions)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0) return *f;
    m_definitions.emplace_back(new Field(this, name));
    return *m_definitions.back();
}

// Reads everything first and changes the dataset afterwards. If the statement fails, the dataset
// is still closed and the observers have heard of no reset.
void Dataset::open()
{
    if (isActive()) return;
    if (beforeOpen) beforeOpen(*this);

    // Every row is read at once: SQLite reports no result size, and a screen's rows
    // are few. The statement is finished before returning, so no read lock outlives it.
    std::vector<QVariantList> raw;
    QStringList names;
    QList<int> metaIds;
    m_query.setForwardOnly(true);
    m_query.open();
    try {
        const QSqlRecord rec = m_query.record();
        for (int i = 0; i < rec.count(); ++i) {
            QString name = presentName(rec.fieldName(i));
            // Fields are found by name, so names must differ. Three columns called CODIGO become
            // CODIGO, CODIGO_1 and CODIGO_2.
            for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
                name = presentName(rec.fieldName(i)) + u'_' + QString::number(n);
            names << name;
            metaIds << rec.field(i).metaType().id();
        }
        while (m_query.next()) {
            QVariantList row;
            row.reserve(names.size());
            for (int i = 0; i < names.size(); ++i) row << m_query.value(i);
            raw.push_back(std::move(row));
        }
    } catch (...) {
        // The statement is ended on failure as well, so a read broken off halfway does not keep it
        // open.
        m_query.close();
        throw;
    }
    m_query.close();

    notify([this](DatasetObserver* o) { o->datasetAboutToReset(*this); });
    m_fields.clear();
    // A definition whose column is not in this result keeps -1: it reads as null and refuses to be
    // set.
    for (auto& def : m_definitions) def->m_index = -1;
    for (int i = 0; i < names.size(); ++i) {
        Field& f = defineField(names[i]);
        f.m_name = names[i];
        f.m_index = i;
        // An undeclared type is worked out anew at each opening from the rows just read, so it can
        // change with the data.
        if (!f.m_typeDeclared) f.m_type = inferType(metaIds[i], raw, i);
        m_fields.push_back(&f);
    }
    m_rows.clear();
    m_rows.reserve(raw.size());
    for (QVariantList& values : raw) {
        for (int i = 0; i < values.size(); ++i) {
            try {
                values[i] = m_fields[size_t(i)]->convert(values[i]);
            } catch (const korvo::Error&) {
                // A value the column's type cannot hold is shown as the engine gave it.
            }
        }
        // The values are kept twice: the first copy changes with post(), the second is what the
        // database held and feeds the old values of an update. m_nextId is not reset on closing,
        // so an old bookmark cannot hit a different row by its id.
        m_rows.push_back(Row{m_nextId++, values, values, RowStatus::Unchanged});
    }
    m_log.clear();
    rebuildVisible();
    m_state = State::Browse;
    m_modified = false;
    // With rows present the first one is current and m_eof is false, so a loop that runs until the
    // end starts at once; an empty result is at both ends.
    m_current = m_visible.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_visible.empty();
    notify([this](DatasetObserver* o) { o->datasetReset(*this); });
    notify([this](DatasetObserver* o) { o->stateChanged(*this); });
    if (afterOpen) afterOpen(*this);
    if (afterScroll) afterScroll(*this);
}

// Throws away a pending edit and the change log without posting or applying them. A caller who
// wants to keep the changes must apply them before.
void Dataset::close()
{
    if (!isActive()) return;
    notify([this](DatasetObserver* o) { o->datasetAboutToReset(*this); });
    m_query.close();
    m_state = State::Inactive;
    m_rows.clear();
    m_visible.clear();
    m_log.clear();
    m_buffer.clear();
    m_fieldModified.clear();
    m_modified = false;
    m_insertedId = -1;
    m_current = -1;
    m_eof = m_bof = true;
    // Callers may still hold these fields. With the index at -1 they read as null instead of
    // pointing at a column that is gone.
    for (Field* f : m_fields) f->m_index = -1;
    m_fields.clear();
    notify([this](DatasetObserver* o) { o->datasetReset(*this); });
    notify([this](DatasetObserver* o) { o->stateChanged(*this); });
}

void Dataset::refresh()
{
    checkActive();
    // The bookmark is taken before closing because it needs the row's key values. Rows get new ids
    // on reopening, so the row is found again by key.
    const Bookmark bm = bookmark();
    const int row = m_current;
    close();
    open();
    // Without a usable key, or when the row is gone, the same position is taken: from row 7 with 5
    // rows left it goes to row 4, the last one.
    if (!gotoBookmark(bm) && row >= 0 && !isEmpty()) moveTo(std::min(row, recordCount() - 1));
}

void Dataset::rebuildVisible()
{
    // Maps visible row numbers to positions in m_rows. With rows A, B deleted and C it holds 0 and
    // 2, so visible row 1 is C. It must be rebuilt after each insertion, erasure or change to or
    // from Deleted.
    m_visible.clear();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != RowStatus::Deleted) m_visible.push_back(int(i));
}

// Needs a current row: m_current must not be -1. The reference is good until m_rows grows or
// shrinks.
Dataset::Row& Dataset::currentRowData() { return m_rows[size_t(m_visible[size_t(m_current)])]; }

const Dataset::Row* Dataset::rowById(qint64 id) const
{
    // Searches deleted rows too, which the change log needs in order to build their DELETE.
    for (const Row& r : m_rows)
        if (r.id == id) return &r;
    return nullptr;
}

int Dataset::visibleIndexOf(qint64 id) const
{
    for (size_t i = 0; i < m_visible.size(); ++i)
        if (m_rows[size_t(m_visible[i])].id == id) return int(i);
    return -1;
}

QVariant Dataset::currentValue(int column) const
{
    if (m_current < 0) return {};
    // During an edit the buffer holds the current row's values; the stored row keeps the earlier
    // ones until post().
    if (isEditing()) return m_buffer.value(column);
    return m_rows[size_t(m_visible[size_t(m_current)])].values.value(column);
}

QVariant Dataset::currentOldValue(int column) const
{
    if (m_current < 0) return {};
    const Row& r = m_rows[size_t(m_visible[size_t(m_current)])];
    // A row the database does not have yet has no old values. The id is compared as well because a
    // row being inserted has the status Unchanged until it is posted.
    if (r.id == m_insertedId || r.status == RowStatus::Inserted) return {};
    return r.original.value(column);
}

QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_visible.size()) return {};
    // Only the row under edit is read from the buffer, so a view shows what is being typed there
    // and stored values elsewhere.
    if (row == m_current && isEditing()) return m_buffer.value(column);
    return m_rows[size_t(m_visible[size_t(row)])].values.value(column);
}

Dataset::RowStatus Dataset::rowStatus(int row) const
{
    if (row < 0 || size_t(row) >= m_visible.size()) return RowStatus::Unchanged;
    return m_rows[size_t(m_visible[size_t(row)])].status;
}

qint64 Dataset::rowId(int row) const
{
    if (row < 0 || size_t(row) >= m_visible.size()) return -1;
    return m_rows[size_t(m_visible[size_t(row)])].id;
}

void Dataset::setCurrent(int row, bool scrolled)
{
    // Moving to the row that is already current tells nobody. m_bof and m_eof are left to the
    // caller.
    const bool changed = row != m_current;
    m_current = row;
    if (changed) notify([this](DatasetObserver* o) { o->currentChanged(*this, m_current); });
    if (scrolled && changed && afterScroll) afterScroll(*this);
}

void Dataset::first()
{
    checkActive();
    // Settling a pending edit comes first, since it can drop an untouched new row and so change
    // the number of rows.
    checkBrowseMode();
    setCurrent(isEmpty() ? -1 : 0, true);
    m_bof = true;
    m_eof = isEmpty();
}

void Dataset::last()
{
    checkActive();
    checkBrowseMode();
    setCurrent(recordCount() - 1, true);
    m_eof = true;
    m_bof = isEmpty();
}

void Dataset::next()
{
    checkActive();
    checkBrowseMode();
    // On the last row the position stays and only m_eof is set. With three rows the third call
    // sets it, so a loop until the end sees each row once.
    if (m_current + 1 >= recordCount()) { m_eof = true; return; }
    setCurrent(m_current + 1, true);
    m_bof = m_eof = false;
}

void Dataset::prior()
{
    checkActive();
    checkBrowseMode();
    // Mirror of next(): on the first row the position stays and m_bof is set.
    if (m_current <= 0) { m_bof = true; return; }
    setCurrent(m_current - 1, true);
    m_bof = m_eof = false;
}

void Dataset::moveTo(int row)
{
    checkActive();
    if (row < 0 || row >= recordCount()) throw korvo::Error(QStringLiteral("Registro %1 inexistente.").arg(row + 1));
    // Asking for the row already current returns before checkBrowseMode(), so a pending edit goes
    // on.
    if (row == m_current) return;
    checkBrowseMode();
    setCurrent(row, true);
    m_bof = m_eof = false;
}

bool Dataset::locate(const QString& fieldName, const QVariant& value, int options)
{
    return locate(QStringList{fieldName}, QVariantList{value}, options);
}

bool Dataset::locate(const QStringList& names, const QVariantList& values, int options)
{
    checkActive();
    checkBrowseMode();
    std::vector<Field*> fields;
    // Names are resolved before the search, so an unknown field throws even when there are no
    // rows.
    for (const QString& n : names) fields.push_back(&fieldByName(n));
    auto same = [options](Field* f, const QVariant& stored, const QVariant& wanted) {
        // Null matches null and nothing else; it is not treated as empty text or zero.
        if (wanted.isNull() || !wanted.isValid()) return stored.isNull();
        if (stored.isNull()) return false;
        if (f->isNumeric() || holdsDecimal(wanted)) {
            try {
                // Both sides are compared as decimals, so a typed "12,50" finds a stored 12.5.
                // Text that is no number just fails to match and the search goes on.
                return toDecimalVariant(*f, stored).value<Decimal>() == toDecimalVariant(*f, wanted).value<Decimal>();
            } catch (const korvo::Error&) {
                return false;
            }
        }
        // When either side is a plain day, both are compared as days and the time is ignored.
        if (stored.typeId() == QMetaType::QDate || wanted.typeId() == QMetaType::QDate) return toDate(stored) == toDate(wanted);
        const QString s = stored.toString(), w = wanted.toString();
        const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // PartialKey works on text alone: "SIL" finds "SILVA", but numbers and days above must
        // match in full.
        return (options & PartialKey) ? s.startsWith(w, cs) : s.compare(w, cs) == 0;
    };
    // Walks the visible rows from the top and stops at the first match; without a match the
    // current row stays where it was.
    for (int r = 0; r < recordCount(); ++r) {
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i)
            all = same(fields[i], value(r, fields[i]->index()), values.value(qsizetype(i)));
        if (all) {
            if (r != m_current) setCurrent(r, true);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

Bookmark Dataset::bookmark() const
{
    Bookmark bm;
    if (m_current < 0) return bm;
    // The id finds the row as long as the result stays open; the key values find it again after a
    // refresh. Without key fields the key is empty.
    bm.rowId = m_rows[size_t(m_visible[size_t(m_current)])].id;
    for (const QString& k : keyFields()) bm.key << value(m_current, fieldByName(k).index());
    return bm;
}

bool Dataset::gotoBookmark(const Bookmark& bm)
{
    checkActive();
    if (!bm.isValid()) return false;
    // The id is tried first because it needs no key and, for the current row, does not end an
    // edit.
    const int row = visibleIndexOf(bm.rowId);
    if (row >= 0) {
        if (row != m_current) { checkBrowseMode(); setCurrent(row, true); }
        m_bof = m_eof = false;
        return true;
    }
    const QStringList keys = keyFields();
    // The sizes must agree, since locate() takes a missing value as null and would look for the
    // wrong row.
    return !keys.isEmpty() && keys.size() == bm.key.size() && locate(keys, bm.key);
}

void Dataset::setState(State state)
{
    if (state == m_state) return;
    m_state = state;
    notify([this](DatasetObserver* o) { o->stateChanged(*this); });
}

void Dataset::beginEdit(State state)
{
    // The flags and the caller's m_buffer must be ready before the state changes: observers told
    // of it may read values, which now come from the buffer.
    m_fieldModified.assign(m_fields.size(), false);
    m_modified = false;
    setState(state);
}

void Dataset::endEdit()
{
    // Discards the buffer, so post() copies it to the row before calling this.
    m_buffer.clear();
    m_fieldModified.clear();
    m_modified = false;
    m_insertedId = -1;
    setState(State::Browse);
}

void Dataset::edit()
{
    checkActive();
    if (isEditing()) return;
    // With no row to edit, a new one is started instead.
    if (isEmpty()) { insert(); return; }
    // The edit works on a copy, so cancelling needs nothing put back in the row.
    m_buffer = currentRowData().values;
    beginEdit(State::Edit);
}

void Dataset::insert() { startInsert(false); }
void Dataset::append() { startInsert(true); }

void Dataset::startInsert(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    const int at = atEnd || isEmpty() ? recordCount() : m_current;
    // The visible position is turned into one in m_rows. With A, B deleted and C, inserting before
    // C (visible 1) goes to position 2, while appending goes to 3, the end.
    const size_t physical = at == recordCount() ? m_rows.size() : size_t(m_visible[size_t(at)]);
    // Kept so that cancel() can return to the row the user came from.
    m_rowBeforeInsert = m_current;
    notify([this, at](DatasetObserver* o) { o->rowAboutToBeInserted(*this, at); });
    QVariantList nulls;
    for (size_t i = 0; i < m_fields.size(); ++i) nulls << QVariant();
    m_insertedId = m_nextId++;
    // The row takes its place at once, so views can show it, but it stays out of m_log until
    // post().
    m_rows.insert(m_rows.begin() + qsizetype(physical), Row{m_insertedId, nulls, nulls, RowStatus::Unchanged});
    rebuildVisible();
    m_buffer = nulls;
    m_current = at;
    m_bof = m_eof = false;
    notify([this, at](DatasetObserver* o) { o->rowInserted(*this, at); });
    notify([this](DatasetObserver* o) { o->currentChanged(*this, m_current); });
    beginEdit(State::Insert);
    if (afterInsert) {
        try {
            // Runs after the switch to Insert, because setting default values requires an edit in
            // progress.
            afterInsert(*this);
        } catch (...) {
            cancel();  // a row whose defaults could not be filled is not started
            throw;
        }
    }
}

void Dataset::setFieldValue(Field& field, const QVariant& value)
{
    if (field.m_dataset != this || field.m_index < 0)
        throw korvo::Error(QStringLiteral("Campo %1 não pertence ao conjunto de dados aberto.").arg(field.name()));
    if (!isEditing()) throw korvo::Error(QStringLiteral("O conjunto de dados não está em modo de edição ou inclusão."));
    if (field.isReadOnly()) throw korvo::Error(QStringLiteral("O campo %1 não pode ser alterado.").arg(field.displayLabel()));
    // Conversion comes before any change, so a value that is refused leaves the buffer and the
    // flags as they were.
    const QVariant converted = field.convert(value);
    const size_t i = size_t(field.m_index);
    const QVariant previous = m_buffer[qsizetype(i)];
    // The new value is stored before validation so that onValidate can read it through the field;
    // if it throws, the previous value returns.
    m_buffer[qsizetype(i)] = converted;
    if (onValidate) {
        try {
            onValidate(field);
        } catch (...) {
            m_buffer[qsizetype(i)] = previous;
            throw;
        }
    }
    m_fieldModified[i] = true;
    m_modified = true;
    notify([this](DatasetObserver* o) { o->rowChanged(*this, m_current); });
}

void Dataset::post()
{
    checkActive();
    if (!isEditing()) return;
    // Runs before the check of required fields, so it can still fill them. An error here or in
    // that check leaves the edit open with the typed values.
    if (beforePost) beforePost(*this);
    for (const Field* f : m_fields)
        if (f->isRequired() && m_buffer.value(f->index()).isNull())
            throw korvo::Error(QStringLiteral("O campo %1 deve ser preenchido.").arg(f->displayLabel()));
    Row& row = currentRowData();
    // Posting changes memory alone; the database hears of it in applyUpdates().
    row.values = m_buffer;
    if (m_state == State::Insert) {
        row.status = RowStatus::Inserted;
        m_log << row.id;
    } else if (row.status == RowStatus::Unchanged) {
        // A row is logged on its first change only. One that is Inserted stays so when edited
        // again, and ends as a single INSERT with its latest values.
        row.status = RowStatus::Modified;
        m_log << row.id;
    }
    endEdit();
    notify([this](DatasetObserver* o) { o->rowChanged(*this, m_current); });
    if (afterPost) afterPost(*this);
}

void Dataset::cancel()
{
    if (!isEditing()) return;
    if (m_state == State::Insert) {
        const int at = m_current;
        const qint64 id = m_insertedId;
        notify([this, at](DatasetObserver* o) { o->rowAboutToBeRemoved(*this, at); });
        // The new row is found by id, not by position, and leaves no trace in the log, as it was
        // never posted.
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [id](const Row& r) { return r.id == id; }), m_rows.end());
        rebuildVisible();
        // Back to the row that was current before the insert.
        m_current = isEmpty() ? -1 : std::clamp(m_rowBeforeInsert, 0, recordCount() - 1);
        endEdit();
        notify([this, at](DatasetObserver* o) { o->rowRemoved(*this, at); });
        notify([this](DatasetObserver* o) { o->currentChanged(*this, m_current); });
        m_eof = m_bof = isEmpty();
    } else {
        endEdit();
        notify([this](DatasetObserver* o) { o->rowChanged(*this, m_current); });
    }
}

void Dataset::checkBrowseMode()
{
    if (!isEditing()) return;
    // A changed edit is posted, an untouched one dropped, so moving off a blank new row removes
    // it. If post() throws, the caller's move does not take place.
    if (m_modified) post();
    else cancel();
}

void Dataset::remove()
{
    checkActive();
    // A row still being inserted is merely cancelled, without beforeDelete or afterDelete.
    if (m_state == State::Insert) { cancel(); return; }
    if (isEmpty()) throw korvo::Error(QStringLiteral("Não há registro para excluir."));
    if (beforeDelete) beforeDelete(*this);
    // Changes typed into the row are dropped, as it is about to go.
    if (m_state == State::Edit) endEdit();
    // The row is fixed before observers hear of it: one of them moving the current row
    // while it is told must not change which row goes.
    const int at = m_current;
    const size_t physical = size_t(m_visible[size_t(at)]);
    const qint64 id = m_rows[physical].id;
    notify([this, at](DatasetObserver* o) { o->rowAboutToBeRemoved(*this, at); });
    Row& row = m_rows[physical];
    if (row.status == RowStatus::Inserted) {
        // Never written: it leaves the log and the rows together.
        m_log.removeAll(id);
        m_rows.erase(m_rows.begin() + qsizetype(physical));
    } else {
        // A row changed earlier is already in the log and keeps its place there. It stays in
        // m_rows as Deleted, because its original values are needed for the DELETE.
        if (!m_log.contains(id)) m_log << id;
        row.status = RowStatus::Deleted;
    }
    rebuildVisible();
    // The row that followed moves up and becomes current; after removing the last one, the new
    // last row does.
    m_current = isEmpty() ? -1 : std::min(at, recordCount() - 1);
    m_eof = m_bof = isEmpty();
    notify([this, at](DatasetObserver* o) { o->rowRemoved(*this, at); });
    notify([this](DatasetObserver* o) { o->currentChanged(*this, m_current); });
    if (afterDelete) afterDelete(*this);
}

QList<Dataset::Change> Dataset::changeLog() const
{
    QList<Change> out;
    for (qint64 id : m_log) {
        const Row* r = rowById(id);
        if (!r) continue;
        // The kind comes from the row's status now, not from when it was logged: a row modified
        // and then deleted yields one Delete. Changes are listed in the order the rows were first
        // touched.
        const UpdateKind kind = r->status == RowStatus::Inserted ? UpdateKind::Insert
                              : r->status == RowStatus::Deleted  ? UpdateKind::Delete
                                                                 : UpdateKind::Modify;
        out << Change{kind, id};
    }
    return out;
}

UpdateRow Dataset::updateRow(const Row& row) const
{
    UpdateRow u;
    u.names = fieldNames();
    u.values = row.values;
    if (row.status == RowStatus::Inserted) {
        // The three lists run in parallel, one entry for each column, so an inserted row gets
        // nulls for its old values and not an empty list.
        for (qsizetype i = 0; i < row.values.size(); ++i) u.oldValues << QVariant();
    } else {
        u.oldValues = row.original;
    }
    return u;
}

// Writes the logged changes but leaves the log as it is. After the transaction is committed the
// caller calls commitUpdates(); until then another call would send the same changes again.
void Dataset::applyUpdates()
{
    checkActive();
    checkBrowseMode();
    if (m_log.isEmpty()) return;
    if (!m_updateSql) throw korvo::Error(QStringLiteral("O conjunto de dados não tem comandos de gravação."));
    // Nothing in memory changes here: on failure the caller rolls back and the rows
    // and the log are still those the user saw.
    Connection& c = connection();
    // Inside a caller's transaction this neither commits nor rolls back, so several datasets can
    // be saved together. Otherwise it runs one of its own, and the changes go in all together or
    // not at all.
    const bool own = !c.inTransaction();
    if (own) c.begin();
    try {
        for (const Change& change : changeLog())
            m_updateSql->apply(c, change.kind, updateRow(*rowById(change.rowId)));
        if (own) c.commit();
    } catch (...) {
        // A COMMIT that failed has already ended the transaction, hence the test. An error from
        // the rollback is swallowed so that the first one, which tells what went wrong, reaches
        // the caller.
        if (own && c.inTransaction()) {
            try { c.rollback(); } catch (...) {}
        }
        throw;
    }
}

void Dataset::commitUpdates()
{
    checkActive();
    if (m_log.isEmpty()) return;
    for (Row& r : m_rows) {
        if (!m_log.contains(r.id)) continue;
        if (r.status != RowStatus::Deleted) {
            // What was written becomes the new original, which later updates use as old values and
            // cancelUpdates() goes back to.
            r.original = r.values;
            r.status = RowStatus::Unchanged;
        }
    }
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.status == RowStatus::Deleted; }),
                 m_rows.end());
    m_log.clear();
    rebuildVisible();  // deleted rows were not visible: row numbers are unchanged
}

void Dataset::cancelUpdates()
{
    checkActive();
    if (isEditing()) cancel();
    if (m_log.isEmpty()) return;
    // Taken before the rows are rebuilt; ids survive that, while row numbers shift as inserted
    // rows leave and deleted ones return.
    const qint64 currentId = rowId(m_current);
    notify([this](DatasetObserver* o) { o->datasetAboutToReset(*this); });
    std::vector<Row> kept;
    kept.reserve(m_rows.size());
    for (Row& r : m_rows) {
        // Inserted rows go, and modified or deleted ones return to what was read or last
        // committed. Nothing is sent to the database.
        if (r.status == RowStatus::Inserted) continue;
        r.values = r.original;
        r.status = RowStatus::Unchanged;
        kept.push_back(std::move(r));
    }
    m_rows = std::move(kept);
    m_log.clear();
    rebuildVisible();
    const int row = visibleIndexOf(currentId);
    // If the current row was an inserted one its id is gone, and the nearest position is taken:
    // from row 5 with 4 rows left it becomes row 3.
    m_current = row >= 0 ? row : (isEmpty() ? -1 : std::min(std::max(m_current, 0), recordCount() - 1));
    m_eof = m_bof = isEmpty();
    notify([this](DatasetObserver* o) { o->datasetReset(*this); });
    notify([this](DatasetObserver* o) { o->currentChanged(*this, m_current); });
}

void Dataset::fieldsChanged()
{
    if (!isActive()) return;
    // Sends the reset pair without touching the rows, the position or a pending edit.
    notify([this](DatasetObserver* o) { o->datasetAboutToReset(*this); });
    notify([this](DatasetObserver* o) { o->datasetReset(*this); });
}

} // namespace db
