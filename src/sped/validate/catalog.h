#pragma once
// The registers and fields of every public ECD and ECF layout, per version, read from
// the layout reference kept beside this file (sped-layouts.json, built into the
// program). It is the validator's only source of field lists; a test checks that the
// engines' own tables agree with it for every layout they write.
//
// Field types: the reference gives "N" (numeric) or "C" (text) and the decimals of each
// field where its sources know them. A numeric field named DT_... or DATA_... is a date
// (DDMMYYYY); a numeric field with decimals is an amount; other numeric fields are
// whole numbers. Where the reference gives no type (most ECF layouts), a field with
// decimals is an amount, one named DT_... a date, one named QTD_... a whole number,
// and anything else text.
//
// Signs: the reference types "NS" the numbers that carry their own sign (a value of a
// register without a debit/credit indicator for it, such as the ECF's M300 VALOR); those
// fields are numbers as "N" ones are, and may start with "-".
//
// Sizes and required marks: where the reference gives them ("size", "req"; the ECD
// 9.00 from its manual's field tables), a field holds at most `size` characters (digits
// for numbers, the decimal comma not counted; 0: no limit) and a required field is never
// empty. Layouts without them are not checked for either.
//
// Errors: none at run time; a reference that cannot be read is a build fault and aborts.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sped::validate {

enum class Kind { Ecd, Ecf };

QString kindName(Kind kind);  // "ECD", "ECF"

enum class FieldType { Text, Integer, Amount, Date };

struct FieldDef {
    QByteArray name;
    FieldType type = FieldType::Text;
    int decimals = 0;
    int size = 0;           // longest value; 0 when the reference sets no limit
    bool required = false;
    bool signedValue = false;  // typed "NS": may carry its own sign
};

struct RegisterDef {
    QByteArray reg;
    QList<FieldDef> fields;  // after REG, in file order
    // The fields are defined by another register of the file (I550/I555 by I510): the
    // count is not fixed by the layout.
    bool variable = false;
    // The sources disagree on the field count: every count in `alternatives` is accepted.
    QList<int> alternatives;
    bool typed = false;  // the reference gives the fields' types
};

struct LayoutDef {
    Kind kind = Kind::Ecd;
    QString version;  // "9.00", "0009"
    QHash<quint32, RegisterDef> registers;  // by packed REG (sped::Layout::pack)
    const RegisterDef* find(quint32 packedReg) const;
    const RegisterDef* find(const char* reg) const;
};

class Catalog {
public:
    static const Catalog& instance();

    // Versions of a kind, oldest first.
    QStringList versions(Kind kind) const;
    // nullptr for a version the reference does not have.
    const LayoutDef* layout(Kind kind, const QString& version) const;
    const LayoutDef* newest(Kind kind) const;

private:
    Catalog();
    QList<LayoutDef> m_layouts;
};

// REG packed into one number, as sped::Layout packs it.
quint32 packReg(const char* reg);

} // namespace sped::validate
