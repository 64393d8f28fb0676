// The legacy binary Excel workbook: a BIFF8 "Workbook" stream inside a compound file
// (version 3, 512-byte sectors).
//
// The stream holds the workbook globals (fonts, number formats, cell formats, the sheet
// directory and the shared string table) and one worksheet with NUMBER and LABELSST
// cells. The stream is padded to 4,096 bytes so that it always lives in regular sectors
// and the compound file needs no mini stream.
#include "spreadsheet.h"

#include "db/error.h"

#include <QDateTime>
#include <QHash>
#include <QtEndian>
#include <cstring>

namespace host {

namespace {

constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kSector = 512;
constexpr int kMaxRecordData = 8224;
constexpr int kFirstCustomFormat = 164;
constexpr int kFirstCellXf = 16;
constexpr int kMaxTextChars = 32767;

class Bytes {
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v) { char b[2]; qToLittleEndian(v, b); m_data.append(b, 2); }
    void u32(quint32 v) { char b[4]; qToLittleEndian(v, b); m_data.append(b, 4); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        m_data.append(b, 8);
    }
    void utf16(QStringView s)
    {
        for (QChar c : s) u16(c.unicode());
    }
    void raw(const QByteArray& b) { m_data.append(b); }
    void zeros(int n) { m_data.append(QByteArray(n, '\0')); }
    qsizetype size() const { return m_data.size(); }
    QByteArray& data() { return m_data; }

private:
    QByteArray m_data;
};

class Stream {
public:
    void record(quint16 type, const QByteArray& data)
    {
        Bytes h;
        h.u16(type);
        h.u16(quint16(data.size()));
        m_bytes.raw(h.data());
        m_bytes.raw(data);
    }
    qsizetype pos() const { return m_bytes.size(); }
    QByteArray& data() { return m_bytes.data(); }

private:
    Bytes m_bytes;
};

QByteArray bof(quint16 dt)
{
    Bytes b;
    b.u16(0x0600);
    b.u16(dt);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x06);
    return b.data();
}

QByteArray font(bool bold)
{
    Bytes b;
    b.u16(200);      // 10 pt
    b.u16(0);        // no italic, no strike-out
    b.u16(0x7FFF);   // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);        // no super/subscript
    b.u8(0);         // no underline
    b.u8(0);         // family
    b.u8(0);         // character set
    b.u8(0);
    const QString name = QStringLiteral("Arial");
    b.u8(quint8(name.size()));
    b.u8(0);  // 8-bit characters
    b.raw(name.toLatin1());
    return b.data();
}

QByteArray xf(quint16 fontIndex, quint16 formatIndex, bool style, quint8 usedAttributes)
{
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; style XFs have no parent
    b.u8(0x20);                      // bottom aligned
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);  // pattern colours: automatic
    return b.data();
}

// The cell formats in use: one XF per (number format, bold) pair.
struct CellFormats {
    QStringList numberFormats;               // custom formats, index 164 + i
    QList<QPair<int, bool>> xfs;             // (format index, bold) of XF 16 + i
    QHash<QString, int> xfByKey;

    int xfFor(const QString& numberFormat, bool bold)
    {
        const QString key = numberFormat + (bold ? QStringLiteral("\x01b") : QString());
        if (auto it = xfByKey.find(key); it != xfByKey.end()) return it.value();
        int formatIndex = 0;
        if (!numberFormat.isEmpty()) {
            qsizetype i = numberFormats.indexOf(numberFormat);
            if (i < 0) {
                numberFormats << numberFormat;
                i = numberFormats.size() - 1;
            }
            formatIndex = kFirstCustomFormat + int(i);
        }
        xfs.append({formatIndex, bold});
        const int index = kFirstCellXf + int(xfs.size()) - 1;
        xfByKey.insert(key, index);
        return index;
    }
};

struct Cell {
    quint16 row, col, xf;
    bool text;
    double number;
    quint32 sst;
};

// The shared string table, split into SST + CONTINUE records, with the EXTSST index.
void writeStrings(Stream& s, const QStringList& strings, quint32 total)
{
    const int n = int(strings.size());
    const int perBucket = std::max(8, (n + 127) / 128);
    struct BucketStart { qsizetype streamPos; quint16 recordOffset; };
    QList<BucketStart> buckets;

    QByteArray rec;
    quint16 recType = 0x00FC;
    qsizetype recStart = s.pos();
    auto flush = [&]() {
        s.record(recType, rec);
        rec.clear();
        recType = 0x003C;  // CONTINUE
        recStart = s.pos();
    };
    Bytes head;
    head.u32(total);
    head.u32(quint32(n));
    rec = head.data();
    for (int i = 0; i < n; ++i) {
        const QString& str = strings[i];
        // The header of a string (and its first character) never splits.
        if (rec.size() + 3 + (str.isEmpty() ? 0 : 2) > kMaxRecordData) flush();
        if (i % perBucket == 0) buckets.append({recStart + 4 + rec.size(), quint16(4 + rec.size())});
        Bytes h;
        h.u16(quint16(str.size()));
        h.u8(0x01);  // UTF-16
        rec.append(h.data());
        qsizetype done = 0;
        while (done < str.size()) {
            const qsizetype room = (kMaxRecordData - rec.size()) / 2;
            if (room <= 0) {
                flush();
                rec.append(char(0x01));  // a continued string restates its character size
                continue;
            }
            const qsizetype take = std::min(room, str.size() - done);
            Bytes chars;
            chars.utf16(QStringView(str).mid(done, take));
            rec.append(chars.data());
            done += take;
        }
    }
    flush();

    Bytes ext;
    ext.u16(quint16(perBucket));
    for (const BucketStart& b : buckets) {
        ext.u32(quint32(b.streamPos));
        ext.u16(b.recordOffset);
        ext.u16(0);
    }
    s.record(0x00FF, ext.data());
}

QByteArray compoundFile(QByteArray stream)
{
    if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
    const qsizetype streamSize = stream.size();
    if (stream.size() % kSector) stream.append(QByteArray(kSector - stream.size() % kSector, '\0'));
    const quint32 streamSectors = quint32(stream.size() / kSector);
    const quint32 dirSectors = 1;

    // FAT and DIFAT sectors describe themselves too: grow until the counts settle.
    quint32 fatSectors = 0, difSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + dirSectors + fatSectors + difSectors;
        const quint32 needFat = (total + 127) / 128;
        const quint32 needDif = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatSectors && needDif == difSectors) break;
        fatSectors = needFat;
        difSectors = needDif;
    }
    const quint32 dirStart = streamSectors;
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difStart = fatStart + fatSectors;

    Bytes out;
    // Header.
    out.raw(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.zeros(16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9);   // 512-byte sectors
    out.u16(6);   // 64-byte mini sectors
    out.zeros(6);
    out.u32(0);   // directory sectors (version 3: 0)
    out.u32(fatSectors);
    out.u32(dirStart);
    out.u32(0);
    out.u32(4096);  // mini stream cut-off
    out.u32(kEndOfChain);
    out.u32(0);
    out.u32(difSectors ? difStart : kEndOfChain);
    out.u32(difSectors);
    for (quint32 i = 0; i < 109; ++i) out.u32(i < fatSectors ? fatStart + i : kFreeSect);

    out.raw(stream);

    // Directory: the root and the "Workbook" stream.
    auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        Bytes e;
        e.utf16(name);
        e.zeros(64 - 2 * int(name.size()));
        e.u16(quint16(2 * (name.size() + 1)));
        e.u8(type);
        e.u8(1);  // black
        e.u32(kNoStream);
        e.u32(kNoStream);
        e.u32(child);
        e.zeros(16 + 4 + 8 + 8);
        e.u32(start);
        e.u32(size);
        e.u32(0);
        out.raw(e.data());
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    entry(QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(streamSize));
    for (int i = 0; i < 2; ++i) {
        Bytes e;
        e.zeros(64 + 2 + 1 + 1);
        e.u32(kNoStream);
        e.u32(kNoStream);
        e.u32(kNoStream);
        e.zeros(16 + 4 + 8 + 8 + 4 + 8);
        out.raw(e.data());
    }

    // FAT.
    QList<quint32> fat;
    for (quint32 i = 0; i < streamSectors; ++i) fat << (i + 1 < streamSectors ? i + 1 : kEndOfChain);
    fat << kEndOfChain;  // directory
    for (quint32 i = 0; i < fatSectors; ++i) fat << kFatSect;
    for (quint32 i = 0; i < difSectors; ++i) fat << kDifSect;
    while (fat.size() < qsizetype(fatSectors) * 128) fat << kFreeSect;
    for (quint32 v : fat) out.u32(v);

    // DIFAT sectors for the FAT sectors beyond the header's 109.
    for (quint32 d = 0; d < difSectors; ++d) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 k = 109 + d * 127 + i;
            out.u32(k < fatSectors ? fatStart + k : kFreeSect);
        }
        out.u32(d + 1 < difSectors ? difStart + d + 1 : kEndOfChain);
    }
    return out.data();
}

} // namespace

QByteArray buildXls(const SheetData& sheet)
{
    if (sheet.rows.size() > 65536)
        throw korvo::Error(QStringLiteral("O grid tem linhas demais para o formato XLS (máximo 65.536): "
                                          "exporte para XLSX."));
    int columns = 0;
    for (const auto& r : sheet.rows) columns = std::max(columns, int(r.size()));
    if (columns > 256)
        throw korvo::Error(QStringLiteral("O grid tem colunas demais para o formato XLS (máximo 256): "
                                          "exporte para XLSX."));

    // Cells, strings and formats.
    CellFormats formats;
    QStringList strings;
    QHash<QString, quint32> stringIndex;
    quint32 stringTotal = 0;
    QList<Cell> cells;
    auto addText = [&](quint16 r, quint16 c, const QString& text, int xfIndex) {
        const QString t = text.left(kMaxTextChars);
        auto it = stringIndex.find(t);
        if (it == stringIndex.end()) {
            it = stringIndex.insert(t, quint32(strings.size()));
            strings << t;
        }
        ++stringTotal;
        cells.append({r, c, quint16(xfIndex), true, 0, it.value()});
    };
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            const SheetCell& cell = row[c];
            const QVariant& v = cell.value;
            if (!v.isValid() || v.isNull()) continue;
            const int type = v.metaType().id();
            if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
                const QDateTime dt = type == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                if (dt.date() < QDate(1900, 3, 1)) {
                    addText(quint16(r), quint16(c), dt.toString(QStringLiteral("dd/MM/yyyy")), formats.xfFor({}, cell.bold));
                    continue;
                }
                QString f = cell.format;
                if (f.isEmpty()) f = type == QMetaType::QDate || dt.time() == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy")
                                                                                          : QStringLiteral("dd/mm/yyyy hh:mm:ss");
                cells.append({quint16(r), quint16(c), quint16(formats.xfFor(f, cell.bold)), false, excelSerial(dt), 0});
            } else if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                       || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
                cells.append({quint16(r), quint16(c), quint16(formats.xfFor(cell.format, cell.bold)), false, v.toDouble(), 0});
            } else {
                addText(quint16(r), quint16(c), v.toString(), formats.xfFor({}, cell.bold));
            }
        }
    }
    if (formats.numberFormats.size() > 200 || formats.xfs.size() > 4000)
        throw korvo::Error(QStringLiteral("O grid tem formatos demais para o formato XLS."));

    // Workbook globals.
    Stream s;
    s.record(0x0809, bof(0x0005));
    { Bytes b; b.u16(1200); s.record(0x0042, b.data()); }  // CODEPAGE: UTF-16
    {
        Bytes b;  // WINDOW1
        b.u16(0); b.u16(0); b.u16(0x4000); b.u16(0x2000);
        b.u16(0x0038); b.u16(0); b.u16(0); b.u16(1); b.u16(0x0258);
        s.record(0x003D, b.data());
    }
    { Bytes b; b.u16(0); s.record(0x0022, b.data()); }  // DATEMODE: 1900
    for (int i = 0; i < 4; ++i) s.record(0x0031, font(false));  // fonts 0..3 (4 does not exist)
    s.record(0x0031, font(true));                                  // font 5: bold
    for (qsizetype i = 0; i < formats.numberFormats.size(); ++i) {
        Bytes b;
        const QString& f = formats.numberFormats[i];
        b.u16(quint16(kFirstCustomFormat + i));
        b.u16(quint16(f.size()));
        b.u8(0x01);
        b.utf16(f);
        s.record(0x041E, b.data());
    }
    s.record(0x00E0, xf(0, 0, true, 0));
    for (int i = 1; i < 15; ++i) s.record(0x00E0, xf(i < 3 ? 1 : (i < 5 ? 2 : 0), 0, true, 0xF4));
    s.record(0x00E0, xf(0, 0, false, 0));  // 15: default cell format
    for (const auto& [formatIndex, bold] : formats.xfs)
        s.record(0x00E0, xf(bold ? 5 : 0, quint16(formatIndex), false, 0x0C));
    s.record(0x0293, QByteArray::fromHex("008000FF"));  // STYLE "Normal"
    const qsizetype boundSheetPos = s.pos();
    {
        Bytes b;  // BOUNDSHEET8; the sheet's position is filled in below
        const QString name = sheet.name.isEmpty() ? QStringLiteral("Plan1") : sheet.name.left(31);
        b.u32(0);
        b.u8(0);
        b.u8(0);
        b.u8(quint8(name.size()));
        b.u8(0x01);
        b.utf16(name);
        s.record(0x0085, b.data());
    }
    writeStrings(s, strings, stringTotal);
    s.record(0x000A, {});

    // The worksheet.
    const quint32 sheetPos = quint32(s.pos());
    qToLittleEndian(sheetPos, s.data().data() + boundSheetPos + 4);
    s.record(0x0809, bof(0x0010));
    {
        Bytes b;  // DIMENSIONS
        b.u32(0);
        b.u32(quint32(sheet.rows.size()));
        b.u16(0);
        b.u16(quint16(columns));
        b.u16(0);
        s.record(0x0200, b.data());
    }
    {
        Bytes b;  // WINDOW2
        b.u16(0x06B6); b.u16(0); b.u16(0); b.u32(0x40); b.u16(0); b.u16(0); b.u32(0);
        s.record(0x023E, b.data());
    }
    for (const Cell& c : cells) {
        Bytes b;
        b.u16(c.row);
        b.u16(c.col);
        b.u16(c.xf);
        if (c.text) {
            b.u32(c.sst);
            s.record(0x00FD, b.data());
        } else {
            b.f64(c.number);
            s.record(0x0203, b.data());
        }
    }
    s.record(0x000A, {});
    return compoundFile(s.data());
}

} // namespace host
