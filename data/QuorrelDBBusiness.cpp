/*
 * Reads and writes the business profile, the row with id 1 in business_profile. The text fields
 * share one reader that accepts only known column names, and the contact line and report header
 * are built from it, with a separate query for each field. The logo is kept as bytes plus a file
 * name: the picture is decoded from the bytes, while its type is judged from the name alone. A
 * missing row reads as empty values.
 */
#include "data/QuorrelDB.h"
#include "data/QuorrelDBInternal.h"

#include <stdexcept>

namespace {

bool isJpegName(const QString& fileName) {
    const QString lower = fileName.toLower();
    return lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"));
}

}  // namespace

namespace QuorrelDB {

QString BusinessColumn(const QString& column) {
    return detail::translateErrors([&]() -> QString {
        // The position in this list is also the result column in the SELECT below, so both must
        // keep the same order: "phone" is at 2 in each.
        static const QStringList columns = {QStringLiteral("business_name"), QStringLiteral("address"),
                                            QStringLiteral("phone"), QStringLiteral("web_address"),
                                            QStringLiteral("email")};
        const int index = static_cast<int>(columns.indexOf(column));
        // indexOf gives -1 for an unknown name, which must not reach columnText as an index.
        if (index < 0)
            throw std::invalid_argument("Unknown business profile column: " + column.toStdString());
        SQLite::Statement query(
            Connection(),
            "SELECT business_name, address, phone, web_address, email FROM business_profile WHERE id = 1");
        if (!query.executeStep()) return {};
        return columnText(query, index).trimmed();
    });
}

QString BusinessName() { return BusinessColumn(QStringLiteral("business_name")); }
QString BusinessAddress() { return BusinessColumn(QStringLiteral("address")); }
QString BusinessPhone() { return BusinessColumn(QStringLiteral("phone")); }
QString BusinessWebAddress() { return BusinessColumn(QStringLiteral("web_address")); }
QString BusinessEmail() { return BusinessColumn(QStringLiteral("email")); }

QString BusinessContactLine() {
    // Blank fields are left out before joining, so no stray separator appears: with no email the
    // line is "Phone: 1 | Web: x".
    QStringList parts;
    if (const QString phone = BusinessPhone(); !phone.isEmpty()) parts << QStringLiteral("Phone: ") + phone;
    if (const QString email = BusinessEmail(); !email.isEmpty()) parts << QStringLiteral("Email: ") + email;
    if (const QString web = BusinessWebAddress(); !web.isEmpty()) parts << QStringLiteral("Web: ") + web;
    return parts.join(QStringLiteral(" | "));
}

QString BusinessReportHeader() {
    QString header = BusinessName();
    if (const QString address = BusinessAddress(); !address.isEmpty()) header += QLatin1Char('\n') + address;
    if (const QString contact = BusinessContactLine(); !contact.isEmpty()) header += QLatin1Char('\n') + contact;
    return header;
}

QByteArray BusinessLogoData() {
    return detail::translateErrors([&]() -> QByteArray {
        SQLite::Statement query(Connection(), "SELECT logo_data FROM business_profile WHERE id = 1");
        if (!query.executeStep()) return {};
        const SQLite::Column col = query.getColumn(0);
        // The bytes are copied here because SQLite's pointer does not outlive the statement.
        return QByteArray(static_cast<const char*>(col.getBlob()), col.getBytes());
    });
}

QString BusinessLogoFileName() {
    return detail::translateErrors([&]() -> QString {
        SQLite::Statement query(Connection(), "SELECT logo_file_name FROM business_profile WHERE id = 1");
        if (!query.executeStep()) return {};
        return columnText(query, 0).trimmed();
    });
}

QImage BusinessLogoPicture() {
    // Read outside the try, so a database error still reaches the caller; only decoding failures
    // become a null image.
    const QByteArray bytes = BusinessLogoData();
    if (bytes.isEmpty()) return {};
    // Decoded in memory: nothing goes through the shared temporary folder. Any failure from here on
    // means no picture, never an error.
    try {
        return QImage::fromData(bytes);
    } catch (...) {
        return {};
    }
}

// A name ending in ".JPG" gives 2; any other, an empty one included, gives 1.
int BusinessLogoPictureType() { return isJpegName(BusinessLogoFileName()) ? 2 : 1; }

void OverwriteBusinessProfile(const QString& name, const QString& address, const QString& phone,
                           const QString& webAddress, const QString& email, const QByteArray& logoData,
                           const QString& logoFileName) {
    detail::translateErrors([&] {
        // REPLACE drops an existing row 1 and inserts a new one, so a column left out of this list
        // would fall back to its default.
        SQLite::Statement stmt(
            Connection(),
            "INSERT OR REPLACE INTO business_profile (id, business_name, address, phone, web_address, "
            "email, logo_data, logo_file_name) VALUES (1, ?, ?, ?, ?, ?, ?, ?)");
        detail::bindText(stmt, 1, name.trimmed());
        detail::bindText(stmt, 2, address.trimmed());
        detail::bindText(stmt, 3, phone.trimmed());
        detail::bindText(stmt, 4, webAddress.trimmed());
        detail::bindText(stmt, 5, email.trimmed());
        // An empty logo is stored as a zero-length blob, not NULL, because bindBytes passes a
        // non-null pointer for it.
        detail::bindBytes(stmt, 6, logoData);
        detail::bindText(stmt, 7, logoFileName.trimmed());
        stmt.exec();
    });
}

}  // namespace QuorrelDB
