#pragma once
// Field lists of the registers of one SPED layout: the writer checks each line's
// field count against them and names the field in its messages.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <initializer_list>

namespace sped {

class Layout {
public:
    Layout() = default;
    explicit Layout(QString name) : m_name(std::move(name)) {}

    // Fields of reg in file order, without REG itself.
    void add(const char* reg, std::initializer_list<const char*> fields);
    void add(const QByteArray& reg, const QList<QByteArray>& fields);

    const QString& name() const { return m_name; }
    bool has(const char* reg) const { return fields(reg) != nullptr; }
    // nullptr when the register is not in the layout. REG is four ASCII characters.
    const QList<QByteArray>* fields(const char* reg) const;
    // REG packed into one number (the writer's key for a register type).
    static quint32 pack(const char* reg);
    QList<QByteArray> registers() const { return m_order; }

private:
    QString m_name;
    QHash<quint32, QList<QByteArray>> m_fields;
    QList<QByteArray> m_order;
};

} // namespace sped
