// Prints the speed of AES-128 ECB decryption of a 1 MiB buffer (the firmware-file path) next to a
// plain memcpy of the same buffer measured in the same run, and the ratio of the two.
#include "AesCipher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr int kBufferSize = 1024 * 1024;

// Best of several runs after one untimed warm-up, in MB/s (1 MB = 10^6 bytes).
double bestMegabytesPerSecond(int runs, int repeats, const std::function<void()> &work)
{
    work();
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < repeats; ++i)
            work();
        const double seconds = std::max(1e-9, double(timer.nsecsElapsed()) / 1e9);
        best = std::max(best, double(kBufferSize) * repeats / seconds / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRandomGenerator random(1);
    QByteArray cipherText(kBufferSize, Qt::Uninitialized);
    for (char &byte : cipherText)
        byte = char(random.bounded(256));
    const QByteArray key = QByteArray("Tq8#Lm2@Wv9!Rx4&");

    volatile char sink = 0;
    AesCipher aes(AesCipher::Aes128, AesCipher::ECB, AesCipher::Pkcs7);
    const double decrypt = bestMegabytesPerSecond(5, 2, [&] {
        const QByteArray plain = aes.decrypt(cipherText, key);
        sink = sink + plain.at(plain.size() - 1);
    });
    const double decryptAndStrip = bestMegabytesPerSecond(5, 2, [&] {
        const QByteArray plain = AesCipher::stripPadding(aes.decrypt(cipherText, key), AesCipher::Pkcs7);
        sink = sink + char(plain.size());
    });

    QByteArray copy(kBufferSize, '\0');
    const double memcpyRate = bestMegabytesPerSecond(5, 200, [&] {
        std::memcpy(copy.data(), cipherText.constData(), size_t(kBufferSize));
        sink = sink + copy.at(int(random.bounded(kBufferSize)));
    });

    QTextStream out(stdout);
#ifdef __OPTIMIZE__
    out << "build: optimised\n";
#else
    out << "build: not optimised (configure with -DCMAKE_BUILD_TYPE=Release for release figures)\n";
#endif
    out << "AES-128 ECB decrypt, 1 MiB:          " << decrypt << " MB/s\n";
    out << "AES-128 ECB decrypt + PKCS7 strip:   " << decryptAndStrip << " MB/s\n";
    out << "memcpy, 1 MiB:                       " << memcpyRate << " MB/s\n";
    out << "memcpy / decrypt:                    x" << memcpyRate / decrypt << "\n";
    return 0;
}
