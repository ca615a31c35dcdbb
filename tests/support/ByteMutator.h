#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <random>

// Reproducible damage for parser robustness tests. From one valid input it makes cut-short,
// extended and altered copies; the same seed always gives the same sequence, and every copy
// comes with a short description for failure messages.
class ByteMutator
{
public:
    // A length or count field inside the input that mutations set to awkward values.
    struct Field
    {
        int offset = 0;
        int width = 2;            // 1, 2, 4 or 8 bytes
        bool bigEndian = false;
    };

    struct Case
    {
        QString what;
        QByteArray bytes;
    };

    explicit ByteMutator(quint32 seed) : m_engine(seed) {}

    // Every prefix shorter than valid when it has at most maxAll bytes; otherwise the empty input,
    // the first and last few lengths and a seeded choice of the others.
    QVector<Case> truncations(const QByteArray &valid, int maxAll = 512);

    // Each field set in turn to 0, 1, -1 (all bits), the largest signed value, the smallest,
    // the input size and just around it, and a few huge values.
    QVector<Case> fieldValues(const QByteArray &valid, const QVector<Field> &fields);

    // One seeded mutation of valid: a bit flip, a changed byte, a run of changed bytes, a cut,
    // an extension, a repeated or removed block, or a few of these together; never valid itself.
    Case next(const QByteArray &valid);

    // Truncations, field values and count seeded mutations, in that order.
    QVector<Case> all(const QByteArray &valid, int count, const QVector<Field> &fields = {});

    // Writes value into the field (its low bytes, in the field's byte order).
    static void setField(QByteArray &bytes, const Field &field, quint64 value);

private:
    quint32 below(quint32 bound);
    void mutateOnce(QByteArray &bytes, QString &what);

    std::mt19937 m_engine;
};
