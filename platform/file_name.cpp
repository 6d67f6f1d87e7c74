#include "platform/file_name.h"

#include <QFile>

namespace sv {

namespace {

// Length of the well-formed UTF-8 sequence at p (no overlong forms, no surrogates,
// nothing above U+10FFFF), 0 when there is none.
int SequenceAt(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    if (b < 0x80) return 1;
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (end - p < len || p[1] < lo || p[1] > hi) return 0;
    for (int k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return len;
}

bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace

QString DecodeFileName(const QByteArray& bytes) {
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) == bytes) return name;
    name.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const int len = SequenceAt(p, end);
        if (len == 0) {
            name += QChar(static_cast<char16_t>(0xDC00 + *p));
            ++p;
        } else {
            name += QString::fromUtf8(reinterpret_cast<const char*>(p), len);
            p += len;
        }
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray bytes;
    qsizetype run = 0;  // start of the text not yet encoded
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A low surrogate of a pair is text; a lone one in the range is a byte.
        if (!IsEscape(c) || (i > 0 && name.at(i - 1).isHighSurrogate())) continue;
        bytes += QFile::encodeName(name.mid(run, i - run));
        bytes += static_cast<char>(c - 0xDC00);
        run = i + 1;
    }
    if (run == 0) return QFile::encodeName(name);
    return bytes + QFile::encodeName(name.mid(run));
}

}  // namespace sv
