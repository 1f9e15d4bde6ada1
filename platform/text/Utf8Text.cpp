#include "platform/text/Utf8Text.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace Utf8Text {

QString decoded(std::string_view utf8) {
    const QByteArrayView bytes(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Only a text that begins with U+FEFF needs the decoder that keeps it; the rest take the quicker way.
    if (!utf8.starts_with("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    // Stateless: the text is whole, so a sequence cut off at its end is a byte that is no UTF-8, as
    // with QString::fromUtf8, not the start of a character that more input would finish.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

}  // namespace Utf8Text
