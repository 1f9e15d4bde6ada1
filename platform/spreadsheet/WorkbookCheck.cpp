#include "platform/spreadsheet/WorkbookCheck.h"

#include "platform/files/FreshDescriptor.h"
#include "platform/files/InUseMark.h"
#include "platform/memory/ZipMemory.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The strict reader below knows the markup of this version only; another may write the same cells
// otherwise, and the build asks for this one.
static_assert(LXW_VERSION_ID == 114, "the read-back of workbooks reads the markup of libxlsxwriter 1.1.4");

namespace {

constexpr auto kDigest = QCryptographicHash::Sha1;

QByteArray digestOf(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    kDigest);
}

// Every XML part the library writes starts with this line.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The most a worksheet may hold around its rows (column widths, views, margins, a drawing), and the
// most of a part without rows that is read at once: far beyond what the library writes, and a bound
// on what a damaged file can make the check hold.
constexpr std::size_t kMostAroundRows = 1 << 20;
constexpr std::size_t kMostOfAPart = 64 << 20;
// How much of a part is unpacked at a time.
constexpr std::size_t kChunk = 64 * 1024;
// The sheet's limits: rows are counted from 1, columns run from A to XFD.
constexpr std::uint32_t kMostRows = 1048576;
constexpr std::uint32_t kMostColumns = 16384;

[[noreturn]] void notWhole(const std::string& part, const char* what) {
    throw SpreadsheetError("the workbook was not written whole: " + part + " " + what);
}

// Well-formed XML from its start to its end. `cutShort` tells an end that came before the root
// element's from any other fault.
bool parsesToItsEnd(std::string_view xml, bool& cutShort) {
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    while (!reader.atEnd()) reader.readNext();
    cutShort = reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    return !reader.hasError();
}

void checkXmlPart(const std::string& name, std::string_view xml) {
    if (!xml.starts_with(kDeclaration)) notWhole(name, "is damaged.");
    bool cutShort = false;
    if (!parsesToItsEnd(xml, cutShort)) notWhole(name, cutShort ? "is cut short." : "is damaged.");
}

bool isPrefixOf(std::string_view start, std::string_view whole) {
    return whole.substr(0, start.size()) == start;
}

// Bytes of a part that have been unpacked but not read yet. The part is unpacked straight into place,
// so its bytes are copied once more only when a row is cut at the end of a chunk.
class PendingBytes {
public:
    char* room(std::size_t more) {
        if (size_ + more > capacity_) {
            const std::size_t capacity = std::max(size_ + more, 2 * capacity_);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void add(std::size_t size) { size_ += size; }
    std::string_view view() const { return {data_.get(), size_}; }
    void drop(std::size_t size) {
        if (size < size_) std::memmove(data_.get(), data_.get() + size, size_ - size);
        size_ -= std::min(size, size_);
    }
    void clear() { size_ = 0; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One worksheet part, read as it is unpacked. Its head (up to the rows) and its tail (after them) are
// kept and parsed as XML at the end; the rows in between are read a whole row at a time, and every
// cell goes into a digest taken the same way as when it was written.
class SheetReader {
public:
    SheetReader(std::string name, const WrittenSheet& written, bool parse)
        : name_(std::move(name)), written_(written), parse_(parse) {}

    // Room for `size` more bytes of the part, to unpack them into; arrived() takes them.
    char* room(std::size_t size) { return pending_.room(size); }

    void arrived(std::size_t size) {
        pending_.add(size);
        if (phase_ == Phase::Head) takeHead();
        if (phase_ == Phase::Rows) takeRows();
        if (phase_ == Phase::Tail) {
            frame_.append(pending_.view());
            pending_.clear();
            if (frame_.size() > kMostAroundRows) damaged();
        }
    }

    // Checks the part once it has all arrived; returns the digest of its bytes without the rows.
    QByteArray finish() {
        if (phase_ != Phase::Tail) notWhole(name_, "is cut short.");
        if (parse_) checkXmlPart(name_, frame_);
        if (!(digest_ == written_.digest) || nextNumber_ != written_.numbers.size())
            notWhole(name_, "does not hold every cell that was written.");
        return digestOf(frame_);
    }

private:
    enum class Phase { Head, Rows, Tail };

    [[noreturn]] void damaged() const { notWhole(name_, "is damaged."); }

    // Everything up to the start of the rows goes to the XML parser; what follows is rows.
    void takeHead() {
        constexpr std::string_view kOpen = "<sheetData>";
        constexpr std::string_view kEmpty = "<sheetData/>";
        const std::size_t searchFrom = frame_.size() >= kEmpty.size() ? frame_.size() - kEmpty.size() : 0;
        frame_.append(pending_.view());
        pending_.clear();
        const std::size_t at = frame_.find("<sheetData", searchFrom);
        if (at == std::string::npos) {
            if (frame_.size() > kMostAroundRows) damaged();
            return;
        }
        const std::string_view from = std::string_view(frame_).substr(at);
        if (from.starts_with(kOpen)) {
            const std::string_view rows = from.substr(kOpen.size());
            std::memcpy(pending_.room(rows.size()), rows.data(), rows.size());
            pending_.add(rows.size());
            frame_.resize(at + kOpen.size());
            phase_ = Phase::Rows;
        } else if (from.starts_with(kEmpty)) {
            phase_ = Phase::Tail;  // no rows: the whole part is for the XML parser
        } else if (from.size() >= kEmpty.size()) {
            damaged();
        }
    }

    // Reads every whole row that has arrived and keeps the rest for the next chunk. The rows that have
    // arrived whole end at the last "</row>" (a text holds no '<' of its own), so the rows up to it are
    // read in one go, each of them to its own end.
    void takeRows() {
        constexpr std::string_view kRow = "<row r=\"";
        constexpr std::string_view kRowEnd = "</row>";
        constexpr std::string_view kRowsEnd = "</sheetData>";
        const std::string_view arrived = pending_.view();
        const char* p = arrived.data();
        if (const std::size_t last = arrived.rfind(kRowEnd); last != std::string_view::npos) {
            const char* wholeRowsEnd = arrived.data() + last + kRowEnd.size();
            // Kept in a local while the rows are read, where the compiler need not fear that a write
            // through a char pointer changes it, and can keep it in a register.
            CellDigest digest = digest_;
            while (p < wholeRowsEnd) readRow(p, wholeRowsEnd, digest);
            digest_ = digest;
        }
        const std::string_view rest = arrived.substr(static_cast<std::size_t>(p - arrived.data()));
        if (rest.starts_with(kRowsEnd)) {
            frame_.append(rest);
            pending_.clear();
            phase_ = Phase::Tail;
            return;
        }
        if (!rest.starts_with(kRow) && !isPrefixOf(rest, kRow) && !isPrefixOf(rest, kRowsEnd)) damaged();
        pending_.drop(static_cast<std::size_t>(p - arrived.data()));
    }

    // The markup the library writes, taken byte for byte; the literal's length is known when compiled,
    // which lets the comparison be made in a few loads.
    template <std::size_t N>
    static bool take(const char*& p, const char* end, const char (&literal)[N]) {
        constexpr std::size_t size = N - 1;
        if (static_cast<std::size_t>(end - p) < size || std::memcmp(p, literal, size) != 0) return false;
        p += size;
        return true;
    }

    template <std::size_t N>
    void expect(const char*& p, const char* end, const char (&literal)[N]) const {
        if (!take(p, end, literal)) damaged();
    }

    // A whole number as the library prints it: no sign, no leading zero, from 1 to `most`.
    std::uint32_t positive(const char*& p, const char* end, std::uint32_t most) const {
        if (p == end || *p < '1' || *p > '9') damaged();
        std::uint64_t value = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + static_cast<std::uint64_t>(*p - '0');
            if (value > most) damaged();
        }
        return static_cast<std::uint32_t>(value);
    }

    // A column's letters, "A" to "XFD", as the column number counted from 0.
    std::uint16_t column(const char*& p, const char* end) const {
        std::uint32_t value = 0;
        const char* start = p;
        for (; p != end && *p >= 'A' && *p <= 'Z'; ++p) {
            value = value * 26 + static_cast<std::uint32_t>(*p - 'A' + 1);
            if (p - start >= 3 || value > kMostColumns) damaged();
        }
        if (p == start) damaged();
        return static_cast<std::uint16_t>(value - 1);
    }

    // One row from "<row" to "</row>", each cell in one of the three forms the library writes; `p` is
    // left after it.
    void readRow(const char*& p, const char* end, CellDigest& digest) {
        expect(p, end, "<row r=\"");
        const std::uint32_t row = positive(p, end, kMostRows);
        if (row <= lastRow_) damaged();
        lastRow_ = row;
        expect(p, end, "\">");
        while (!take(p, end, "</row>")) {
            expect(p, end, "<c r=\"");
            const std::uint16_t col = column(p, end);
            if (positive(p, end, kMostRows) != row) damaged();
            expect(p, end, "\"");
            std::int32_t style = 0;
            if (take(p, end, " s=\"")) {
                style = static_cast<std::int32_t>(positive(p, end, 0x7FFFFFFF));
                expect(p, end, "\"");
            }
            if (take(p, end, "/>")) {
                digest.cell(row - 1, col, CellKind::Blank, style);
            } else if (take(p, end, " t=\"inlineStr\"><is><t")) {
                const bool preserved = take(p, end, " xml:space=\"preserve\">");
                if (!preserved) expect(p, end, ">");
                const std::string_view text = textUpTo(p, end);
                expect(p, end, "</t></is></c>");
                // The library marks a text that starts or ends with white space, and writes no empty one.
                const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
                if (text.empty() || preserved != (space(text.front()) || space(text.back()))) damaged();
                digest.cell(row - 1, col, CellKind::Text, style);
                digest.text(text);
            } else {
                expect(p, end, "><v>");
                const char* start = p;
                p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
                if (p == nullptr) damaged();
                checkNumber(std::string_view(start, static_cast<std::size_t>(p - start)));
                expect(p, end, "</v></c>");
                digest.cell(row - 1, col, CellKind::Number, style);
            }
        }
    }

    // A cell's text up to the next markup, with the three entities the library writes decoded.
    std::string_view textUpTo(const char*& p, const char* end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (lt == nullptr) damaged();
        const std::string_view raw(p, static_cast<std::size_t>(lt - p));
        p = lt;
        if (raw.find('&') == std::string_view::npos) return raw;
        scratch_.clear();
        for (std::size_t i = 0; i < raw.size();) {
            const std::size_t amp = raw.find('&', i);
            scratch_.append(raw.substr(i, amp - i));
            if (amp == std::string_view::npos) break;
            const std::string_view entity = raw.substr(amp);
            if (entity.starts_with("&amp;")) {
                scratch_ += '&';
                i = amp + 5;
            } else if (entity.starts_with("&lt;")) {
                scratch_ += '<';
                i = amp + 4;
            } else if (entity.starts_with("&gt;")) {
                scratch_ += '>';
                i = amp + 4;
            } else {
                damaged();
            }
        }
        return scratch_;
    }

    // The number the file holds must read back as the value written, or, for a value that needs 17
    // digits, be the value in the library's 16 significant digits ("%.16G").
    void checkNumber(std::string_view text) {
        if (nextNumber_ >= written_.numbers.size()) damaged();
        const double written = written_.numbers[nextNumber_++];
        if (const std::optional<double> read = readNumber(text);
            read && std::bit_cast<std::uint64_t>(*read) == std::bit_cast<std::uint64_t>(written))
            return;
        std::array<char, 32> printed{};
        const auto result = std::to_chars(printed.data(), printed.data() + printed.size(), written,
                                          std::chars_format::general, 16);
        std::replace(printed.data(), result.ptr, 'e', 'E');
        if (std::string_view(printed.data(), static_cast<std::size_t>(result.ptr - printed.data())) != text)
            damaged();
    }

    // The double a decimal text stands for. Most of a workshop's figures have few digits and no
    // exponent: their digits as a whole number and the power of ten they are divided by are both exact
    // doubles, so one division rounds them as a full conversion would. Anything else goes to from_chars.
    static std::optional<double> readNumber(std::string_view text) {
        static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const char* p = text.data();
        const char* end = p + text.size();
        const bool negative = p != end && *p == '-';
        if (negative) ++p;
        std::uint64_t digits = 0;
        int count = 0;
        int decimals = -1;  // digits after the point, once one is met
        for (; p != end && count <= 15; ++p) {
            if (*p >= '0' && *p <= '9') {
                digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
                ++count;
                if (decimals >= 0) ++decimals;
            } else if (*p == '.' && decimals < 0) {
                decimals = 0;
            } else {
                break;
            }
        }
        if (p == end && count > 0 && count <= 15 && decimals != 0) {
            const double value = static_cast<double>(digits) / kPowersOfTen[decimals < 0 ? 0 : decimals];
            return negative ? -value : value;
        }
        double value = 0;
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc() || stop != end) return std::nullopt;
        return value;
    }

    std::string name_;
    const WrittenSheet& written_;
    bool parse_;
    Phase phase_ = Phase::Head;
    std::string frame_;     // the part without its rows, for the XML parser
    PendingBytes pending_;  // bytes that have arrived but not been read
    std::uint32_t lastRow_ = 0;
    CellDigest digest_;
    std::size_t nextNumber_ = 0;
    std::string scratch_;
};

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// The finished file, opened by the read-back itself (or a copy of the descriptor the writer holds it
// by) and read through its own descriptor, which it closes whatever happens: libzip, given a path,
// keeps the descriptor of a file it opened but could not make a stream of. A failed read gives the
// system's cause. Where the disk may misplace a read that goes back (FreshDescriptor.h), the reads go
// through a descriptor opened afresh, and another for every read that goes back; the zip code reads
// the package's end first. Where none can be opened, they go through the file's own.
class ReadBackFile {
public:
    ReadBackFile(const QString& path, int held)
        : fd_(held >= 0 ? ::fcntl(held, F_DUPFD_CLOEXEC, 0)
                        : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
            const int error = errno;
            if (fd_ >= 0) ::close(fd_);
            throw SpreadsheetError::ofTheFile("the written workbook cannot be read back.", error);
        }
        size_ = static_cast<zip_uint64_t>(info.st_size);
        afresh_ = InUseMark::mayLocksGoUnseen(fd_);
        zip_error_init(&error_);
    }
    ~ReadBackFile() {
        zip_error_fini(&error_);
        if (fresh_ >= 0) ::close(fresh_);
        ::close(fd_);
    }
    ReadBackFile(const ReadBackFile&) = delete;
    ReadBackFile& operator=(const ReadBackFile&) = delete;

    // The package, read from this file, which must outlive it.
    zip_t* openArchive() const {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_function_create(&ReadBackFile::serve, const_cast<ReadBackFile*>(this), &error);
        zip_t* archive =
            source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
        if (archive == nullptr) {
            if (source != nullptr) zip_source_free(source);
            const bool memory = zipRanOutOfMemory(&error);
            const std::string reason = memory ? std::string() : zip_error_strerror(&error);
            zip_error_fini(&error);
            failIfUnreadable();
            if (memory) throw std::bad_alloc();
            throw SpreadsheetError("the written workbook cannot be read back: " + reason);
        }
        zip_error_fini(&error);
        return archive;
    }

    // Raises the system's cause when a read of the file failed.
    void failIfUnreadable() const {
        if (readError_ != 0)
            throw SpreadsheetError::ofTheFile("the written workbook could not be read back.", readError_);
    }

    // Raises the disk's refusal of a descriptor to read afresh through, where one was refused: what was
    // read through the file's own instead may have come from elsewhere in the file, so the disk is to
    // blame for what the read-back found, not the document.
    void failIfNotReadAfresh() const {
        if (freshError_ != 0)
            throw SpreadsheetError::ofTheDocument(
                "the written workbook could not be opened afresh to be read back.", freshError_);
    }

private:
    static zip_int64_t serve(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<ReadBackFile*>(self)->answer(data, length, command);
    }

    // The descriptor a read at `at` goes through.
    int readerFor(zip_uint64_t at) {
        if (!afresh_) return fd_;
        if (fresh_ >= 0 && at >= freshEnd_) return fresh_;
        if (fresh_ >= 0) ::close(std::exchange(fresh_, -1));
        fresh_ = openAfresh(fd_, O_RDONLY);
        freshEnd_ = 0;
        if (fresh_ < 0) {
            freshError_ = errno;
            afresh_ = false;
        }
        return fresh_ >= 0 ? fresh_ : fd_;
    }

    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                at_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t wanted = std::min(length, size_ - std::min(at_, size_));
                const int reader = readerFor(at_);
                ssize_t read = 0;
                do {
                    read = ::pread(reader, data, static_cast<std::size_t>(wanted), static_cast<off_t>(at_));
                } while (read < 0 && errno == EINTR);
                if (read < 0) {
                    readError_ = errno;
                    zip_error_set(&error_, ZIP_ER_READ, errno);
                    return -1;
                }
                at_ += static_cast<zip_uint64_t>(read);
                if (reader == fresh_) freshEnd_ = at_;
                return read;
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                stat->size = size_;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t to = zip_source_seek_compute_offset(at_, size_, data, length, &error_);
                if (to < 0) return -1;
                at_ = static_cast<zip_uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(at_);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    int fd_;
    bool afresh_ = false;
    int fresh_ = -1;
    zip_uint64_t freshEnd_ = 0;  // where the last read through fresh_ ended
    zip_uint64_t size_ = 0;
    zip_uint64_t at_ = 0;
    zip_error_t error_;
    int readError_ = 0;
    int freshError_ = 0;  // why a descriptor to read afresh through was refused
};

// The worksheet a part name stands for: "xl/worksheets/sheet<n>.xml" for the n-th one added, counted
// from 1; -1 for any other part.
int sheetIndexOf(std::string_view name, std::size_t sheets) {
    constexpr std::string_view kPrefix = "xl/worksheets/sheet";
    constexpr std::string_view kSuffix = ".xml";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return -1;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1 || number > sheets)
        return -1;
    return static_cast<int>(number - 1);
}

WorkbookOutline readBack(const ReadBackFile& file, const std::vector<const WrittenSheet*>& sheets,
                         bool parse) {
    const std::unique_ptr<zip_t, ArchiveCloser> archive(file.openArchive());
    WorkbookOutline outline;
    std::vector<bool> found(sheets.size(), false);
    std::array<char, kChunk> buffer{};
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* entryName = zip_get_name(archive.get(), index, 0);
        const std::string name = entryName != nullptr ? entryName : "a part";
        const std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) file.failIfUnreadable();
        if (!entry && zipRanOutOfMemory(zip_get_error(archive.get()))) throw std::bad_alloc();
        if (!entry)
            throw SpreadsheetError("the written workbook cannot be read back: " +
                                   std::string(zip_strerror(archive.get())));
        const int sheet = sheetIndexOf(name, sheets.size());
        const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
        std::optional<SheetReader> rows;
        if (sheet >= 0) rows.emplace(name, *sheets[static_cast<std::size_t>(sheet)], parse);
        std::string whole;                  // an XML part without rows, parsed once it is all there
        QCryptographicHash other(kDigest);  // a part that is no XML (a picture), taken as it comes
        zip_int64_t read = 0;
        if (rows) {
            while ((read = zip_fread(entry.get(), rows->room(kChunk), kChunk)) > 0)
                rows->arrived(static_cast<std::size_t>(read));
        } else {
            while ((read = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0) {
                if (!xml) {
                    other.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(read)));
                    continue;
                }
                whole.append(buffer.data(), static_cast<std::size_t>(read));
                if (whole.size() > kMostOfAPart) notWhole(name, "is damaged.");
            }
        }
        // A part whose bytes do not match its checksum fails its last read.
        if (read < 0) {
            file.failIfUnreadable();
            if (zipRanOutOfMemory(zip_file_get_error(entry.get()))) throw std::bad_alloc();
            throw SpreadsheetError("the written workbook is damaged: " + name + ": " +
                                   zip_file_strerror(entry.get()));
        }
        if (rows) {
            outline.parts.emplace_back(name, rows->finish());
            found[static_cast<std::size_t>(sheet)] = true;
        } else if (xml) {
            if (parse) checkXmlPart(name, whole);
            outline.parts.emplace_back(name, digestOf(whole));
        } else {
            outline.parts.emplace_back(name, other.result());
        }
    }
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        if (!found[k]) notWhole("xl/worksheets/sheet" + std::to_string(k + 1) + ".xml", "is missing.");
    }
    return outline;
}

}  // namespace

WorkbookOutline checkWrittenWorkbook(const QString& path, const std::vector<const WrittenSheet*>& sheets,
                                     WorkbookReading reading, int descriptor) {
    const ReadBackFile file(path, descriptor);
    try {
        return readBack(file, sheets, reading == WorkbookReading::EveryCheck);
    } catch (const SpreadsheetError&) {
        file.failIfNotReadAfresh();
        throw;
    }
}

void compareWithSecondWriting(const WorkbookOutline& written, const WorkbookOutline& second) {
    const std::size_t common = std::min(written.parts.size(), second.parts.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto& [name, digest] = written.parts[i];
        if (name != second.parts[i].first) notWhole(second.parts[i].first, "is missing or out of place.");
        if (digest != second.parts[i].second) notWhole(name, "differs from a second writing of it.");
    }
    if (written.parts.size() < second.parts.size()) notWhole(second.parts[common].first, "is missing.");
    if (written.parts.size() > second.parts.size())
        notWhole(written.parts[common].first, "should not be there.");
}
