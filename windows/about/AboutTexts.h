#pragma once

#include <QString>

// The texts the About box and the licence-agreement window compose from fixed parts.

// "major.minor.bug" in plain decimal digits whatever the user's locale: no grouping, no padding.
QString versionText(qint64 major, qint64 minor, qint64 bug);

// The three credit lines, joined by line feeds, with none after the last.
QString creditsText();

// The terms of use: 22 lines joined by line feeds, with none after the last.
QString licenseAgreementText();
