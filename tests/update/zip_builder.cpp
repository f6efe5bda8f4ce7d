#include "update/zip_builder.h"

namespace {

void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

ZipMember ZipMember::file(const QByteArray &name, const QByteArray &data)
{
    ZipMember m;
    m.name = name;
    m.data = data;
    return m;
}

ZipMember ZipMember::folder(const QByteArray &name)
{
    ZipMember m;
    m.name = name;
    return m;
}

quint32 zip_crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray build_zip(const QList<ZipMember> &members)
{
    QByteArray out;
    QByteArray central;
    for (const ZipMember &m : members) {
        const quint32 flags = (m.encrypted ? 0x0001u : 0u) | (m.utf8_flag ? 0x0800u : 0u);
        quint32 crc = zip_crc32(m.data);
        if (m.bad_crc)
            crc ^= 0x5a5a5a5au;
        // Traditional encryption puts a 12-byte header in front of the data.
        const QByteArray stored = m.encrypted ? QByteArray(12, '\x11') + m.data : m.data;
        const quint32 offset = quint32(out.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, 0);    // stored
        put16(out, 0);    // time
        put16(out, 0x21); // 1980-01-01
        put32(out, crc);
        put32(out, quint32(stored.size()));
        put32(out, quint32(m.data.size()));
        put16(out, quint32(m.name.size()));
        put16(out, 0);
        out.append(m.name);
        out.append(stored);

        put32(central, 0x02014b50);
        put16(central, m.unix_mode ? 0x031e : 20); // made by: Unix when a mode is given
        put16(central, 20);
        put16(central, flags);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(stored.size()));
        put32(central, quint32(m.data.size()));
        put16(central, quint32(m.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, m.unix_mode << 16);
        put32(central, offset);
        central.append(m.name);
    }
    const quint32 central_offset = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(members.size()));
    put16(out, quint32(members.size()));
    put32(out, quint32(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}
