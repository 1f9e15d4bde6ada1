#pragma once

#include "platform/widgets/AnchorLayout.h"

#include <QList>
#include <QPointer>
#include <QString>

class ListBox;
class QWidget;

// Column widths for a list whose columns must all stay on screen. `natural` holds the width each
// column would like, the last one included; when they all fit into `available` pixels the fixed
// columns keep their natural widths, otherwise they are narrowed in proportion. No column is made
// narrower than its entry in `minimum` (the room its heading needs); those that would be keep that
// much and the others share the rest. The last column is always "*", so it takes whatever the others
// leave.
QString fittedColumnWidths(const QList<int>& natural, int available, const QList<int>& minimum);

// Applies fittedColumnWidths for the list's current width and headings, keeping room for a vertical
// scroll bar so that the last column stays visible when one appears.
void fitColumns(ListBox& list, const QList<int>& natural);

// The project window's anchored layout. At its designed width and wider it places every control as
// designed. Narrower than that, the right-anchored tool-lines list would slide over the material-lines
// list, which keeps its place at the left; instead the two lists (and the tool-lines caption) share
// the bottom row in their designed proportion, 20 px apart, and their columns are fitted again.
class ProjectWindowLayout : public AnchorLayout {
public:
    static constexpr int kDesignWidth = 1038;
    static constexpr int kDesignHeight = 760;
    static constexpr int kMinimumWidth = 840;
    static constexpr int kMinimumHeight = 700;

    explicit ProjectWindowLayout(QWidget* window);

    struct LineList {
        QPointer<QWidget> caption;
        QPointer<ListBox> list;
        QList<int> naturalColumns;
    };
    void setLineLists(const LineList& materials, const LineList& tools);

    void setGeometry(const QRect& rect) override;

private:
    void shareBottomRow(int windowWidth);
    void fitLineListColumns();

    LineList materials_;
    LineList tools_;
};
