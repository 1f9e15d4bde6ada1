#pragma once

// A thin layer over libxlsxwriter for the spreadsheet documents. Every call that can fail raises
// SpreadsheetError in words of our own (the library's name spreadsheet programs by their vendor), and
// a workbook, worksheet or format the library does not deliver is an error too, so an export never
// writes on with a part missing. Texts and numbers are made safe for the file on the way in: whatever
// the program hands over, the workbook it writes opens again.
//
// The library writes every part through working files and checks none of those writes. They are kept
// in a folder of their own, in memory where the system has a file system there (WorkingFolder.h); every
// call the library makes on them is followed, and the first that fails fails the workbook with its
// system cause (WorkingFileWatch.h); and close() reads the finished file back before it counts as
// written (WorkbookCheck.h): the worksheets' cells against a record of what they were given, every
// other part against a second writing of the workbook without its rows, which the library makes alike
// byte for byte unless a write was lost. SpreadsheetWorkbook::write() makes a workbook again in the
// next place when anything fails with its working files where they were.

#include "platform/spreadsheet/LibraryMemory.h"
#include "platform/spreadsheet/WrittenCells.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>

struct lxw_workbook;
struct lxw_worksheet;
struct SpreadsheetFormatState;
struct SpreadsheetSheetState;
class WorkingFileWatch;
class WorkingFolder;

class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const std::string& message) : std::runtime_error(message) {}

    // A failure of the files the workbook is written to and through, or of the read-back of the
    // finished file, rather than of what was asked to be written: writing the workbook again, with its
    // working files elsewhere, may succeed. systemError: the system's errno value where one is known,
    // which says more than a description of the step ("No space left on device"); 0 otherwise.
    static SpreadsheetError ofTheFile(const std::string& message, int systemError) {
        SpreadsheetError error(message);
        error.fileFailure_ = true;
        error.systemError_ = systemError;
        return error;
    }
    // A failure of the workbook's own file (it could not be made, written or closed): a file failure
    // that no other place for the working files helps, raised with the cause of the call that failed.
    static SpreadsheetError ofTheDocument(const std::string& message, int systemError) {
        SpreadsheetError error = ofTheFile(message, systemError);
        error.documentFailure_ = true;
        return error;
    }
    // A failure of one of the files the workbook is written through (a working file, the second
    // writing, the working folder), raised with that file's path: a message names it with the cause,
    // since the workbook's own file is not to blame.
    static SpreadsheetError ofWorkingFile(const std::string& message, std::string file, int systemError) {
        SpreadsheetError error = ofTheFile(message, systemError);
        error.failedFile_ = std::move(file);
        return error;
    }

    bool isFileFailure() const noexcept { return fileFailure_; }
    bool isDocumentFailure() const noexcept { return documentFailure_; }
    int systemError() const noexcept { return systemError_; }
    // The path of the file that failed, where it is one the workbook is written through; empty where
    // it is the workbook's own file or none.
    const std::string& failedFile() const noexcept { return failedFile_; }

private:
    bool fileFailure_ = false;
    bool documentFailure_ = false;
    int systemError_ = 0;
    std::string failedFile_;
};

// A value that no cell can hold: a number that is not finite, or a text longer than a cell takes. The
// message reads "<subject> <predicate>". The writer knows the value only as "The value" or "The text";
// a caller that knows what it is names it with about(): "the name of material 12 is 32,814 characters
// long; a spreadsheet cell holds at most 32,767."
class SpreadsheetCellError : public SpreadsheetError {
public:
    SpreadsheetCellError(const std::string& subject, std::string predicate)
        : SpreadsheetError(subject + " " + predicate), predicate_(std::move(predicate)) {}

    // "is 32,814 characters long; a spreadsheet cell holds at most 32,767."
    const std::string& predicate() const noexcept { return predicate_; }
    // The same refusal, of the value as the caller names it.
    SpreadsheetCellError about(const std::string& subject) const { return {subject, predicate_}; }

private:
    std::string predicate_;
};

// A cell format of one workbook. The workbook owns it; this is only a handle, valid until the
// workbook is dropped. A format is settled by its first cell: the library gives it its style number
// then, and the read-back relies on that number, so a setting made after that raises SpreadsheetError,
// as does one made once the workbook is closed.
class SpreadsheetFormat {
public:
    void setBold(bool bold);
    // The same border line on all four sides (1 is a thin line).
    void setBorder(std::uint8_t style);
    void setBorderColor(const QColor& color);

private:
    friend class SpreadsheetWorkbook;
    friend class SpreadsheetSheet;
    explicit SpreadsheetFormat(SpreadsheetFormatState& state) : state_(&state) {}
    SpreadsheetFormatState* state_;
};

// Where a picture goes relative to the top-left corner of its cell, and how large.
struct SpreadsheetPictureOptions {
    std::int32_t offsetX = 0;  // pixels
    std::int32_t offsetY = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

// The one worksheet of a workbook. Cells are addressed column first, both counted from 0, and written
// as the file holds them: rows from the top down, and each row's cells from left to right. A cell above
// the last row written, or left of or on the last cell written in its row, is refused, and so is
// anything asked of a sheet whose workbook is closed.
class SpreadsheetSheet {
public:
    // A text cell. Characters that XML cannot carry (controls other than tab and line ends, U+FFFE,
    // U+FFFF, lone surrogates) are left out. An empty text leaves the cell empty (with its format). A
    // text longer than a cell holds (32,767 UTF-16 units, as spreadsheet programs count) raises
    // SpreadsheetCellError, as does one whose runs like "_x0041_", stored 6 characters longer each so
    // that they read back as written, make it longer than that in the file.
    void writeText(std::uint16_t column, std::uint32_t row, const QString& text,
                   const SpreadsheetFormat* format = nullptr);
    // The same for text that is UTF-8 already, as SQLite gives it: the byte at utf8[size] is read, so
    // it must be there (SQLite's texts end in a NUL). Bytes that are no UTF-8 become U+FFFD, as they
    // would in a QString.
    void writeText(std::uint16_t column, std::uint32_t row, const char* utf8, std::size_t size,
                   const SpreadsheetFormat* format = nullptr);
    // A numeric cell with the value as it is. A value that is not finite raises SpreadsheetCellError:
    // spreadsheet programs refuse a file that holds one. The library writes 16 significant digits, so
    // a double that needs 17 (0.1 * 3 = 0.30000000000000004) reads back as its 16-digit neighbour.
    void writeNumber(std::uint16_t column, std::uint32_t row, double value,
                     const SpreadsheetFormat* format = nullptr);
    // Width in characters of the default font, as spreadsheet programs show it.
    void setColumnWidth(std::uint16_t column, double width);
    // A PNG, JPEG, GIF or BMP picture from its bytes, anchored at the cell.
    void insertPicture(std::uint16_t column, std::uint32_t row, const QByteArray& bytes,
                       const SpreadsheetPictureOptions& options);

private:
    friend class SpreadsheetWorkbook;
    explicit SpreadsheetSheet(SpreadsheetSheetState& state) : state_(&state) {}
    void writePrepared(std::uint16_t column, std::uint32_t row, const char* utf8, std::size_t size,
                       const SpreadsheetFormat* format);
    // The library's worksheet, once the sheet and the cell's format may still be written to and the
    // cell follows the last one written.
    lxw_worksheet* open(std::uint16_t column, std::uint32_t row, const SpreadsheetFormat* format) const;
    // The library's worksheet, once the workbook is not closed.
    lxw_worksheet* live() const;
    void record(std::uint16_t column, std::uint32_t row, CellKind kind, const SpreadsheetFormat* format);
    SpreadsheetSheetState* state_;
};

// One workbook, written to its file by close() and only then. Dropped without close(), it writes
// nothing and frees what it holds, the library's working files included. A workbook is used on one
// thread; several may be open at once, on one thread or several, and dropped in any order.
class SpreadsheetWorkbook {
public:
    // Writes a whole workbook to `path`: `fill` makes it on a new workbook, which is then closed (and so
    // read back). The library's working files go to the first of WorkingFolder::places(documentFolder)
    // that takes a folder. When anything fails with them or with the files there (a failure for which
    // SpreadsheetError::isFileFailure() holds), the workbook is made again from the start with its
    // working files in the next place, so `fill` may run more than once; only the last place's failure
    // is raised. A failure of what `fill` asks for (a value no cell holds), or of the workbook's own
    // file, is raised at once. Killed programs' working folders beside the document are cleared on the
    // way.
    static void write(const QString& path, const QString& documentFolder,
                      const std::function<void(SpreadsheetWorkbook&)>& fill);
    // The same into a file the caller holds open for reading and writing as `descriptor`, under the name
    // `path`: the library writes it, and the read-back reads it, through that descriptor, never opening
    // the name again (a disk may show a file its writer made as another's, and refuse that).
    static void write(const QString& path, int descriptor, const QString& documentFolder,
                      const std::function<void(SpreadsheetWorkbook&)>& fill);

    // Where the library keeps its working files while the workbook is built. Beside the document is
    // what a system without a file system in memory gets; tests ask for it to try that way.
    enum class WorkingFiles { InMemoryWherePossible, BesideTheDocument };

    // path: the file close() writes. documentFolder: the folder that is to hold the finished file,
    // where the working files go when they cannot go to memory.
    SpreadsheetWorkbook(const QString& path, const QString& documentFolder,
                        WorkingFiles where = WorkingFiles::InMemoryWherePossible);
    // The same with the working files in `folder`, which the workbook owns from now on. descriptor: the
    // file `path` names, held open for reading and writing by the caller for as long as the workbook
    // lives, through which it is written and read back; -1 to have the file made by its name.
    SpreadsheetWorkbook(const QString& path, std::unique_ptr<WorkingFolder> folder, int descriptor = -1);
    ~SpreadsheetWorkbook();
    SpreadsheetWorkbook(const SpreadsheetWorkbook&) = delete;
    SpreadsheetWorkbook& operator=(const SpreadsheetWorkbook&) = delete;

    // A worksheet under the default name ("Sheet1" for the first).
    SpreadsheetSheet addWorksheet();
    SpreadsheetFormat addFormat();
    // Writes the finished workbook and reads it back to make sure it holds every byte of what was
    // written. Whether it succeeds or fails, the workbook is spent afterwards: nothing of the
    // library's stays open or on disk, and a second close() raises SpreadsheetError.
    void close();

    // What each worksheet was given, in the order they were added; close() compares the file with it.
    std::vector<const WrittenSheet*> writtenSheets() const;
    // Where the working files are kept while the workbook is open.
    const WorkingFolder& workingFolder() const { return *folder_; }

private:
    // The second writing that close() compares the file with, in the first writing's working folder.
    SpreadsheetWorkbook(const QString& path, WorkingFolder& folder, long long created, int descriptor);
    void start(const QString& path);
    // Everything but the rows, written into the second writing.
    void copyAllButRowsInto(SpreadsheetWorkbook& second) const;
    // After a call of the library's: raises the failure of a working file that the call met, whatever
    // the library made of it, else the library's own error (`seen`: errno as the call left it).
    void check(int error, int seen) const;
    // Raises the disk's refusal of a descriptor to read a working file afresh through, where one came
    // before anything failed (WorkingFileWatch::freshRefusal): what the library read through the one
    // that wrote the file instead may be what failed it, and the disk is to blame, not the workbook.
    void failIfNotReadAfresh() const;
    // Makes one call of the library's for this workbook, which returns the library's error, and raises
    // what it met (SpreadsheetState.h).
    template <class Call>
    void callLibrary(Call&& call) const;

    // First, so that it is held while anything of the library's is: its memory's reserve.
    LibraryMemory::Reserve memory_;
    lxw_workbook* workbook_ = nullptr;
    QString path_;
    int fileFd_ = -1;  // the caller's descriptor of the file, or -1
    std::unique_ptr<WorkingFolder> ownFolder_;
    WorkingFolder* folder_ = nullptr;
    std::unique_ptr<WorkingFileWatch> watch_;
    std::vector<std::unique_ptr<SpreadsheetSheetState>> sheets_;
    std::vector<std::unique_ptr<SpreadsheetFormatState>> formats_;
    // The formats in the order their first cells were written, across all sheets: the order the
    // library numbers their styles in.
    std::vector<SpreadsheetFormatState*> formatsInUse_;
    long long created_ = 0;  // the creation time the file gives, the same for the second writing
    bool closed_ = false;
    bool secondWriting_ = false;  // this is the second writing of another workbook
    // The library writes numbers with the C library's printf, which follows the numeric locale: under
    // a locale with a decimal comma it would write "1,5", which no spreadsheet program reads. The C
    // numeric conventions are put in force on the calling thread while the library works for this
    // workbook, and the thread's own are back whenever it returns.
    locale_t numericLocale_ = nullptr;

    friend class SpreadsheetSheet;
    // The steps of close() (SpreadsheetCloseSteps.h).
    friend class SpreadsheetCloseSteps;
};
