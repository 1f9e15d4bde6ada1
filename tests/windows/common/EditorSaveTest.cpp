// The editors' Save with another copy of the program, or another program, on the same file: what the
// user did not change is never judged or written, the same value is no conflict whatever its spelling,
// a conflict loses nothing the user typed, and what became of a save is told as it is.
#include "data/QuorrelDBTesting.h"
#include "tests/support/EditorDriver.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "windows/business/BusinessInfoWindow.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"
#include "windows/tools/ToolEntryWindow.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextEdit>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

using namespace editor;

namespace {

const char* const kAllMaterials =
    "SELECT name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials ORDER BY id";

int overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? -1 : static_cast<int>(cursor->shape());
}

// Notes the cursor the program asks for at each message.
class CursorNotingPrompts : public PromptsRecorder {
public:
    void showMessage(const QString& text) override {
        PromptsRecorder::showMessage(text);
        cursorsAtMessages << overrideShape();
    }
    QList<int> cursorsAtMessages;
};

class EditorSaveTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (auto* w = MaterialEntryWindow::existingInstance()) w->close();
        if (auto* w = ToolEntryWindow::existingInstance()) w->close();
        if (auto* w = ProjectEntryWindow::existingInstance()) w->close();
        if (auto* w = BusinessInfoWindow::existingInstance()) w->close();
        deleteClosedWindows();
    }

    template <class W>
    static W* open() {
        W* w = W::instance();
        w->show();
        return w;
    }

    // Another program writing the file.
    void other(const char* sql) const {
        SQLite::Database file(db.path().toStdString(), SQLite::OPEN_READWRITE);
        file.exec(sql);
    }

    static QStringList materialFields(const QWidget* w) {
        return {text(w, "txtName"), text(w, "txtSKU"),   text(w, "txtUnitType"),
                text(w, "txtCost"), text(w, "txtStock"), text(w, "txtLowStock")};
    }

    TestDatabase db;
    PromptsRecorder::Installed rec;
};

// Runs `onFirst` when this program's connection first starts a statement whose text is `sql`.
class AtStatement {
public:
    AtStatement(const char* sql, std::function<void()> onFirst) : sql_(sql), onFirst_(std::move(onFirst)) {
        sqlite3_trace_v2(QuorrelDB::Connection().getHandle(), SQLITE_TRACE_STMT, &AtStatement::note, this);
    }
    ~AtStatement() { sqlite3_trace_v2(QuorrelDB::Connection().getHandle(), 0, nullptr, nullptr); }
    AtStatement(const AtStatement&) = delete;
    AtStatement& operator=(const AtStatement&) = delete;

private:
    static int note(unsigned, void* context, void*, void* sql) {
        auto* self = static_cast<AtStatement*>(context);
        if (self->onFirst_ && std::strcmp(static_cast<const char*>(sql), self->sql_) == 0) {
            std::exchange(self->onFirst_, {})();
        }
        return 0;
    }
    const char* sql_;
    std::function<void()> onFirst_;
};

}  // namespace

// A field the user did not change is neither judged nor written, whatever another program left in it:
// a text in a number field, a value changed since the window showed it, the placeholder business name.
TEST_F(EditorSaveTest, AFieldTheUserDidNotChangeNeverRefusesASaveAndIsNotWritten) {
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 10, 1);
    MaterialEntryWindow* w = open<MaterialEntryWindow>();
    clickRow(w, "lstMaterials", 0);
    other("UPDATE materials SET cost_per_unit = '12,5', name = 'Walnut board' WHERE id = 1");
    type(w, "txtStock", "20");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Walnut board", "W-9", "board", "12,5", "20.0", "1.0"}}));

    // The placeholder name shows as an empty field; another copy names the business meanwhile.
    BusinessInfoWindow* b = open<BusinessInfoWindow>();
    ASSERT_EQ(text(b, "txtBusinessName"), "");
    other("UPDATE business_profile SET business_name = 'Acme Pottery'");
    type(b, "txtPhone", "555-0199");
    press(b, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT business_name, phone FROM business_profile"),
              QList<QStringList>({{"Acme Pottery", "555-0199"}}));
}

// A field changed to the value the file now holds is saved without a word, compared as values: NULL,
// text, a whole number against the same number typed, "12.50" retyped over "12.5", picture bytes.
TEST_F(EditorSaveTest, TheSameValueInTheFileIsNoConflictWhateverItsSpellingOrType) {
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 12.5, 10, 1);
    QuorrelDB::AddMaterial("Ash", "A-1", "board", 3, 10, 1);
    MaterialEntryWindow* w = open<MaterialEntryWindow>();
    clickRow(w, "lstMaterials", 1);  // Walnut
    // Another copy clears the SKU (stored as NULL) and stores the cost as a whole number.
    other("UPDATE materials SET sku = NULL, cost_per_unit = 12 WHERE id = 1");
    type(w, "txtSKU", "");
    type(w, "txtCost", "12.0");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    // Two cleared SKUs never meet the unique index: a cleared SKU is none at all.
    clickRow(w, "lstMaterials", 0);  // Ash
    other("UPDATE materials SET cost_per_unit = 4 WHERE id = 2");
    type(w, "txtSKU", " ");
    type(w, "txtCost", "3.00");  // the same number as shown: no change, neither judged nor written
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT sku, cost_per_unit FROM materials ORDER BY id"),
              QList<QStringList>({{"NULL", "12.0"}, {"NULL", "4.0"}}));

    // A tool's lifespan the file holds as a whole number, typed in the same.
    QuorrelDB::AddTool("Plane", 100, 50);
    ToolEntryWindow* t = open<ToolEntryWindow>();
    clickRow(t, "lstTools", 0);
    other("UPDATE tools SET lifespan_hours = 80, purchase_cost = 120 WHERE id = 1");
    type(t, "txtLifespanHours", "80");
    type(t, "txtPurchaseCost", "120.00");
    press(t, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());

    // The same logo chosen in both copies, then cleared in both.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QByteArray png = encodedPicture(picture, "PNG");
    BusinessInfoWindow* b = open<BusinessInfoWindow>();
    QuorrelDB::OverwriteBusinessProfile("Elm", "", "", "", "", png, "business-logo.png");
    rec->setNextFileName(db.file("logo.png"));
    {
        QFile file(db.file("logo.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }
    press(b, "btnChooseLogo");
    press(b, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    b = open<BusinessInfoWindow>();
    other("UPDATE business_profile SET logo_data = X'', logo_file_name = ''");
    press(b, "btnClearLogo");
    press(b, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT length(logo_data), logo_file_name FROM business_profile"),
              QList<QStringList>({{"0", ""}}));
}

// What another program left in a form of its own is judged by what it holds: an SKU emptied there as ''
// and here by clearing the field, a logo cleared there as an empty text, not as no bytes.
TEST_F(EditorSaveTest, AnEmptyFieldOrAPictureAnotherProgramStoredInAnotherKindIsNoConflict) {
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 10, 1);
    MaterialEntryWindow* w = open<MaterialEntryWindow>();
    clickRow(w, "lstMaterials", 0);
    other("UPDATE materials SET sku = '' WHERE id = 1");
    type(w, "txtSKU", "");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());

    QuorrelDB::OverwriteBusinessProfile("Elm", "", "", "", "", QByteArray(), "");
    other("UPDATE business_profile SET logo_data = ''");
    BusinessInfoWindow* b = open<BusinessInfoWindow>();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    {
        QFile file(db.file("logo.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodedPicture(picture, "PNG"));
    }
    rec->setNextFileName(db.file("logo.png"));
    press(b, "btnChooseLogo");
    press(b, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(
        queryRows("SELECT typeof(logo_data), length(logo_data) > 0, logo_file_name FROM business_profile"),
        QList<QStringList>({{"blob", "1", "business-logo.png"}}));
}

// A conflict names every field changed both in the file and by the user, with both values; the form
// shows the file's values for those fields, keeps the user's other changes, and stays on the same
// record, so that Save then saves them into it.
TEST_F(EditorSaveTest, AConflictNamesEveryFieldAndKeepsWhatTheUserTypedElsewhere) {
    QuorrelDB::AddMaterial("Ash", "A-1", "board", 3, 10, 1);
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 1000, 10);
    MaterialEntryWindow* w = open<MaterialEntryWindow>();
    clickRow(w, "lstMaterials", 1);  // Walnut, not the first row
    other("UPDATE materials SET current_stock = 925, cost_per_unit = 2.5 WHERE id = 2");
    type(w, "txtName", "Walnut board");
    type(w, "txtCost", "3");
    type(w, "txtStock", "1010");
    type(w, "txtLowStock", "20");
    press(w, "btnSave");
    EXPECT_EQ(
        rec->messages,
        QStringList({"Could not save material: Cost / Unit was changed in the file since this window "
                     "showed it: the file holds \"2.5\", and you typed \"3\". Stock was changed in the file "
                     "since this window showed it: the file holds \"925.0\", and you typed \"1010\". Nothing "
                     "was saved. The window now shows what the file holds in those fields and keeps your "
                     "other changes; type yours again there to save them."}));
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Ash", "A-1", "board", "3.0", "10.0", "1.0"},
                                  {"Walnut", "W-9", "board", "2.5", "925.0", "10.0"}}));
    EXPECT_EQ(materialFields(w), QStringList({"Walnut board", "W-9", "board", "2.5", "925.0", "20"}));
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->selectedRowIndex(), 1);

    rec->messages.clear();
    type(w, "txtStock", "930");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows(kAllMaterials),
              QList<QStringList>({{"Ash", "A-1", "board", "3.0", "10.0", "1.0"},
                                  {"Walnut board", "W-9", "board", "2.5", "930.0", "20.0"}}));
}

// Business Info: a logo another program changed is a conflict; a field stored with blanks round it can
// be saved once changed; the name the user did not change is not judged.
TEST_F(EditorSaveTest, BusinessInfoJudgesPicturesAndTrimmedTextsByValue) {
    QuorrelDB::OverwriteBusinessProfile("Elm", "", "", "", "", QByteArray("\x89PNG mine", 9), "m.png");
    other("UPDATE business_profile SET phone = '  555-0100 '");
    BusinessInfoWindow* b = open<BusinessInfoWindow>();
    ASSERT_EQ(text(b, "txtPhone"), "555-0100");
    other("UPDATE business_profile SET logo_data = X'89504E47', logo_file_name = 'x.png'");
    type(b, "txtPhone", "555-0199");
    press(b, "btnClearLogo");
    press(b, "btnSave");
    ASSERT_EQ(rec->messages.size(), 1);
    EXPECT_TRUE(rec->messages.at(0).startsWith(
        "Could not save business info: Logo was changed in the file since this window showed it: the file "
        "holds another picture, and you typed no picture."))
        << rec->messages.at(0).toStdString();
    EXPECT_EQ(queryRows("SELECT phone, hex(logo_data) FROM business_profile"),
              QList<QStringList>({{"  555-0100 ", "89504E47"}}));
    // The phone the user typed is still there, and goes in with the next Save.
    rec->messages.clear();
    press(b, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT phone, hex(logo_data) FROM business_profile"),
              QList<QStringList>({{"555-0199", "89504E47"}}));
}

// The profile is one row: where another program deleted it, Save puts it back with what the user typed.
TEST_F(EditorSaveTest, BusinessInfoPutsBackAProfileAnotherProgramDeleted) {
    BusinessInfoWindow* b = open<BusinessInfoWindow>();
    other("DELETE FROM business_profile");
    type(b, "txtPhone", "555-0199");
    press(b, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT id, business_name, phone FROM business_profile"),
              QList<QStringList>({{"1", "Your Business Name", "555-0199"}}));
}

// A save refused over a deleted profile leaves no row behind: the row it puts back goes with the refusal.
TEST_F(EditorSaveTest, BusinessInfoRefusedOverADeletedProfileLeavesNothing) {
    other("UPDATE business_profile SET phone = '555-0100'");
    BusinessInfoWindow* b = open<BusinessInfoWindow>();
    other("DELETE FROM business_profile");
    type(b, "txtPhone", "555-0199");
    press(b, "btnSave");
    ASSERT_EQ(rec->messages.size(), 1);
    EXPECT_TRUE(rec->messages[0].contains("Phone")) << rec->messages[0].toStdString();
    EXPECT_EQ(queryRows("SELECT count(*) FROM business_profile"), QList<QStringList>({{"0"}}));
}

// A description stored with CRLF line ends that the user did not touch is not written again.
TEST_F(EditorSaveTest, AnUntouchedDescriptionIsNotRewritten) {
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    other("UPDATE projects SET description = 'lid' || char(13, 10) || 'hinge' WHERE id = 1");
    ProjectEntryWindow* p = open<ProjectEntryWindow>();
    clickRow(p, "lstProjects", 0);
    type(p, "txtName", "Box 2");
    press(p, "btnSaveProject");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT name, hex(description) FROM projects"),
              QList<QStringList>({{"Box 2", "6C69640D0A68696E6765"}}));
}

// A record another copy deleted while its window showed it: nothing is saved, the message names the
// record, and the window then shows the list as the file holds it.
TEST_F(EditorSaveTest, ASaveOfADeletedRecordSaysSoAndShowsTheList) {
    QuorrelDB::AddMaterial("Ash", "A-1", "board", 3, 10, 1);
    for (int n = 2; n <= 9; ++n) QuorrelDB::AddMaterial(QStringLiteral("Oak %1").arg(n), "", "m", 1, 1, 1);
    MaterialEntryWindow* w = open<MaterialEntryWindow>();
    clickRow(w, "lstMaterials", 8);  // material 9
    other("DELETE FROM materials WHERE id = 9");
    type(w, "txtStock", "5");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList({"Material 9 was deleted from the file since this window showed it; "
                                          "nothing was saved."}));
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->rowCount(), 8);
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->selectedRowIndex(), -1);
    EXPECT_EQ(queryRows("SELECT count(*) FROM materials"), QList<QStringList>({{"8"}}));

    // The form keeps what the user typed, with no record selected: Save adds it as a new material.
    rec->messages.clear();
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT id, current_stock FROM materials WHERE name = 'Oak 9'"),
              QList<QStringList>({{"10", "5.0"}}));

    // A Save with nothing changed tells it too.
    rec->messages.clear();
    clickRow(w, "lstMaterials", 0);  // Ash, material 1
    other("DELETE FROM materials WHERE id = 1");
    press(w, "btnSave");
    EXPECT_EQ(rec->messages, QStringList({"Material 1 was deleted from the file since this window showed it; "
                                          "nothing was saved."}));
}

// A save, add or delete that committed, whose list reload then waits past the lock wait behind another
// program's write, is never reported as not saved; the form keeps the record, so that the next Save goes
// to it rather than adding another. No message is asked under the wait cursor.
TEST_F(EditorSaveTest, ACommittedWriteWhoseReloadFailsIsToldAsSaved) {
    const auto previousWait = QuorrelDB::testing::SetLockWait(std::chrono::milliseconds(50));
    auto* noting = new CursorNotingPrompts;
    std::unique_ptr<Prompts> recorder = prompts::install(std::unique_ptr<Prompts>(noting));
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 1000, 10);
    const char* const list =
        "SELECT id, name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert FROM materials ORDER "
        "BY name";
    const QString cause = ": " + QuorrelDB::CurrentDatabaseDisplayName() + ": database is locked";
    MaterialEntryWindow* w = open<MaterialEntryWindow>();
    const struct {
        const char* what;
        std::function<void()> act;
        QString message;
    } cases[] = {
        {"save",
         [&] {
             clickRow(w, "lstMaterials", 0);
             type(w, "txtStock", "990");
             press(w, "btnSave");
         },
         "Saved. The list could not be reloaded" + cause},
        {"add",
         [&] {
             press(w, "btnNew");
             type(w, "txtName", "Ash");
             press(w, "btnSave");
         },
         "Saved. The list could not be reloaded" + cause},
        {"delete",
         [&] {
             clickRow(w, "lstMaterials", 0);  // Ash
             press(w, "btnDelete");
         },
         "Deleted. The list could not be reloaded" + cause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w->RefreshData();
        noting->messages.clear();
        noting->cursorsAtMessages.clear();
        std::unique_ptr<SQLite::Database> holder;
        {
            const AtStatement reload(list, [&] {
                holder = std::make_unique<SQLite::Database>(db.path().toStdString(), SQLite::OPEN_READWRITE);
                holder->exec("BEGIN EXCLUSIVE");
            });
            c.act();
        }
        holder.reset();
        EXPECT_EQ(noting->messages, QStringList({c.message}));
        EXPECT_EQ(noting->cursorsAtMessages, QList<int>({-1}));
        QCoreApplication::processEvents();
        EXPECT_EQ(overrideShape(), -1);
    }
    EXPECT_EQ(queryRows("SELECT name, current_stock FROM materials"),
              QList<QStringList>({{"Walnut", "990.0"}}));

    // After the failed reload of a save, the form still holds material 1: Save goes there.
    w->RefreshData();
    clickRow(w, "lstMaterials", 0);
    {
        std::unique_ptr<SQLite::Database> holder;
        const AtStatement reload(list, [&] {
            holder = std::make_unique<SQLite::Database>(db.path().toStdString(), SQLite::OPEN_READWRITE);
            holder->exec("BEGIN EXCLUSIVE");
        });
        type(w, "txtStock", "980");
        press(w, "btnSave");
    }
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->rowCount(), 0);
    // What was saved is what the form showed: a sale booked meanwhile is no conflict with it.
    other("UPDATE materials SET current_stock = 970 WHERE id = 1");
    noting->messages.clear();
    type(w, "txtLowStock", "5");
    press(w, "btnSave");
    EXPECT_EQ(noting->messages, QStringList());
    EXPECT_EQ(queryRows("SELECT name, current_stock, low_stock_alert FROM materials"),
              QList<QStringList>({{"Walnut", "970.0", "5.0"}}));
    EXPECT_EQ(find<ListBox>(w, "lstMaterials")->selectedRowIndex(), 0);
    prompts::install(std::move(recorder));
    QuorrelDB::testing::SetLockWait(previousWait);
}

// A material line linked to a project, whose reload then waits past the lock wait, is told as saved.
TEST_F(EditorSaveTest, ALinkedLineWhoseReloadFailsIsToldAsSaved) {
    const auto previousWait = QuorrelDB::testing::SetLockWait(std::chrono::milliseconds(50));
    QuorrelDB::AddMaterial("Walnut", "W-9", "board", 2, 10, 1);
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    ProjectEntryWindow* p = open<ProjectEntryWindow>();
    clickRow(p, "lstProjects", 0);
    {
        std::unique_ptr<SQLite::Database> holder;
        const AtStatement reload(
            "SELECT id, name, labor_hours, hourly_labor_rate, markup_percentage, calculated_cost, "
            "final_price FROM "
            "projects ORDER BY name",
            [&] {
                holder = std::make_unique<SQLite::Database>(db.path().toStdString(), SQLite::OPEN_READWRITE);
                holder->exec("BEGIN EXCLUSIVE");
            });
        type(p, "txtQuantityUsed", "2");
        press(p, "btnAddMaterial");
    }
    EXPECT_EQ(rec->messages, QStringList({"Saved. The list could not be reloaded: " +
                                          QuorrelDB::CurrentDatabaseDisplayName() + ": database is locked"}));
    EXPECT_EQ(queryRows("SELECT project_id, material_id, quantity_used FROM project_materials"),
              QList<QStringList>({{"1", "1", "2.0"}}));
    QuorrelDB::testing::SetLockWait(previousWait);
}
