#pragma once

// UTF-8 that another part of the system hands over (the database's texts) made a QString with every
// character it holds.

#include <QString>

#include <string_view>

namespace Utf8Text {

// The text that `utf8` holds, a U+FEFF at its start included: QString::fromUtf8 takes one there for a
// byte-order mark and drops it, though in a stored text it is a character like any other. Bytes that
// are no UTF-8 become U+FFFD, as with QString::fromUtf8, a sequence cut off at the end of the text
// included: the text is whole, and nothing more will finish it.
QString decoded(std::string_view utf8);

}  // namespace Utf8Text
