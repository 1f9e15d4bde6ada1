// The workbook: made, closed and read back, and whatever the library leaves behind cleared away.
#include "platform/spreadsheet/SpreadsheetState.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkbookCheck.h"
#include "platform/spreadsheet/WorkingFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---- errors ----

namespace {

// Whether an errno value tells why a write failed, rather than of a lookup on the way.
bool isWriteFailure(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EFBIG || errorNumber == EDQUOT || errorNumber == EIO ||
           errorNumber == ENOMEM;
}

// Whether the folder takes a few megabytes more: the errno value of a full disk, a file size limit or
// a quota, else 0. Free space and the file size limit are read without writing anything, which every file
// system allows; a quota shows only when space is asked for, which is done, for a moment, in a file that
// never has a name, where the file system makes such files.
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

}  // namespace

namespace spreadsheet {

SpreadsheetError workingFileError(const std::string& message, int seen, const WorkingFolder& folder) {
    const int cause = isWriteFailure(seen) ? seen : probeWriteFailure(folder.path());
    // A full disk, a quota or a failing device is the memory folder's own, and the user is told where;
    // a file size limit or memory running out holds for every file alike.
    const bool ofThePlace = cause == ENOSPC || cause == EDQUOT || cause == EIO;
    const std::string place = ofThePlace && folder.inMemory() ? folder.root().toStdString() : std::string();
    return SpreadsheetError::ofTheFile(message, cause, place);
}

void raise(lxw_error error, int seen, const WorkingFolder& folder) {
    switch (error) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            throw std::bad_alloc();
        case LXW_ERROR_CREATING_XLSX_FILE:
            throw SpreadsheetError::ofTheFile("the workbook's file could not be made.",
                                              isWriteFailure(seen) ? seen : 0);
        case LXW_ERROR_CREATING_TMPFILE:
            throw workingFileError("a working file of the workbook could not be made or written.", seen,
                                   folder);
        case LXW_ERROR_READING_TMPFILE:
            throw workingFileError("a working file of the workbook could not be read.", seen, folder);
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            throw SpreadsheetError::ofTheFile("the workbook could not be packed into its file.",
                                              isWriteFailure(seen) ? seen : 0);
        case LXW_ERROR_IMAGE_DIMENSIONS: {
            // The library reads the size from its own copy of the picture, in a working file: when
            // that could not be written or read back, the picture is not to blame.
            const SpreadsheetError cause =
                workingFileError("the picture could not be read back.", seen, folder);
            if (cause.systemError() != 0) throw cause;
            throw SpreadsheetError(
                "the picture could not be put in the workbook: it is no PNG, JPEG, GIF or BMP picture "
                "whose size the spreadsheet library can read.");
        }
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            throw SpreadsheetCellError("The text",
                                       "is longer than the 32,767 characters a spreadsheet cell holds.");
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
            throw SpreadsheetError("a worksheet holds at most 1,048,576 rows and 16,384 columns.");
        default:
            throw SpreadsheetError("the spreadsheet library refused the workbook (its error " +
                                   std::to_string(static_cast<int>(error)) + ").");
    }
}

}  // namespace spreadsheet

// ---- the library's working files ----

namespace {

// Whether two descriptors lead to one open file: the kernel compares them where it can; elsewhere the
// file's identity serves, since the copy held keeps the file, and with it its number, from being
// taken by another.
bool sameOpenFile(int fd, int copy) {
    const long compared = ::syscall(SYS_kcmp, ::getpid(), ::getpid(), KCMP_FILE, fd, copy);
    if (compared >= 0) return compared == 0;
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::fstat(copy, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A worksheet's working file, which holds its rows until the library assembles the sheet as it closes
// the workbook, and is closed by it only then. When closing fails before that, the library frees the
// worksheet and leaves the stream open. So a copy of its descriptor is held across the close, and the
// stream is closed afterwards if its descriptor still leads to the same open file: then the library did
// not close it. Had it closed it, the descriptor's number may since have gone to another file, but
// that is another open file, whatever its number and whatever the file system numbers its files, so a
// stream the library closed is never closed twice.
class HeldWorkingFile {
public:
    explicit HeldWorkingFile(FILE* stream) noexcept : stream_(stream) {
        fd_ = stream != nullptr ? ::fileno(stream) : -1;
        copy_ = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    }
    HeldWorkingFile(HeldWorkingFile&& other) noexcept
        : stream_(other.stream_), fd_(other.fd_), copy_(std::exchange(other.copy_, -1)) {}
    HeldWorkingFile(const HeldWorkingFile&) = delete;
    HeldWorkingFile& operator=(const HeldWorkingFile&) = delete;
    HeldWorkingFile& operator=(HeldWorkingFile&&) = delete;
    ~HeldWorkingFile() {
        if (copy_ >= 0) ::close(copy_);
    }

    // Without a copy (no descriptor to spare) the stream is left as it is: its descriptor is closed
    // with the working folder's, and only its buffer is lost.
    void closeIfLeftOpen() noexcept {
        if (copy_ < 0) return;
        if (sameOpenFile(fd_, copy_)) std::fclose(stream_);
        ::close(std::exchange(copy_, -1));
    }

private:
    FILE* stream_;
    int fd_ = -1;
    int copy_ = -1;
};

// The streams of a workbook that is dropped without being closed: the library's free function leaves
// each worksheet's working file open.
void closeSheetFiles(const std::vector<std::unique_ptr<SpreadsheetSheetState>>& sheets) {
    for (const auto& state : sheets) {
        lxw_worksheet* sheet = state->sheet;
        if (sheet == nullptr) continue;
        if (sheet->optimize_tmpfile != nullptr) std::fclose(sheet->optimize_tmpfile);
        sheet->optimize_tmpfile = nullptr;
        sheet->file = nullptr;
    }
}

}  // namespace

// ---- workbook ----

SpreadsheetWorkbook::SpreadsheetWorkbook(const QString& path, const QString& documentFolder,
                                         WorkingFiles where)
    : path_(path),
      ownFolder_(where == WorkingFiles::InMemoryWherePossible ? WorkingFolder::create(documentFolder)
                                                              : WorkingFolder::create(documentFolder, {})),
      folder_(ownFolder_.get()),
      created_(static_cast<long long>(std::time(nullptr))) {
    start(path);
}

SpreadsheetWorkbook::SpreadsheetWorkbook(const QString& path, WorkingFolder& folder, long long created)
    : path_(path), folder_(&folder), created_(created), secondWriting_(true) {
    start(path);
}

void SpreadsheetWorkbook::start(const QString& path) {
    const locale_t current = duplocale(uselocale(nullptr));
    if (current == nullptr) throw std::bad_alloc();
    numericLocale_ = newlocale(LC_NUMERIC_MASK, "C", current);
    if (numericLocale_ == nullptr) {
        freelocale(current);
        throw std::bad_alloc();
    }
    previousLocale_ = uselocale(numericLocale_);

    lxw_workbook_options options{};
    // Each row goes out to a working file as the next one begins, with its texts in the cells instead of
    // in a table shared across the sheet: the workbook of 100,000 materials is written in half the time
    // and a third of the memory. Every document writes its rows top to bottom, as this needs.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder_->path().constData());
    workbook_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (workbook_ == nullptr) {
        uselocale(previousLocale_);
        freelocale(numericLocale_);
        throw std::bad_alloc();  // the library makes nothing on disk until it is closed
    }
}

SpreadsheetWorkbook::~SpreadsheetWorkbook() {
    if (workbook_ != nullptr) {
        closeSheetFiles(sheets_);
        lxw_workbook_free(workbook_);
    }
    // The folder of a workbook that is not the second writing goes with it, and whatever is in it.
    ownFolder_.reset();
    uselocale(previousLocale_);
    freelocale(numericLocale_);
}

SpreadsheetSheet SpreadsheetWorkbook::addWorksheet() {
    if (workbook_ == nullptr)
        throw SpreadsheetError("the workbook is closed; nothing more can be written to it.");
    sheets_.reserve(sheets_.size() + 1);
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, nullptr);
    // In the mode the workbook is written in, a worksheet comes with a working file; without one it
    // cannot be made.
    if (sheet == nullptr)
        throw spreadsheet::workingFileError("the worksheet could not be added.", errno, *folder_);
    sheets_.push_back(std::make_unique<SpreadsheetSheetState>(sheet, *this));
    return SpreadsheetSheet(*sheets_.back());
}

SpreadsheetFormat SpreadsheetWorkbook::addFormat() {
    if (workbook_ == nullptr)
        throw SpreadsheetError("the workbook is closed; nothing more can be written to it.");
    formats_.reserve(formats_.size() + 1);
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw std::bad_alloc();
    formats_.push_back(std::make_unique<SpreadsheetFormatState>(format));
    return SpreadsheetFormat(*formats_.back());
}

std::vector<const WrittenSheet*> SpreadsheetWorkbook::writtenSheets() const {
    std::vector<const WrittenSheet*> written;
    for (const auto& state : sheets_) written.push_back(&state->written);
    return written;
}

void SpreadsheetWorkbook::close() {
    if (closed_) throw SpreadsheetError("the workbook is closed already.");
    WorkbookOutline written;
    closeWithoutTwin(written);
    // Everything but the rows, once more: a write lost anywhere shows as a difference.
    WorkbookOutline second;
    {
        // Made here, so that the library writes it over and it can be read back whatever the umask
        // (0477 would give a file its owner cannot read).
        const QByteArray secondPath = folder_->path() + "/second.xlsx";
        const int made = ::open(secondPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made < 0 || ::fchmod(made, 0600) != 0) {
            const int error = errno;
            if (made >= 0) ::close(made);
            throw spreadsheet::workingFileError("the workbook's second writing could not be made.", error,
                                                *folder_);
        }
        ::close(made);
        SpreadsheetWorkbook twin(QFile::decodeName(secondPath), *folder_, created_);
        writeTwinInto(twin);
        twin.closeWithoutTwin(second);
    }
    try {
        compareWithSecondWriting(written, second);
    } catch (const SpreadsheetError& e) {
        throw spreadsheet::workingFileError(e.what(), seen_, *folder_);
    }
    // Each writing's close swept the folder of what the library left open; what it left named goes now.
    if (const int error = folder_->remove(); error != 0) {
        throw SpreadsheetError::ofTheFile(
            "the workbook's working files could not be removed from " + folder_->path().toStdString() + ".",
            error);
    }
}

void SpreadsheetWorkbook::closeWithoutTwin(WorkbookOutline& outline) {
    closed_ = true;
    // What needs memory is made before the library takes the workbook over: from then on nothing may
    // fail before every stream it left open is closed again.
    std::vector<HeldWorkingFile> held;
    held.reserve(sheets_.size());
    for (const auto& state : sheets_) held.emplace_back(state->sheet->optimize_tmpfile);
    // Both writings give the same time, to the second.
    workbook_->properties->created = static_cast<time_t>(created_);

    // workbook_close frees the workbook and its worksheets and formats whatever it returns.
    lxw_workbook* workbook = std::exchange(workbook_, nullptr);
    for (const auto& state : sheets_) state->sheet = nullptr;
    for (const auto& format : formats_) format->format = nullptr;
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    seen_ = errno;
    for (HeldWorkingFile& file : held) file.closeIfLeftOpen();
    folder_->closeLeftOpen();
    if (error != LXW_NO_ERROR) spreadsheet::raise(error, seen_, *folder_);
    try {
        outline = checkWrittenWorkbook(
            path_, writtenSheets(),
            secondWriting_ ? WorkbookReading::WithoutParsing : WorkbookReading::EveryCheck);
    } catch (const SpreadsheetError& e) {
        // The library does not see a failed write of its working files. errno may still tell why the
        // workbook came out damaged, and if not, the folder where the library wrote.
        throw spreadsheet::workingFileError(e.what(), seen_, *folder_);
    }
}

void SpreadsheetWorkbook::writeTwinInto(SpreadsheetWorkbook& twin) const {
    // The formats as they were made, each set as it was.
    for (const auto& format : formats_) {
        SpreadsheetFormat made = twin.addFormat();
        if (format->bold) made.setBold(*format->bold);
        if (format->border) made.setBorder(*format->border);
        if (format->borderColor) {
            format_set_border_color(made.state_->format, *format->borderColor);
            made.state_->borderColor = format->borderColor;
        }
    }
    // Their style numbers, in the order the cells gave them.
    for (const SpreadsheetFormatState* used : formatsInUse_) {
        const auto at = std::find_if(formats_.begin(), formats_.end(),
                                     [used](const auto& format) { return format.get() == used; });
        SpreadsheetFormatState& same = *twin.formats_[static_cast<std::size_t>(at - formats_.begin())];
        same.style = lxw_format_get_xf_index(same.format);
        twin.formatsInUse_.push_back(&same);
    }
    for (const auto& state : sheets_) {
        SpreadsheetSheet sheet = twin.addWorksheet();
        for (const auto& [column, width] : state->widths) sheet.setColumnWidth(column, width);
        // The same extent of cells: the first and the last corner of it.
        if (state->started) {
            sheet.writeNumber(state->leastColumn, state->firstRow, 0);
            if (state->lastRow != state->firstRow || state->greatestColumn != state->leastColumn)
                sheet.writeNumber(state->greatestColumn, state->lastRow, 0);
        }
        for (const SheetPicture& picture : state->pictures)
            sheet.insertPicture(picture.column, picture.row, picture.bytes, picture.options);
    }
}
