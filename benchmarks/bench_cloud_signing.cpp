// Prints the cost of signing S3 requests: with the signing key cached (the usual case) and
// with a fresh key derivation per request (a new client per store operation).
#include "S3Signer.h"

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Divides the elapsed nanoseconds of all count calls by 1000 and by count, so 2000 calls in 40 ms
// give 20 us per request. count must be above zero.
double microsecondsPerRequest(int count, const std::function<void()> &sign)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        sign();
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The signer is handed callables that yield the id and the secret, not the values themselves.
    const auto id = [] { return QByteArray("AKIDEXAMPLE0000000000"); };
    const auto secret = [] { return QByteArray("secret/example/secret/example/secret/exa"); };
    const QUrl url(QStringLiteral("https://quorvex.s3.cn-north-1.amazonaws.com.cn/firmware/index.json"));
    const QByteArray host = "quorvex.s3.cn-north-1.amazonaws.com.cn";
    const QByteArray firmware(256 * 1024, '\x5a');
    const int count = 2000;

    // One signer is reused for every call of the first and third runs. The second run builds a new
    // signer per call, so its time includes that construction.
    S3Signer cached(id, secret);
    const double get = microsecondsPerRequest(count, [&] {
        cached.createSignedRequest("GET", url, {}, host, {}, "cn-north-1");
    });
    const double fresh = microsecondsPerRequest(count, [&] {
        S3Signer signer(id, secret);
        signer.createSignedRequest("GET", url, {}, host, {}, "cn-north-1");
    });
    // A tenth of the count, 200 requests, each signing a 256 KiB body of 0x5a bytes; the GET runs
    // pass an empty body.
    const double put = microsecondsPerRequest(count / 10, [&] {
        cached.createSignedRequest("PUT", url, {}, host, firmware, "cn-north-1");
    });

    QTextStream out(stdout);
    out << "GET signed, key cached:      " << get << " us/request\n";
    // The bracketed factor is this per-request time over the reused signer's GET time.
    out << "GET signed, key derived:     " << fresh << " us/request (x" << fresh / get << ")\n";
    out << "PUT of 256 KiB signed:       " << put << " us/request (payload hash dominates: x"
        << put / get << ")\n";
    return 0;
}
