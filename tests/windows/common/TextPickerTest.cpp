// The editors' long-list picker against Qt's own combo box: filled with the same texts, the menu it
// drops down has the same place, size and pixels, whatever the list's length, where its widest item
// stands, which item is chosen and which font the picker has.
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/TextPicker.h"
#include "windows/common/EditorControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with one picker where the project window has its material picker.
struct PickerWindow {
    explicit PickerWindow(bool textPicker) : window(std::make_unique<QWidget>()) {
        window->resize(1038, 760);
        auto* layout = new AnchorLayout(window.get(), {1038, 760}, {840, 600});
        const QRect place(620, 300, 210, 24);
        if (textPicker) {
            picker =
                addEditorTextPicker(window.get(), layout, "popMaterials", place, Lock::Left | Lock::Bottom);
        } else {
            picker = addEditorPicker(window.get(), layout, "popMaterials", place, Lock::Left | Lock::Bottom);
        }
        window->move(0, 0);
        window->show();
    }

    void fill(const QStringList& texts) const {
        if (auto* fast = qobject_cast<TextPicker*>(picker)) {
            fast->setTexts(texts);
        } else {
            picker->clear();
            picker->addItems(texts);
            picker->setCurrentIndex(texts.isEmpty() ? -1 : 0);
        }
    }

    // The menu as it drops down: where it stands beside the picker, its size, and what it shows.
    struct Menu {
        QPoint offset;
        QSize size;
        QImage pixels;
    };
    Menu dropDown() const {
        picker->showPopup();
        QApplication::processEvents();
        QWidget* container = picker->view()->parentWidget();
        Menu menu{container->geometry().topLeft() - picker->mapToGlobal(QPoint(0, 0)), container->size(),
                  container->grab().toImage()};
        picker->hidePopup();
        QApplication::processEvents();
        return menu;
    }

    std::unique_ptr<QWidget> window;
    QComboBox* picker = nullptr;
};

// `count` item texts of the material picker's kind, with one much wider than the rest at `widest`.
QStringList itemTexts(int count, int widest) {
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString name = QStringLiteral("Material %1").arg(i * 7919 % 100000, 6, 10, QLatin1Char('0'));
        if (i == widest) name += QStringLiteral(" with a very much longer name than any other material has");
        texts << QStringLiteral("%1 - %2 (SKU-%3) [sheet]").arg(i + 1).arg(name).arg(i);
    }
    return texts;
}

// Lets the program wait for input until the picker has measured its texts, as it does between a
// user's actions. The minute allowed is only a backstop against a picker that never finishes.
bool waitUntilMeasured(const QComboBox* picker) {
    const auto* fast = qobject_cast<const TextPicker*>(picker);
    return QTest::qWaitFor([fast] { return fast->widthsKnown(); }, 60000);
}

}  // namespace

TEST(TextPickerTest, DropsDownTheMenuQtWouldShow) {
    struct Case {
        const char* what;
        int count;
        int widest;
        int chosen;
        int fontPixels;  // 0: the editors' font
        bool waitFirst;  // let the picker measure while the program waits, before the drop-down
    };
    const Case cases[] = {
        {"a few items", 5, 2, 0, 0, true},
        {"a long list, widest far down", 3000, 2500, 0, 0, true},
        {"a long list, an item far down chosen", 3000, 40, 1800, 0, true},
        {"a long list dropped down at once", 3000, 2999, 0, 0, false},
        {"a long list after the font grew", 3000, 1200, 3, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList texts = itemTexts(c.count, c.widest);
        PickerWindow bare(false);
        PickerWindow fast(true);
        for (const PickerWindow* w : {&bare, &fast}) {
            w->fill(texts);
            w->picker->setCurrentIndex(c.chosen);
            if (c.fontPixels > 0) w->picker->setFont(designedFont(c.fontPixels));
        }
        QApplication::processEvents();
        if (c.waitFirst) {
            ASSERT_TRUE(waitUntilMeasured(fast.picker));
        }

        const PickerWindow::Menu expected = bare.dropDown();
        const PickerWindow::Menu shown = fast.dropDown();
        EXPECT_EQ(shown.offset, expected.offset);
        EXPECT_EQ(shown.size, expected.size);
        EXPECT_TRUE(shown.pixels == expected.pixels) << "the menus differ in what they show";
        EXPECT_EQ(fast.picker->currentIndex(), c.chosen);
        EXPECT_EQ(fast.picker->count(), c.count);
    }
}

TEST(TextPickerTest, IsFilledInOneStepAndKeepsWhatItMeasuredOfTheSameTexts) {
    PickerWindow w(true);
    auto* picker = qobject_cast<TextPicker*>(w.picker);
    QSignalSpy inserted(picker->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(picker->model(), &QAbstractItemModel::modelReset);

    const QStringList texts = itemTexts(2000, 10);
    picker->setTexts(texts);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->itemText(1999), texts.last());
    ASSERT_TRUE(waitUntilMeasured(picker));

    picker->setCurrentIndex(7);
    picker->setTexts(texts);  // as every return to the project window does
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(picker->widthsKnown());
    EXPECT_EQ(picker->currentIndex(), 0);

    QStringList changed = texts;
    changed[5] = QStringLiteral("6 - Renamed [sheet]");
    picker->setTexts(changed);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_FALSE(picker->widthsKnown());
    EXPECT_EQ(picker->itemText(5), changed[5]);

    picker->clear();
    EXPECT_EQ(picker->count(), 0);
    EXPECT_EQ(picker->currentIndex(), -1);
    picker->setTexts({});
    EXPECT_EQ(picker->currentIndex(), -1);
}
