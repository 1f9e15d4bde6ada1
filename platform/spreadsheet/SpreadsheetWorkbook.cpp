// The workbook: made, closed and read back, made again elsewhere when its working files fail, and
// whatever the library leaves behind cleared away.
#include "platform/spreadsheet/SpreadsheetCloseSteps.h"
#include "platform/spreadsheet/SpreadsheetState.h"
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkbookCheck.h"
#include "platform/spreadsheet/WorkingFileWatch.h"
#include "platform/spreadsheet/WorkingFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- errors ----

namespace spreadsheet {

void raise(lxw_error error, int seen) {
    switch (error) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            throw std::bad_alloc();
        case LXW_ERROR_CREATING_XLSX_FILE:
            throw SpreadsheetError::ofTheDocument("the workbook's file could not be made.", seen);
        case LXW_ERROR_CREATING_TMPFILE:
            throw SpreadsheetError::ofTheFile("a working file of the workbook could not be made or written.",
                                              seen);
        case LXW_ERROR_READING_TMPFILE:
            throw SpreadsheetError::ofTheFile("a working file of the workbook could not be read.", seen);
        case LXW_ERROR_ZIP_FILE_OPERATION:
            // A call of the C library's failed on the workbook's file, and errno says why.
            throw SpreadsheetError::ofTheDocument("the workbook could not be packed into its file.", seen);
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            // The zip code gives no cause. Its calls on the files go through the watch, which has told
            // any failure of them by now; left are its allocations and zlib's (a compressor's state
            // takes a quarter of a megabyte), which leave ENOMEM where memory ran out.
            throw SpreadsheetError::ofTheFile("the workbook could not be packed into its file.",
                                              seen == ENOMEM ? ENOMEM : 0);
        case LXW_ERROR_IMAGE_DIMENSIONS:
            // Every call on the working file the picture was copied to succeeded (or the watch would
            // have told), so the picture itself is to blame.
            throw SpreadsheetError(
                "the picture could not be put in the workbook: it is no PNG, JPEG, GIF or BMP picture "
                "whose size the spreadsheet library can read.");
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

namespace {

// A working file's path: named by its name where one is known, else by the folder.
std::string workingFilePath(const WorkingFolder& folder, const char* name) {
    std::string file = folder.path().toStdString();
    if (*name != '\0') file += '/' + std::string(name);
    return file;
}

// Whether the library's error may come of what it read from a working file: a read that fell short, a
// picture it could not make out, or a package it could not put together.
bool mayComeOfARead(int error) {
    switch (error) {
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_IMAGE_DIMENSIONS:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return true;
        default:
            return false;
    }
}

}  // namespace

void SpreadsheetWorkbook::failIfNotReadAfresh() const {
    if (watch_->freshRefusal() == 0) return;
    const std::string file = workingFilePath(*folder_, watch_->freshRefusedFile());
    throw SpreadsheetError::ofWorkingFile(
        "the working file " + file + " could not be opened afresh to be read.", file, watch_->freshRefusal());
}

void SpreadsheetWorkbook::check(int error, int seen) const {
    // Memory that ran out in the library is the cause of whatever it did after, even where a second
    // try on the reserve let it carry on.
    if (memory_.ranOut()) throw std::bad_alloc();
    if (watch_->failure() != 0 || mayComeOfARead(error)) failIfNotReadAfresh();
    if (watch_->failure() != 0) {
        const std::string file = workingFilePath(*folder_, watch_->failedFile());
        throw SpreadsheetError::ofWorkingFile("the working file " + file + " of the workbook failed.", file,
                                              watch_->failure());
    }
    if (watch_->strayed()) {
        throw SpreadsheetError::ofTheFile(
            "the folder " + folder_->path().toStdString() + " could not take the workbook's working files.",
            0);
    }
    // The call on the workbook's own file that failed, with its own cause, whatever the library and
    // its zip code did after it.
    if (watch_->documentFailure() != 0)
        throw SpreadsheetError::ofTheDocument("the workbook's file could not be written.",
                                              watch_->documentFailure());
    if (error != LXW_NO_ERROR) spreadsheet::raise(static_cast<lxw_error>(error), seen);
}

// ---- writing in the first place that takes the working files ----

void SpreadsheetWorkbook::write(const QString& path, const QString& documentFolder,
                                const std::function<void(SpreadsheetWorkbook&)>& fill) {
    write(path, -1, documentFolder, fill);
}

void SpreadsheetWorkbook::write(const QString& path, int descriptor, const QString& documentFolder,
                                const std::function<void(SpreadsheetWorkbook&)>& fill) {
    WorkingFolder::clearAbandoned(documentFolder);
    const std::vector<WorkingFolder::Place> places = WorkingFolder::places(documentFolder);
    for (std::size_t i = 0;; ++i) {
        try {
            SpreadsheetWorkbook workbook(path, WorkingFolder::create(places[i]), descriptor);
            fill(workbook);
            workbook.close();
            return;
        } catch (const SpreadsheetError& e) {
            // Where the workbook's own file fails, the working files' place is not to blame.
            if (!e.isFileFailure() || e.isDocumentFailure() || i + 1 == places.size()) throw;
        }
    }
}

// ---- workbook ----

namespace {

std::unique_ptr<WorkingFolder> folderFor(const QString& documentFolder,
                                         SpreadsheetWorkbook::WorkingFiles where) {
    if (where == SpreadsheetWorkbook::WorkingFiles::InMemoryWherePossible)
        return WorkingFolder::create(documentFolder);
    return WorkingFolder::create(WorkingFolder::Place{documentFolder, false});
}

}  // namespace

SpreadsheetWorkbook::SpreadsheetWorkbook(const QString& path, const QString& documentFolder,
                                         WorkingFiles where)
    : SpreadsheetWorkbook(path, folderFor(documentFolder, where)) {}

SpreadsheetWorkbook::SpreadsheetWorkbook(const QString& path, std::unique_ptr<WorkingFolder> folder,
                                         int descriptor)
    : path_(path),
      fileFd_(descriptor),
      ownFolder_(std::move(folder)),
      folder_(ownFolder_.get()),
      created_(static_cast<long long>(std::time(nullptr))) {
    start(path);
}

SpreadsheetWorkbook::SpreadsheetWorkbook(const QString& path, WorkingFolder& folder, long long created,
                                         int descriptor)
    : path_(path), fileFd_(descriptor), folder_(&folder), created_(created), secondWriting_(true) {
    start(path);
}

void SpreadsheetWorkbook::start(const QString& path) {
    watch_ = std::make_unique<WorkingFileWatch>(folder_->path(), QFile::encodeName(path), fileFd_,
                                                folder_->keepsNamesUntilClosed()
                                                    ? WorkingFileWatch::Deletes::WhenClosed
                                                    : WorkingFileWatch::Deletes::AtOnce);
    const locale_t current = duplocale(uselocale(nullptr));
    if (current == nullptr) throw std::bad_alloc();
    numericLocale_ = newlocale(LC_NUMERIC_MASK, "C", current);
    if (numericLocale_ == nullptr) {
        freelocale(current);
        throw std::bad_alloc();
    }

    lxw_workbook_options options{};
    // Each row goes out to a working file as the next one begins, with its texts in the cells instead of
    // in a table shared across the sheet: the workbook of 100,000 materials is written in half the time
    // and a third of the memory. Every document writes its rows top to bottom, as this needs.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(folder_->path().constData());
    {
        const LibraryCall call(*watch_, numericLocale_);
        workbook_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    }
    if (workbook_ == nullptr) {
        freelocale(numericLocale_);
        throw std::bad_alloc();  // the library makes nothing on disk until it is closed
    }
}

SpreadsheetWorkbook::~SpreadsheetWorkbook() {
    if (workbook_ != nullptr) {
        const LibraryCall call(*watch_, numericLocale_);
        lxw_workbook_free(workbook_);
    }
    // The library's free function leaves each worksheet's working file open.
    watch_->closeLeftOpen();
    // The folder of a workbook that is not the second writing goes with it, and whatever is in it.
    ownFolder_.reset();
    freelocale(numericLocale_);
}

SpreadsheetSheet SpreadsheetWorkbook::addWorksheet() {
    if (workbook_ == nullptr)
        throw SpreadsheetError("the workbook is closed; nothing more can be written to it.");
    sheets_.reserve(sheets_.size() + 1);
    lxw_worksheet* sheet = nullptr;
    int seen = 0;
    {
        const LibraryCall call(*watch_, numericLocale_);
        errno = 0;
        sheet = workbook_add_worksheet(workbook_, nullptr);
        seen = errno;
    }
    // In the mode the workbook is written in, a worksheet comes with a working file; without one it
    // cannot be made.
    check(sheet == nullptr ? LXW_ERROR_CREATING_TMPFILE : LXW_NO_ERROR, seen);
    sheets_.push_back(std::make_unique<SpreadsheetSheetState>(sheet, *this));
    return SpreadsheetSheet(*sheets_.back());
}

SpreadsheetFormat SpreadsheetWorkbook::addFormat() {
    if (workbook_ == nullptr)
        throw SpreadsheetError("the workbook is closed; nothing more can be written to it.");
    formats_.reserve(formats_.size() + 1);
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) throw std::bad_alloc();
    formats_.push_back(std::make_unique<SpreadsheetFormatState>(format, *this));
    return SpreadsheetFormat(*formats_.back());
}

std::vector<const WrittenSheet*> SpreadsheetWorkbook::writtenSheets() const {
    std::vector<const WrittenSheet*> written;
    for (const auto& state : sheets_) written.push_back(&state->written);
    return written;
}

void SpreadsheetWorkbook::close() {
    if (closed_) throw SpreadsheetError("the workbook is closed already.");
    const WorkbookOutline written = SpreadsheetCloseSteps::writeAndReadBack(*this);
    // Everything but the rows, once more: a write lost anywhere shows as a difference.
    const WorkbookOutline second = SpreadsheetCloseSteps::writeSecond(*this, *folder_);
    try {
        compareWithSecondWriting(written, second);
    } catch (const SpreadsheetError& e) {
        failIfNotReadAfresh();
        throw SpreadsheetError::ofTheFile(e.what(), 0);
    }
    // What the library left named in the folder goes now.
    if (const int error = folder_->remove(); error != 0) {
        throw SpreadsheetError::ofWorkingFile(
            "the workbook's working files could not be removed from " + folder_->path().toStdString() + ".",
            folder_->path().toStdString(), error);
    }
}

void SpreadsheetWorkbook::copyAllButRowsInto(SpreadsheetWorkbook& second) const {
    // The formats as they were made, each set as it was.
    for (const auto& format : formats_) {
        SpreadsheetFormat made = second.addFormat();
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
        SpreadsheetFormatState& same = *second.formats_[static_cast<std::size_t>(at - formats_.begin())];
        same.style = lxw_format_get_xf_index(same.format);
        second.formatsInUse_.push_back(&same);
    }
    for (const auto& state : sheets_) {
        SpreadsheetSheet sheet = second.addWorksheet();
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

// ---- the steps of close() ----

WorkbookOutline SpreadsheetCloseSteps::writeAndReadBack(SpreadsheetWorkbook& workbook) {
    workbook.closed_ = true;
    // Both writings give the same time, to the second.
    workbook.workbook_->properties->created = static_cast<time_t>(workbook.created_);
    // workbook_close frees the workbook and its worksheets and formats whatever it returns.
    lxw_workbook* closing = std::exchange(workbook.workbook_, nullptr);
    for (const auto& state : workbook.sheets_) state->sheet = nullptr;
    for (const auto& format : workbook.formats_) format->format = nullptr;
    lxw_error error = LXW_NO_ERROR;
    int seen = 0;  // errno as the library's close left it
    {
        const LibraryCall call(*workbook.watch_, workbook.numericLocale_);
        errno = 0;
        error = workbook_close(closing);
        seen = errno;
    }
    // When closing fails early, the library frees the worksheets and leaves their working files open.
    workbook.watch_->closeLeftOpen();
    workbook.check(error, seen);
    try {
        return checkWrittenWorkbook(
            workbook.path_, workbook.writtenSheets(),
            workbook.secondWriting_ ? WorkbookReading::WithoutParsing : WorkbookReading::EveryCheck,
            workbook.fileFd_);
    } catch (const SpreadsheetError& e) {
        // A working file read through the descriptor that wrote it may have put in what the read-back
        // found wrong; the workbook's own file refused a descriptor of its own for the read-back first.
        if (!e.isDocumentFailure()) workbook.failIfNotReadAfresh();
        // The second writing is a working file, and names itself.
        if (workbook.secondWriting_)
            throw SpreadsheetError::ofWorkingFile(e.what(), QFile::encodeName(workbook.path_).toStdString(),
                                                  e.systemError());
        // The disk of the workbook's own file, which no other place for the working files helps.
        if (e.isDocumentFailure()) throw;
        throw SpreadsheetError::ofTheFile(e.what(), e.systemError());
    }
}

WorkbookOutline SpreadsheetCloseSteps::writeSecond(const SpreadsheetWorkbook& first, WorkingFolder& folder) {
    // Made here and held, so that the library writes it and the read-back reads it through this
    // descriptor, whatever the umask (0477 would give a file its owner cannot read) and whoever the disk
    // shows as its owner. A disk that keeps no modes refuses to change one; the file is read and written
    // through the descriptor all the same.
    constexpr char kName[] = "second.xlsx";
    const std::string path = folder.path().toStdString() + '/' + kName;
    const int made = ::openat(folder.descriptor(), kName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0)
        throw SpreadsheetError::ofWorkingFile("the workbook's second writing could not be made.", path,
                                              errno);
    struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } const held{made};
    try {
        SpreadsheetWorkbook second(QFile::decodeName(QByteArray::fromStdString(path)), folder, first.created_,
                                   made);
        first.copyAllButRowsInto(second);
        return writeAndReadBack(second);
    } catch (const SpreadsheetError& e) {
        // The second writing's file is a working file: another place may take it, and a message names it.
        if (!e.isDocumentFailure()) throw;
        throw SpreadsheetError::ofWorkingFile(e.what(), path, e.systemError());
    }
}
