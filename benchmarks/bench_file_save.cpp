// Prints the cost of the careful file save (digest of the old file, write to a temporary file,
// atomic replace) against a plain truncating write, for firmware- and backup-sized files.
#include "FileAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace {

double millisecondsPerSave(int count, const std::function<void(int)> &save)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        save(i);
    return double(timer.nsecsElapsed()) / 1e6 / count;
}

void plainWrite(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The saves log every replacement; keep the measurement output readable.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    QTemporaryDir dir;
    QTextStream out(stdout);
    out << "size KiB | plain write ms | careful save ms (changed) | careful save ms (unchanged) | ratio changed/plain\n";
    for (int kib : { 64, 512, 4096 }) {
        const int count = kib >= 4096 ? 10 : 50;
        QByteArray a(kib * 1024, 'a');
        QByteArray b(kib * 1024, 'b');
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(kib));

        const double plain = millisecondsPerSave(count, [&](int i) { plainWrite(path, i % 2 ? a : b); });
        const double changed = millisecondsPerSave(count, [&](int i) { FileAccess::saveFile(path, i % 2 ? a : b); });
        FileAccess::saveFile(path, a);
        const double unchanged = millisecondsPerSave(count, [&](int) { FileAccess::saveFile(path, a); });
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
                   .arg(kib, 8)
                   .arg(plain, 14, 'f', 3)
                   .arg(changed, 25, 'f', 3)
                   .arg(unchanged, 27, 'f', 3)
                   .arg(changed / plain, 6, 'f', 2);
    }
    return 0;
}
