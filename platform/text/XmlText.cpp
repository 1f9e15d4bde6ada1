/*
 * Copies a text unit by unit into a new string and leaves out what XML cannot hold, starting at
 * the first unit that needs a closer look.
 */
#include "platform/text/XmlText.h"

namespace XmlText {

QString withoutForbidden(const QString& text) {
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    // Most texts hold nothing to remove and are handed back as they are.
    qsizetype i = 0;
    while (i < size && !isForbiddenUnit(units[i]) && !QChar::isSurrogate(units[i])) ++i;
    if (i == size) return text;
    QString clean;
    clean.reserve(size);
    clean.append(text.constData(), i);
    for (; i < size; ++i) {
        const char16_t c = units[i];
        if (QChar::isHighSurrogate(c)) {
            // A pair is copied whole and the index moves past its low half. A high surrogate
            // without one is dropped alone, so D83D 0041 leaves 0041.
            if (i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
                clean.append(QChar(c));
                clean.append(QChar(units[++i]));
            }
        } else if (!QChar::isLowSurrogate(c) && !isForbiddenUnit(c)) {
            clean.append(QChar(c));
        }
    }
    return clean;
}

}  // namespace XmlText
