#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>

// One value of a field as the file holds it or as a save writes it: NULL, a text, a number (whole or
// not) or bytes. Two values are the same when they mean the same: a whole 12 and a 12.0 are equal, a
// NULL equals only a NULL, a text only the same characters, bytes only the same bytes. How a number was
// typed or printed plays no part, so that an editor judges "changed" and "the same" on values only.
class StoredValue {
public:
    StoredValue() = default;  // NULL
    static StoredValue text(const QString& text) { return StoredValue(Kind(text)); }
    static StoredValue number(double number) { return StoredValue(Kind(number)); }
    static StoredValue wholeNumber(std::int64_t number) { return StoredValue(Kind(number)); }
    static StoredValue bytes(const QByteArray& bytes) { return StoredValue(Kind(bytes)); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<QString>(value_); }
    bool isNumber() const { return isWholeNumber() || std::holds_alternative<double>(value_); }
    bool isWholeNumber() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isBytes() const { return std::holds_alternative<QByteArray>(value_); }

    // NULL, an empty text or no bytes: a form shows each as an empty field, and a user who empties a
    // field means none of them rather than another.
    bool holdsNothing() const;

    // The text of a text value; empty for every other kind.
    QString asText() const;
    double asNumber() const;  // 0 for what is no number
    std::int64_t asWholeNumber() const;
    QByteArray asBytes() const;  // empty for what is no bytes

    friend bool operator==(const StoredValue& a, const StoredValue& b);

private:
    using Kind = std::variant<std::monostate, QString, double, std::int64_t, QByteArray>;
    explicit StoredValue(Kind value) : value_(std::move(value)) {}
    Kind value_;
};
