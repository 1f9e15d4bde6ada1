// The wait cursor while a database is created or loaded and while the dashboard refreshes: shown
// during the work, gone afterwards, also when the work fails.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace {

// The cursor the program asks for over its windows; -1 when it asks for none of its own.
int overrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor == nullptr ? -1 : static_cast<int>(cursor->shape());
}

// Notes the cursor at each message, that is, while the work that failed is still going on.
class CursorNotingPrompts : public PromptsRecorder {
public:
    void showMessage(const QString& text) override {
        PromptsRecorder::showMessage(text);
        cursorsAtMessages << overrideShape();
    }
    QList<int> cursorsAtMessages;
};

}  // namespace

class BusyCursorTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        auto owned = std::make_unique<CursorNotingPrompts>();
        prompts_ = owned.get();
        previous_ = prompts::install(std::move(owned));
    }
    void TearDown() override {
        prompts::install(std::move(previous_));
        MainWindowTest::TearDown();
    }

    // Notes the cursor whenever a database is replaced and whenever the project list is refilled.
    void watchTheWork() {
        QObject::connect(&QuorrelDB::Notifier(), &DatabaseNotifier::databaseReplaced, win,
                         [this] { cursorsDuringWork << overrideShape(); });
        QObject::connect(child<ListBox>("lstProjects")->model(), &QAbstractItemModel::modelReset, win,
                         [this] { cursorsDuringWork << overrideShape(); });
    }

    CursorNotingPrompts* prompts_ = nullptr;
    std::unique_ptr<Prompts> previous_;
    QList<int> cursorsDuringWork;
};

TEST_F(BusyCursorTest, WaitCursorWhileDatabasesAreCreatedLoadedAndShown) {
    TestDatabase db;
    const QString saved = db.path();
    const QString notADatabase = db.file("notes.sqlite");
    {
        QFile file(notADatabase);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
    }
    openMain();
    watchTheWork();

    struct Case {
        const char* what;
        const char* item;  // nullptr: the Refresh button
        QString chosen;
        bool fails;
    };
    const Case cases[] = {
        {"new database", "FileNew", db.file("new.sqlite"), false},
        {"load", "FileLoad", saved, false},
        {"refresh", nullptr, {}, false},
        {"load of a file that is no database", "FileLoad", notADatabase, true},
    };
    const int wait = static_cast<int>(Qt::WaitCursor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cursorsDuringWork.clear();
        prompts_->messages.clear();
        prompts_->cursorsAtMessages.clear();
        if (c.item != nullptr) {
            prompts_->setNextFileName(c.chosen);
            menuItem(c.item)->trigger();
        } else {
            QTest::mouseClick(child<CustomButton>("btnRefresh"), Qt::LeftButton);
        }
        ASSERT_FALSE(cursorsDuringWork.isEmpty());
        EXPECT_EQ(cursorsDuringWork, QList<int>(cursorsDuringWork.size(), wait));
        EXPECT_EQ(prompts_->cursorsAtMessages, QList<int>(c.fails ? 1 : 0, wait));
        EXPECT_EQ(overrideShape(), -1) << "the wait cursor outlived the work";
    }
}

TEST_F(BusyCursorTest, AFailingRefreshLeavesNoWaitCursor) {
    TestDatabase db;
    openMain();
    watchTheWork();
    exec("DROP TABLE tools");  // the lists fill, then the counts fail
    QTest::mouseClick(child<CustomButton>("btnRefresh"), Qt::LeftButton);
    ASSERT_EQ(prompts_->messages.size(), 1);
    EXPECT_EQ(cursorsDuringWork, QList<int>(cursorsDuringWork.size(), static_cast<int>(Qt::WaitCursor)));
    EXPECT_FALSE(cursorsDuringWork.isEmpty());
    EXPECT_EQ(overrideShape(), -1);
}
