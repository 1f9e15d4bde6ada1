#pragma once

#include <QString>

// The fixed names and addresses that the About box and the licence agreement show. They live here
// together so that a change of maker, site or support address is made in one place.
namespace AboutValues {

inline QString programName() {
    return QStringLiteral("Tesmor Quorrel");
}
inline QString authorName() {
    return QStringLiteral("Tesmor Quorrel developers");
}
// Month and year of the copyright line in the credits.
inline QString copyrightDate() {
    return QStringLiteral("December 2026");
}
// The bare host name the link label and the licence show: no scheme, no path.
inline QString webDomain() {
    return QStringLiteral("tesmorquorrel.example");
}
inline QString webSiteUrl() {
    return QStringLiteral("https://tesmorquorrel.example/");
}
inline QString donationPageUrl() {
    return QStringLiteral("https://tesmorquorrel.example/donate");
}
inline QString supportEmail() {
    return QStringLiteral("support@tesmorquorrel.example");
}

}  // namespace AboutValues
