/*
 * Produces damaged copies of a valid byte string from one seeded mt19937 engine. It makes fixed
 * truncations, writes boundary values into declared length fields, and applies random mutations
 * that stack one or more edits. All randomness goes through below, so the same seed and call order
 * reproduce the same cases. Each case carries a text naming its edits.
 */
#include "ByteMutator.h"

#include <limits>

QVector<ByteMutator::Case> ByteMutator::truncations(const QByteArray &valid, int maxAll)
{
    QVector<Case> cases;
    const int size = valid.size();
    auto add = [&](int length) {
        cases.append({QStringLiteral("cut to %1 of %2").arg(length).arg(size), valid.left(length)});
    };
    if (size <= maxAll) {
        for (int length = 0; length < size; ++length)
            add(length);
        return cases;
    }
    // Large inputs get lengths 0..15, the last 16 lengths, and maxAll/4 seeded lengths from 16 to
    // size-17, which may repeat. For example, 1000 bytes with maxAll 512 give 16+16+128 = 160
    // cases.
    for (int length = 0; length < 16; ++length)
        add(length);
    for (int length = size - 16; length < size; ++length)
        add(length);
    for (int i = 0; i < maxAll / 4; ++i)
        add(16 + int(below(quint32(size - 32))));
    return cases;
}

QVector<ByteMutator::Case> ByteMutator::fieldValues(const QByteArray &valid, const QVector<Field> &fields)
{
    QVector<Case> cases;
    for (const Field &field : fields) {
        // Fields that are not wholly inside the input are skipped rather than grown into it.
        if (field.offset < 0 || field.offset + field.width > valid.size())
            continue;
        const int bits = field.width * 8;
        // A shift by 64 is undefined, so 8-byte fields take the full mask directly. For width 2:
        // all is 0xFFFF, signedMax is 0x7FFF and signedMax+1 is 0x8000.
        const quint64 all = bits >= 64 ? std::numeric_limits<quint64>::max() : (quint64(1) << bits) - 1;
        const quint64 signedMax = all >> 1;
        const quint64 size = quint64(valid.size());
        // There are 13 values per field. Those wider than the field keep only their low bytes, and
        // some coincide, such as 0x7FFF appearing twice for a 2-byte field.
        const QVector<quint64> values{0, 1, all, signedMax, signedMax + 1, size - 1, size, size + 1,
                                      all - 1, quint64(std::numeric_limits<qint32>::max()),
                                      quint64(std::numeric_limits<quint32>::max()), 0x10000, 0x7FFF};
        for (quint64 value : values) {
            QByteArray bytes = valid;
            setField(bytes, field, value);
            cases.append({QStringLiteral("field at %1 set to %2").arg(field.offset).arg(value & all), bytes});
        }
    }
    return cases;
}

ByteMutator::Case ByteMutator::next(const QByteArray &valid)
{
    Case c{QString(), valid};
    // One draw in four stacks 2 to 5 edits; otherwise there is a single edit.
    const int steps = below(4) == 0 ? 2 + int(below(4)) : 1;
    for (int i = 0; i < steps; ++i) {
        if (!c.what.isEmpty())
            c.what += QStringLiteral(", ");
        mutateOnce(c.bytes, c.what);
    }
    // A byte set to the value it had changes nothing; such a copy is no damaged input.
    if (c.bytes == valid) {
        c.bytes.append(char(below(256)));
        c.what += QStringLiteral(", one byte appended");
    }
    return c;
}

QVector<ByteMutator::Case> ByteMutator::all(const QByteArray &valid, int count, const QVector<Field> &fields)
{
    // truncations runs with its default maxAll of 512.
    QVector<Case> cases = truncations(valid);
    cases += fieldValues(valid, fields);
    for (int i = 0; i < count; ++i)
        cases.append(next(valid));
    return cases;
}

void ByteMutator::setField(QByteArray &bytes, const Field &field, quint64 value)
{
    for (int i = 0; i < field.width; ++i) {
        // Byte i of the value goes to offset+i, or to the mirrored position for big endian: 0x1234
        // in a 2-byte big-endian field at offset 4 puts 0x12 at 4 and 0x34 at 5. Positions past
        // the end are skipped.
        const int at = field.bigEndian ? field.offset + field.width - 1 - i : field.offset + i;
        if (at >= 0 && at < bytes.size())
            bytes[at] = char(value >> (8 * i));
    }
}

quint32 ByteMutator::below(quint32 bound)
{
    // Takes the engine output modulo the bound. A bound of 0 returns 0 without drawing, which
    // changes every later draw compared with drawing.
    return bound == 0 ? 0 : quint32(m_engine() % bound);
}

void ByteMutator::mutateOnce(QByteArray &bytes, QString &what)
{
    const int size = bytes.size();
    const int at = size > 0 ? int(below(quint32(size))) : 0;
    // An empty input allows only kind 0, appending, because every other kind reads or writes the
    // byte at position at.
    switch (below(size > 0 ? 8 : 1)) {
    case 0: {
        const QByteArray tail(1 + int(below(64)), char(below(256)));
        bytes.append(tail);
        what += QStringLiteral("%1 bytes appended").arg(tail.size());
        break;
    }
    case 1: {
        const int bit = int(below(8));
        bytes[at] = char(bytes.at(at) ^ (1 << bit));
        what += QStringLiteral("bit %1 of byte %2 flipped").arg(bit).arg(at);
        break;
    }
    case 2: {
        static const char special[] = {'\0', '\x01', '\x7F', '\x80', '\xFF'};
        const char value = below(2) ? special[below(5)] : char(below(256));
        bytes[at] = value;
        what += QStringLiteral("byte %1 set to %2").arg(at).arg(quint8(value));
        break;
    }
    case 3: {
        // Runs are clipped at the end of the input: with size 10 and at 8, at most 2 bytes change.
        const int run = qMin(size - at, 1 + int(below(16)));
        for (int i = 0; i < run; ++i)
            bytes[at + i] = char(below(256));
        what += QStringLiteral("%1 bytes from %2 replaced").arg(run).arg(at);
        break;
    }
    case 4:
        // at is always below size, so the input always gets shorter and may become empty.
        bytes.truncate(at);
        what += QStringLiteral("cut to %1").arg(at);
        break;
    case 5: {
        const int run = qMin(size - at, 1 + int(below(32)));
        bytes.remove(at, run);
        what += QStringLiteral("%1 bytes at %2 removed").arg(run).arg(at);
        break;
    }
    case 6: {
        const int run = qMin(size - at, 1 + int(below(32)));
        // The copied block is inserted just before itself, so it appears twice in a row.
        bytes.insert(at, bytes.mid(at, run));
        what += QStringLiteral("%1 bytes at %2 repeated").arg(run).arg(at);
        break;
    }
    default: {
        const int run = qMin(size - at, 2 + int(below(3)));
        const char value = below(2) ? '\xFF' : '\0';
        for (int i = 0; i < run; ++i)
            bytes[at + i] = value;
        what += QStringLiteral("%1 bytes at %2 set to %3").arg(run).arg(at).arg(quint8(value));
        break;
    }
    }
}
