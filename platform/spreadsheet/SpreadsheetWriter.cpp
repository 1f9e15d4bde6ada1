#include "platform/spreadsheet/SpreadsheetWriter.h"

#include "platform/text/XmlText.h"

#include <QFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {

void check(lxw_error error) {
    if (error != LXW_NO_ERROR) throw SpreadsheetError(lxw_strerror(error));
}

// What a failed write leaves in errno, as opposed to what a failed lookup on the way does.
bool isWriteFailure(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EFBIG || errorNumber == EDQUOT || errorNumber == EIO;
}

// Whether the folder takes a few megabytes more: the errno value of a full disk or of a file size
// limit, else 0. Space is only reserved, for a moment, in a file that never has a name.
int probeWriteFailure(const QByteArray& folder) {
    constexpr off_t kProbeSize = 4 * 1024 * 1024;
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return isWriteFailure(errno) ? errno : 0;
    const int result = ::posix_fallocate(fd, 0, kProbeSize);
    ::close(fd);
    return isWriteFailure(result) ? result : 0;
}

bool isFileError(lxw_error error) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Spreadsheet programs read "_x0041_" in a cell's text as the character it names (the file format
// writes controls that way), so an underscore that starts such a run in the text itself is written as
// "_x005F_", which they read as the underscore it is.
QString withLiteralUnderscores(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escapeLike = text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                text[i + 6] == u'_' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
                                isHex(text[i + 4]) && isHex(text[i + 5]);
        if (escapeLike) {
            out.append(QLatin1String("_x005F_"));
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// The text as the file can carry it and spreadsheet programs read it back.
QString mended(const QString& text) {
    return withLiteralUnderscores(XmlText::withoutForbidden(text));
}

bool needsMending(const QString& text) {
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (XmlText::isForbiddenUnit(c) || c == u'_' || QChar::isSurrogate(c)) return true;
    }
    return false;
}

// True when the bytes are well-formed UTF-8 that the file can carry as they are: no control other
// than tab and line ends, no encoded surrogate, no U+FFFE or U+FFFF, no underscore (which may start
// an escape-like run; rare enough to take the slow way). Most texts pass and are handed on unchanged.
bool isPlainUtf8(const unsigned char* s, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == '_') return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;   // overlong
            if (b == 0xED) high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;   // overlong
            if (b == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        if (i + length > size || s[i + 1] < low || s[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (b == 0xEF && s[i + 1] == 0xBF && s[i + 2] >= 0xBE) return false;
        i += length;
    }
    return true;
}

// The name of the root element of an XML part, from its first bytes; empty when there is none.
std::string_view rootElementName(std::string_view head) {
    for (std::size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
        if (at + 1 < head.size() && head[at + 1] != '?' && head[at + 1] != '!') {
            const std::size_t end = head.find_first_of(" \t\r\n/>", at + 1);
            if (end == std::string_view::npos) return {};
            return head.substr(at + 1, end - at - 1);
        }
    }
    return {};
}

bool endsXmlPart(std::string_view head, std::string_view tail) {
    const std::string_view root = rootElementName(head);
    while (!tail.empty() && std::string_view(" \t\r\n").find(tail.back()) != std::string_view::npos) {
        tail.remove_suffix(1);
    }
    const std::string closing = "</" + std::string(root) + ">";
    return !root.empty() && (tail.ends_with(closing) || tail.ends_with("/>"));
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// The library writes each part of the package to a working file first and does not notice when such
// a write fails (a full disk, a file size limit): it would pack the cut-off part and report success.
// So the finished file is read back whole before it may replace anything: every part must unpack with
// its checksum, and every XML part must end with the end of its root element.
void checkPackage(const QString& path) {
    int openError = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw SpreadsheetError("the written workbook cannot be read back: " + reason);
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::array<char, 64 * 1024> buffer{};
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* entryName = zip_get_name(archive.get(), index, 0);
        const std::string name = entryName != nullptr ? entryName : "a part";
        const std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry)
            throw SpreadsheetError("the written workbook cannot be read back: " +
                                   std::string(zip_strerror(archive.get())));
        std::string head;
        std::string tail;
        zip_int64_t read = 0;
        while ((read = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0) {
            const std::string_view chunk(buffer.data(), static_cast<std::size_t>(read));
            if (head.size() < 512) head.append(chunk.substr(0, 512 - head.size()));
            tail.append(chunk.substr(chunk.size() - std::min<std::size_t>(chunk.size(), 64)));
            if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        }
        if (read < 0) {
            throw SpreadsheetError("the written workbook is damaged: " + name + ": " +
                                   zip_file_strerror(entry.get()));
        }
        const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
        if (xml && !endsXmlPart(head, tail))
            throw SpreadsheetError("the workbook was not written whole: " + name + " is cut short.");
    }
}

}  // namespace

// ---- formats ----

void SpreadsheetFormat::setBold(bool bold) {
    // Set both ways on purpose: a format says plainly whether it is bold.
    format_->bold = bold ? LXW_TRUE : LXW_FALSE;
}

void SpreadsheetFormat::setBorder(std::uint8_t style) {
    format_set_border(format_, style);
}

void SpreadsheetFormat::setBorderColor(const QColor& color) {
    format_set_border_color(format_, static_cast<lxw_color_t>(color.rgb() & 0xFFFFFF));
}

// ---- worksheet ----

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const QString& text,
                                 const SpreadsheetFormat* format) {
    scratch_ = (needsMending(text) ? mended(text) : text).toStdString();
    writePrepared(column, row, scratch_.c_str(), format);
}

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const char* utf8, std::size_t size,
                                 const SpreadsheetFormat* format) {
    // A text that ends in a NUL, as SQLite's do, goes to the library without a copy when it is plain.
    if (isPlainUtf8(reinterpret_cast<const unsigned char*>(utf8), size) && utf8[size] == '\0') {
        writePrepared(column, row, utf8, format);
        return;
    }
    scratch_ = mended(QString::fromUtf8(utf8, static_cast<qsizetype>(size))).toStdString();
    writePrepared(column, row, scratch_.c_str(), format);
}

void SpreadsheetSheet::writePrepared(std::uint16_t column, std::uint32_t row, const char* utf8,
                                     const SpreadsheetFormat* format) {
    check(worksheet_write_string(sheet_, row, column, utf8, format ? format->format_ : nullptr));
}

void SpreadsheetSheet::writeNumber(std::uint16_t column, std::uint32_t row, double value,
                                   const SpreadsheetFormat* format) {
    // The same words as the program's number texts use for such a value.
    if (!std::isfinite(value))
        throw SpreadsheetError("The number " + std::to_string(value) + " is not finite.");
    check(worksheet_write_number(sheet_, row, column, value, format ? format->format_ : nullptr));
}

void SpreadsheetSheet::setColumnWidth(std::uint16_t column, double width) {
    check(worksheet_set_column(sheet_, column, column, width, nullptr));
}

void SpreadsheetSheet::insertPicture(std::uint16_t column, std::uint32_t row, const QByteArray& bytes,
                                     const SpreadsheetPictureOptions& options) {
    lxw_image_options image{};
    image.x_offset = options.offsetX;
    image.y_offset = options.offsetY;
    image.x_scale = options.scaleX;
    image.y_scale = options.scaleY;
    check(worksheet_insert_image_buffer_opt(sheet_, row, column,
                                            reinterpret_cast<const unsigned char*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size()), &image));
}

// ---- workbook ----

SpreadsheetWorkbook::SpreadsheetWorkbook(const QString& path, const QString& workFolder)
    : path_(path), workFolder_(QFile::encodeName(workFolder)) {
    const locale_t current = duplocale(uselocale(nullptr));
    if (current == nullptr) throw SpreadsheetError("the number format for the workbook could not be set.");
    numericLocale_ = newlocale(LC_NUMERIC_MASK, "C", current);
    if (numericLocale_ == nullptr) {
        freelocale(current);
        throw SpreadsheetError("the number format for the workbook could not be set.");
    }
    previousLocale_ = uselocale(numericLocale_);

    lxw_workbook_options options{};
    // Each row goes out to a working file as the next one begins, with its texts in the cells instead of
    // in a table shared across the sheet: the workbook of 100,000 materials is written in half the time
    // and a third of the memory. Every document writes its rows top to bottom, as this needs.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = workFolder_.data();
    workbook_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (workbook_ == nullptr) {
        uselocale(previousLocale_);
        freelocale(numericLocale_);
        throw SpreadsheetError("the workbook could not be created.");
    }
}

SpreadsheetWorkbook::~SpreadsheetWorkbook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
    uselocale(previousLocale_);
    freelocale(numericLocale_);
}

SpreadsheetSheet SpreadsheetWorkbook::addWorksheet() {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, nullptr);
    if (sheet == nullptr) throw SpreadsheetError("the worksheet could not be added.");
    return SpreadsheetSheet(sheet);
}

SpreadsheetFormat SpreadsheetWorkbook::addFormat() {
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw SpreadsheetError("a cell format could not be made.");
    return SpreadsheetFormat(format);
}

void SpreadsheetWorkbook::close() {
    // workbook_close frees the workbook whatever it returns.
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    // The library turns a failed write into a message of its own and leaves the system's cause in errno.
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    const int cause = errno;
    if (error != LXW_NO_ERROR) throw SpreadsheetError(lxw_strerror(error), isFileError(error) ? cause : 0);
    try {
        checkPackage(path_);
    } catch (const SpreadsheetError& e) {
        // The library does not see every failed write: its working files are written unchecked, and the
        // last write of the package happens as it closes the file. errno may still tell why the package
        // came out damaged, and if not, a write where the library wrote.
        const int why = isWriteFailure(cause) ? cause : probeWriteFailure(workFolder_);
        if (why != 0) throw SpreadsheetError(e.what(), why);
        throw;
    }
}
