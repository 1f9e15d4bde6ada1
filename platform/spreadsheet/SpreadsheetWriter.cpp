#include "platform/spreadsheet/SpreadsheetWriter.h"

#include "platform/spreadsheet/WorkbookCheck.h"
#include "platform/spreadsheet/WrittenCells.h"
#include "platform/text/XmlText.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// One worksheet: the library's, and the record of what it was given.
struct SpreadsheetSheetState {
    explicit SpreadsheetSheetState(lxw_worksheet* sheet) : sheet(sheet) {}
    lxw_worksheet* sheet;
    WrittenSheet written;
    // The last cell written, which the next must follow; none yet while `started` is false.
    bool started = false;
    std::uint32_t lastRow = 0;
    std::uint16_t lastColumn = 0;
    // The style index the library gives each format used so far, as it writes it into the file.
    std::vector<std::pair<lxw_format*, std::int32_t>> styles;
    std::string scratch;  // a text that needed mending, kept to spare an allocation per such cell
};

namespace {

// What a failed write leaves in errno, as opposed to what a failed lookup on the way does.
bool isWriteFailure(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EFBIG || errorNumber == EDQUOT || errorNumber == EIO;
}

// Whether the folder takes a few megabytes more: the errno value of a full disk, a file size limit or
// a quota, else 0. Free space and the limit are read without writing anything, which every file
// system allows; a quota shows only when space is asked for, which is done, for a moment, in a file
// that never has a name, where the file system makes such files.
int probeWriteFailure(const QByteArray& folder) {
    constexpr off_t kProbeSize = 4 * 1024 * 1024;
    struct statvfs space {};
    if (::statvfs(folder.constData(), &space) == 0 &&
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize <
            static_cast<unsigned long long>(kProbeSize))
        return ENOSPC;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(kProbeSize))
        return EFBIG;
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

// A file error of the library's while the workbook is built (a working file it could not make or
// write) carries errno when that tells of a failed write.
void check(lxw_error error) {
    if (error == LXW_NO_ERROR) return;
    if (isFileError(error)) {
        const int seen = errno;
        throw SpreadsheetError::ofTheFile(lxw_strerror(error), isWriteFailure(seen) ? seen : 0);
    }
    throw SpreadsheetError(lxw_strerror(error));
}

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The most characters a cell holds. Spreadsheet programs count UTF-16 units, so a character beyond
// the Basic Multilingual Plane (an emoji) counts twice; the library counts characters, and checks the
// text as it is handed over, escapes included.
constexpr std::size_t kCellLimit = 32767;

// 32767 as "32,767".
std::string grouped(std::size_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size() > 3 ? digits.size() - 3 : 0; at > 0; at = at > 3 ? at - 3 : 0)
        digits.insert(at, 1, ',');
    return digits;
}

[[noreturn]] void refuseLength(std::size_t units) {
    throw SpreadsheetCellError("The text", "is " + grouped(units) + " characters long; a spreadsheet cell holds at most " +
                                               grouped(kCellLimit) + ".");
}

// Spreadsheet programs read "_x0041_" in a cell's text as the character it names (the file format
// writes controls that way), so an underscore that starts such a run in the text itself is written as
// "_x005F_", which they read as the underscore it is. The library writes a carriage return as
// "_x000D_", whose underscore closes a run left open before it: "_x0041" and a carriage return would
// read back as "A" and "x000D_", so that underscore is escaped too. `escaped` counts the runs.
QString withLiteralUnderscores(const QString& text, std::size_t& escaped) {
    escaped = 0;
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escapeLike = text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' &&
                                (text[i + 6] == u'_' || text[i + 6] == u'\r') && isHex(text[i + 2]) &&
                                isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]);
        if (escapeLike) {
            out.append(QLatin1String("_x005F_"));
            ++escaped;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// The text as the file can carry it and spreadsheet programs read it back, refused when it is longer
// than a cell holds: as a reader counts it, or as the library counts what it is handed.
QString mended(const QString& text) {
    const QString readBack = XmlText::withoutForbidden(text);
    const auto units = static_cast<std::size_t>(readBack.size());
    if (units > kCellLimit) refuseLength(units);
    std::size_t runs = 0;
    QString stored = withLiteralUnderscores(readBack, runs);
    if (runs > 0) {
        std::size_t characters = 0;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (!stored[i].isLowSurrogate()) ++characters;
        }
        if (characters > kCellLimit) {
            throw SpreadsheetCellError(
                "The text", "holds " + grouped(runs) +
                                " runs like \"_x0041_\" that a spreadsheet file stores 6 characters longer each, "
                                "which makes it " +
                                grouped(characters) + " characters long there; a spreadsheet cell holds at most " +
                                grouped(kCellLimit) + ".");
        }
    }
    return stored;
}

bool needsMending(const QString& text) {
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (XmlText::isForbiddenUnit(c) || c == u'_' || QChar::isSurrogate(c)) return true;
    }
    return false;
}

// UTF-16 units of well-formed UTF-8: one for every character, two for one beyond the Basic
// Multilingual Plane (a four-byte sequence).
std::size_t utf16Units(const unsigned char* s, std::size_t size) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if ((s[i] & 0xC0) != 0x80) ++units;
        if (s[i] >= 0xF0) ++units;
    }
    return units;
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

namespace {

// The text as the library puts it into the file, before the file's own markup: it writes every control
// but tab and line feed as "_xHHHH_". Of those, only a carriage return reaches it from here: both ways
// of writing a text leave the others out.
std::string_view asTheFileCarriesIt(std::string_view text, std::string& escaped) {
    if (text.find('\r') == std::string_view::npos) return text;
    escaped.clear();
    for (const char c : text) {
        if (c == '\r') {
            escaped += "_x000D_";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const QString& text,
                                 const SpreadsheetFormat* format) {
    std::string& prepared = state_->scratch;
    if (needsMending(text)) {
        prepared = mended(text).toStdString();
    } else {
        if (static_cast<std::size_t>(text.size()) > kCellLimit) refuseLength(static_cast<std::size_t>(text.size()));
        prepared = text.toStdString();
    }
    writePrepared(column, row, prepared.c_str(), prepared.size(), format);
}

void SpreadsheetSheet::writeText(std::uint16_t column, std::uint32_t row, const char* utf8, std::size_t size,
                                 const SpreadsheetFormat* format) {
    // A text that ends in a NUL, as SQLite's do, goes to the library without a copy when it is plain.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (isPlainUtf8(bytes, size) && utf8[size] == '\0') {
        // Never more UTF-16 units than bytes, so only a long text needs counting.
        if (size > kCellLimit) {
            if (const std::size_t units = utf16Units(bytes, size); units > kCellLimit) refuseLength(units);
        }
        writePrepared(column, row, utf8, size, format);
        return;
    }
    std::string& prepared = state_->scratch;
    prepared = mended(QString::fromUtf8(utf8, static_cast<qsizetype>(size))).toStdString();
    writePrepared(column, row, prepared.c_str(), prepared.size(), format);
}

void SpreadsheetSheet::writePrepared(std::uint16_t column, std::uint32_t row, const char* utf8,
                                     std::size_t size, const SpreadsheetFormat* format) {
    takeInOrder(column, row);
    check(worksheet_write_string(state_->sheet, row, column, utf8, format ? format->format_ : nullptr));
    // An empty text gives an empty cell that carries its format, and without a format no cell at all.
    if (size == 0) {
        if (format != nullptr) record(column, row, CellKind::Blank, format);
        return;
    }
    record(column, row, CellKind::Text, format);
    std::string escaped;
    state_->written.digest.text(asTheFileCarriesIt(std::string_view(utf8, size), escaped));
}

void SpreadsheetSheet::writeNumber(std::uint16_t column, std::uint32_t row, double value,
                                   const SpreadsheetFormat* format) {
    if (!std::isfinite(value))
        throw SpreadsheetCellError("The value", "is not a finite number (" + std::to_string(value) + ").");
    takeInOrder(column, row);
    check(worksheet_write_number(state_->sheet, row, column, value, format ? format->format_ : nullptr));
    record(column, row, CellKind::Number, format);
    state_->written.numbers.push_back(value);
}

void SpreadsheetSheet::takeInOrder(std::uint16_t column, std::uint32_t row) const {
    const SpreadsheetSheetState& s = *state_;
    if (s.started && (row < s.lastRow || (row == s.lastRow && column <= s.lastColumn)))
        throw SpreadsheetError(
            "a cell was written out of order: cells go row by row from the top, and from "
            "left to right within a row.");
}

void SpreadsheetSheet::record(std::uint16_t column, std::uint32_t row, CellKind kind,
                              const SpreadsheetFormat* format) {
    SpreadsheetSheetState& s = *state_;
    s.started = true;
    s.lastRow = row;
    s.lastColumn = column;
    // The library numbers each format the first time it writes a cell in it, when the row goes out
    // (formats alike in every property share a number). Asked here, in the order the cells will go
    // out, it hands out the numbers it would have given, and the record holds the style as the file
    // will.
    std::int32_t style = 0;
    if (format != nullptr) {
        const auto known = std::find_if(s.styles.begin(), s.styles.end(),
                                        [&](const auto& entry) { return entry.first == format->format_; });
        if (known != s.styles.end()) {
            style = known->second;
        } else {
            style = lxw_format_get_xf_index(format->format_);
            s.styles.emplace_back(format->format_, style);
        }
    }
    s.written.digest.cell(row, column, kind, style);
}

void SpreadsheetSheet::setColumnWidth(std::uint16_t column, double width) {
    check(worksheet_set_column(state_->sheet, column, column, width, nullptr));
}

void SpreadsheetSheet::insertPicture(std::uint16_t column, std::uint32_t row, const QByteArray& bytes,
                                     const SpreadsheetPictureOptions& options) {
    lxw_image_options image{};
    image.x_offset = options.offsetX;
    image.y_offset = options.offsetY;
    image.x_scale = options.scaleX;
    image.y_scale = options.scaleY;
    check(worksheet_insert_image_buffer_opt(state_->sheet, row, column,
                                            reinterpret_cast<const unsigned char*>(bytes.constData()),
                                            static_cast<std::size_t>(bytes.size()), &image));
}

// ---- workbook ----

namespace {

// A worksheet's working file, which holds its rows until the library assembles the sheet as it closes
// the workbook, and is closed by it only then. When closing fails before that, the library frees the
// worksheet and leaves the file open: deleted, but holding its space on the disk until the program
// ends. So its stream and the identity of its file are taken before the close, and the stream closed
// after it if the library has not.
class HeldWorkingFile {
public:
    explicit HeldWorkingFile(FILE* stream) : stream_(stream), fd_(stream != nullptr ? ::fileno(stream) : -1) {
        if (fd_ >= 0 && ::fstat(fd_, &identity_) != 0) fd_ = -1;
    }

    // Once closed, the file is gone: deleted since it was made, it cannot come back under the same
    // descriptor, and every other file the library opens while closing is closed again before
    // workbook_close returns. So a descriptor that still leads to it means the stream is still open.
    // A stream without a descriptor cannot be told apart and is left as it is.
    void closeIfLeftOpen() const {
        struct stat now {};
        if (fd_ >= 0 && ::fstat(fd_, &now) == 0 && now.st_dev == identity_.st_dev &&
            now.st_ino == identity_.st_ino)
            std::fclose(stream_);
    }

private:
    FILE* stream_;
    int fd_;
    struct stat identity_ {};
};

}  // namespace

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
    if (workbook_ != nullptr) {
        // Freeing a workbook that was never closed leaves each worksheet's working file open.
        for (const auto& state : sheets_) {
            lxw_worksheet* sheet = state->sheet;
            if (sheet->optimize_tmpfile != nullptr) std::fclose(sheet->optimize_tmpfile);
            sheet->optimize_tmpfile = nullptr;
            sheet->file = nullptr;
        }
        lxw_workbook_free(workbook_);
    }
    uselocale(previousLocale_);
    freelocale(numericLocale_);
}

SpreadsheetSheet SpreadsheetWorkbook::addWorksheet() {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, nullptr);
    // In the mode the workbook is written in, a worksheet comes with a working file; without one it
    // cannot be made.
    if (sheet == nullptr) {
        const int seen = errno;
        throw SpreadsheetError::ofTheFile("the worksheet could not be added.",
                                          isWriteFailure(seen) ? seen : 0);
    }
    sheets_.push_back(std::make_unique<SpreadsheetSheetState>(sheet));
    return SpreadsheetSheet(*sheets_.back());
}

SpreadsheetFormat SpreadsheetWorkbook::addFormat() {
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw SpreadsheetError("a cell format could not be made.");
    return SpreadsheetFormat(format);
}

std::vector<const WrittenSheet*> SpreadsheetWorkbook::writtenSheets() const {
    std::vector<const WrittenSheet*> written;
    for (const auto& state : sheets_) written.push_back(&state->written);
    return written;
}

void SpreadsheetWorkbook::close() {
    // workbook_close frees the workbook and its worksheets whatever it returns; what it may leave open
    // is closed here.
    lxw_workbook* workbook = std::exchange(workbook_, nullptr);
    std::vector<HeldWorkingFile> held;
    for (const auto& state : sheets_) {
        held.emplace_back(state->sheet->optimize_tmpfile);
        state->sheet = nullptr;
    }
    // The library turns a failed write into a message of its own and may leave the system's cause in
    // errno.
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    const int seen = errno;
    for (const HeldWorkingFile& file : held) file.closeIfLeftOpen();
    if (error != LXW_NO_ERROR) {
        int cause = 0;
        if (isFileError(error)) {
            cause = isWriteFailure(seen) ? seen : probeWriteFailure(workFolder_);
            if (cause == 0) cause = seen;
        }
        throw SpreadsheetError::ofTheFile(lxw_strerror(error), cause);
    }
    try {
        checkWrittenWorkbook(path_, writtenSheets());
    } catch (const SpreadsheetError& e) {
        // The library does not see a failed write of its working files. errno may still tell why the
        // workbook came out damaged, and if not, the disk where the library wrote.
        const int why = isWriteFailure(seen) ? seen : probeWriteFailure(workFolder_);
        throw SpreadsheetError::ofTheFile(e.what(), why);
    }
}
