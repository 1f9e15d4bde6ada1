#pragma once

// How refusals word a figure that is no finite number, for the data store, the documents and the
// windows alike. Knows nothing of the database, so that the windows may use it too.

#include <string>

namespace FigureWords {

// How a refusal words a figure that is not finite: is not a finite number (inf)., the figure in the
// words of std::to_string ("inf", "-inf", "nan"), as the spreadsheet writer has them.
std::string notFinite(double value);

// How a refusal words a figure that a change would make no finite number: would not be a finite number
// (inf)., in the same words as notFinite.
std::string wouldNotBeFinite(double value);
// Refuses the change with InvalidNumberError: the subject, then wouldNotBeFinite.
[[noreturn]] void refuseWouldNotBeFinite(const std::string& subject, double value);

}  // namespace FigureWords
