#include "catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace sped::validate {

namespace detail {
extern const char kLayoutsJson[];
}

namespace {

// Some sources of the reference prefix the names of a few ECF fields with their
// parser's type ("STROPT_REFIS"); the layout's name is what follows.
QByteArray fieldName(const QString& raw)
{
    QByteArray name = raw.toUtf8();
    if (name.startsWith("STR") && name.size() > 3 && name != "STRING") name = name.mid(3);
    return name;
}

FieldType typeOf(const QByteArray& name, const QString& type, int decimals)
{
    const bool dateName = name.startsWith("DT_") || name.startsWith("DATA_");
    if (type == u"N" || type == u"NS") {
        if (dateName) return FieldType::Date;
        return decimals > 0 ? FieldType::Amount : FieldType::Integer;
    }
    if (type == u"C") return FieldType::Text;
    if (decimals > 0) return FieldType::Amount;
    if (name.startsWith("DT_")) return FieldType::Date;
    if (name.startsWith("QTD_")) return FieldType::Integer;
    return FieldType::Text;
}

} // namespace

QString kindName(Kind kind) { return kind == Kind::Ecd ? QStringLiteral("ECD") : QStringLiteral("ECF"); }

quint32 packReg(const char* reg)
{
    quint32 v = 0;
    for (int i = 0; i < 4 && reg[i]; ++i) v |= quint32(static_cast<unsigned char>(reg[i])) << (8 * i);
    return v;
}

const RegisterDef* LayoutDef::find(quint32 packedReg) const
{
    const auto it = registers.constFind(packedReg);
    return it == registers.cend() ? nullptr : &*it;
}

const RegisterDef* LayoutDef::find(const char* reg) const { return find(packReg(reg)); }

Catalog::Catalog()
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(detail::kLayoutsJson), &error);
    if (doc.isNull()) qFatal("sped-layouts.json: %s", qPrintable(error.errorString()));
    const QJsonObject root = doc.object();
    for (const Kind kind : {Kind::Ecd, Kind::Ecf}) {
        const QJsonObject versions = root.value(kind == Kind::Ecd ? u"ecd" : u"ecf").toObject();
        QStringList names = versions.keys();
        std::sort(names.begin(), names.end());
        for (const QString& version : names) {
            LayoutDef layout;
            layout.kind = kind;
            layout.version = version;
            const QJsonObject regs = versions.value(version).toObject();
            for (auto it = regs.begin(); it != regs.end(); ++it) {
                const QJsonObject r = it.value().toObject();
                const QJsonArray fields = r.value(u"fields").toArray();
                const QJsonArray types = r.value(u"type").toArray();
                const QJsonArray decs = r.value(u"dec").toArray();
                const QJsonArray sizes = r.value(u"size").toArray();
                const QJsonArray required = r.value(u"req").toArray();
                RegisterDef def;
                def.reg = it.key().toLatin1();
                def.variable = r.contains(u"variable");
                def.typed = !types.isEmpty();
                for (const QJsonValue a : r.value(u"alt").toArray()) def.alternatives << a.toInt() - 1;
                for (qsizetype i = 1; i < fields.size(); ++i) {  // field 0 is REG
                    FieldDef f;
                    f.name = fieldName(fields.at(i).toString());
                    f.decimals = decs.at(i).toInt();
                    f.type = typeOf(f.name, types.at(i).toString(), f.decimals);
                    f.size = sizes.at(i).toInt();
                    f.required = required.at(i).toInt() == 1;
                    f.signedValue = types.at(i).toString() == u"NS";
                    def.fields << f;
                }
                layout.registers.insert(packReg(def.reg.constData()), def);
            }
            m_layouts << layout;
        }
    }
}

const Catalog& Catalog::instance()
{
    static const Catalog c;
    return c;
}

QStringList Catalog::versions(Kind kind) const
{
    QStringList r;
    for (const LayoutDef& l : m_layouts)
        if (l.kind == kind) r << l.version;
    return r;
}

const LayoutDef* Catalog::layout(Kind kind, const QString& version) const
{
    for (const LayoutDef& l : m_layouts)
        if (l.kind == kind && l.version == version) return &l;
    return nullptr;
}

const LayoutDef* Catalog::newest(Kind kind) const
{
    const LayoutDef* last = nullptr;
    for (const LayoutDef& l : m_layouts)
        if (l.kind == kind) last = &l;
    return last;
}

} // namespace sped::validate
