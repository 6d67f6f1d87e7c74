#pragma once
// File names as the system holds them (bytes) and as the program passes and shows
// them (QString). A name that is valid in the file-name encoding (QFile's) is
// decoded by it. Bytes that are not, such as a Latin-1 "café.smvl" in a UTF-8
// system, are carried one each as U+DC80..U+DCFF, so that every name the system can
// hold comes back to the same bytes and opens.

#include <QByteArray>
#include <QString>

namespace sv {

QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);

}  // namespace sv
