#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

// Which window edges a control keeps its distance to when the window is resized.
enum class Lock { Left = 1, Top = 2, Right = 4, Bottom = 8 };
using Locks = int;
constexpr Locks operator|(Lock a, Lock b) { return static_cast<int>(a) | static_cast<int>(b); }
constexpr Locks operator|(Locks a, Lock b) { return a | static_cast<int>(b); }

// Places controls at designed pixel positions in a content area of a designed size and moves or
// stretches them with the edges they are locked to. A control locked on both sides of an axis
// stretches; one locked only on the far side moves with it.
class AnchorLayout : public QLayout {
public:
    AnchorLayout(QWidget* parent, QSize designSize, QSize minimumSize);
    ~AnchorLayout() override;

    void addAnchored(QWidget* widget, QRect designRect, Locks locks);
    // The rectangle a control gets when the content area has the given size.
    static QRect placed(QRect designRect, Locks locks, QSize designSize, QSize size);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        QRect design;
        Locks locks;
    };
    QList<Entry> entries_;
    QSize designSize_;
    QSize minimumSize_;
};
