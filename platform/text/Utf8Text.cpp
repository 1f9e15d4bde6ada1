#include "platform/text/Utf8Text.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace Utf8Text {

QString decoded(std::string_view utf8) {
    const QByteArrayView bytes(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Only a text that begins with U+FEFF needs the decoder that keeps it; the rest take the quicker way.
    if (!utf8.starts_with("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

}  // namespace Utf8Text
