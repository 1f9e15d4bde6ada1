/*
 * Builds the end of a refusal sentence, from verb to full stop, for a subject put before it.
 */
#include "data/FigureWords.h"

#include "data/DataErrors.h"

namespace FigureWords {

std::string notFinite(double value) {
    return "is not a finite number (" + std::to_string(value) + ").";
}

std::string wouldNotBeFinite(double value) {
    return "would not be a finite number (" + std::to_string(value) + ").";
}

void refuseWouldNotBeFinite(const std::string& subject, double value) {
    // The joining space is added here, so `subject` comes without one.
    throw InvalidNumberError(subject + " " + wouldNotBeFinite(value));
}

}  // namespace FigureWords
