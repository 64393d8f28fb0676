#include "layout.h"

namespace sped {

void Layout::add(const char* reg, std::initializer_list<const char*> fields)
{
    QList<QByteArray> list;
    list.reserve(qsizetype(fields.size()));
    for (const char* f : fields) list << QByteArray(f);
    add(QByteArray(reg), list);
}

void Layout::add(const QByteArray& reg, const QList<QByteArray>& fields)
{
    const quint32 key = pack(reg.constData());
    if (!m_fields.contains(key)) m_order << reg;
    m_fields.insert(key, fields);
}

quint32 Layout::pack(const char* reg)
{
    quint32 v = 0;
    for (int i = 0; i < 4 && reg[i]; ++i) v |= quint32(static_cast<unsigned char>(reg[i])) << (8 * i);
    return v;
}

const QList<QByteArray>* Layout::fields(const char* reg) const
{
    const auto it = m_fields.constFind(pack(reg));
    return it == m_fields.cend() ? nullptr : &*it;
}

} // namespace sped
