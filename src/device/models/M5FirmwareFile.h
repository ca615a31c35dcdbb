#pragma once

#include <QByteArray>
#include <QtGlobal>

// An encrypted M5 firmware file: Base64 text of AES-128 ECB cipher text with PKCS #7 padding.
// The plain text is the marker "Quorvex_M5", three version bytes, the application image and
// the MD5 digest of everything before it. T8 files are the same with their own marker.
class M5FirmwareFile
{
public:
    enum Result {
        Ok,
        Damaged,    // not Base64, not whole cipher blocks, bad padding, or the digest differs
        WrongModel, // intact, but not M5 firmware
        Empty,      // intact M5 firmware without an application image
        TooLarge    // the application does not fit the adapter's flash
    };

    static constexpr int MarkerSize = 10;
    static constexpr int DigestSize = 16;
    // Marker, version and digest around the application image.
    static constexpr int Overhead = MarkerSize + 3 + DigestSize;
    // Files above this size are refused unread (a full application encoded, with room for line breaks).
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    static QByteArray marker();
    static QByteArray key();

    // Decodes file into its parts; only Ok fills version and application.
    static Result decode(const QByteArray &file, quint8 version[3], QByteArray *application);
    // The same for the model with the given marker, whose application holds at most capacity bytes.
    static Result decode(const QByteArray &file, const QByteArray &marker, qint64 capacity, quint8 version[3],
                         QByteArray *application);
    // The plain text of a file, padding removed; empty when the file is not Base64, not whole
    // cipher blocks, or its padding is not valid PKCS #7.
    static QByteArray decrypt(const QByteArray &file);
};
