#include "windows/project/ProjectWindowLayout.h"

#include "platform/widgets/ListBox.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The material-lines list's designed left edge and width, and the tool-lines list's width; the
// designed window puts 20 px between them and 20 px at either side.
constexpr int kMargin = 20;
constexpr int kMaterialsDesignWidth = 474;
constexpr int kToolsDesignWidth = 504;
constexpr int kCaptionInset = 24;  // the designed captions are this much narrower than their lists

}  // namespace

QString fittedColumnWidths(const QList<int>& natural, int available, const QList<int>& minimum) {
    if (natural.isEmpty()) return {};
    // Columns that narrowing would push below their minimum keep the minimum; the others share what is
    // left in proportion. Each pass can only pin more columns, so this ends after a few passes.
    QList<bool> pinned(natural.size(), false);
    QList<int> widths = natural;
    const int total = std::accumulate(natural.begin(), natural.end(), 0);
    if (total > available) {
        bool changed = true;
        while (changed) {
            changed = false;
            int flexible = 0;
            int room = std::max(0, available);
            for (qsizetype c = 0; c < natural.size(); ++c) {
                if (pinned[c]) {
                    room -= minimum.value(c);
                } else {
                    flexible += natural[c];
                }
            }
            const double scale = flexible > 0 ? std::max(0, room) / double(flexible) : 0.0;
            for (qsizetype c = 0; c < natural.size(); ++c) {
                if (pinned[c]) continue;
                widths[c] = static_cast<int>(std::floor(natural[c] * scale));
                if (widths[c] < minimum.value(c)) {
                    pinned[c] = true;
                    widths[c] = minimum.value(c);
                    changed = true;
                }
            }
        }
    }
    QStringList parts;
    for (qsizetype c = 0; c + 1 < widths.size(); ++c) parts << QString::number(widths[c]);
    parts << QStringLiteral("*");
    return parts.join(',');
}

void fitColumns(ListBox& list, const QList<int>& natural) {
    const int scrollBar =
        list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list.verticalScrollBar());
    const int available = list.width() - 2 * list.frameWidth() - scrollBar;
    // Every heading stays readable whole; the columns give up room in proportion above that.
    QList<int> headings;
    for (int c = 0; c < natural.size(); ++c) headings << list.standardHeadingWidth(c);
    const QString widths = fittedColumnWidths(natural, available, headings);
    if (widths != list.columnWidths()) list.setColumnWidths(widths);
}

ProjectWindowLayout::ProjectWindowLayout(QWidget* window)
    : AnchorLayout(window, QSize(kDesignWidth, kDesignHeight), QSize(kMinimumWidth, kMinimumHeight)) {}

void ProjectWindowLayout::setLineLists(const LineList& materials, const LineList& tools) {
    materials_ = materials;
    tools_ = tools;
    // The headings decide how narrow a column may be, and they are set after the lists are made.
    for (const LineList* lines : {&materials_, &tools_}) {
        if (!lines->list) continue;
        QObject::connect(lines->list->model(), &QAbstractItemModel::headerDataChanged, this,
                         [this] { fitLineListColumns(); });
    }
    fitLineListColumns();
}

void ProjectWindowLayout::setGeometry(const QRect& rect) {
    AnchorLayout::setGeometry(rect);
    if (rect.width() < kDesignWidth) shareBottomRow(rect.width());
    fitLineListColumns();
}

void ProjectWindowLayout::shareBottomRow(int windowWidth) {
    if (!materials_.list || !tools_.list) return;
    const int row = std::max(0, windowWidth - 3 * kMargin);
    const int materialsWidth = static_cast<int>(
        std::lround(kMaterialsDesignWidth * row / double(kMaterialsDesignWidth + kToolsDesignWidth)));
    const int toolsWidth = row - materialsWidth;
    const int toolsLeft = kMargin + materialsWidth + kMargin;

    const QRect materialsRect = materials_.list->geometry();
    materials_.list->setGeometry(materialsRect.x(), materialsRect.y(), materialsWidth,
                                 materialsRect.height());
    const QRect toolsRect = tools_.list->geometry();
    tools_.list->setGeometry(toolsLeft, toolsRect.y(), toolsWidth, toolsRect.height());

    if (materials_.caption) {
        const QRect r = materials_.caption->geometry();
        materials_.caption->setGeometry(r.x(), r.y(), std::min(r.width(), materialsWidth - kCaptionInset),
                                        r.height());
    }
    if (tools_.caption) {
        const QRect r = tools_.caption->geometry();
        tools_.caption->setGeometry(toolsLeft, r.y(), std::min(r.width(), toolsWidth - kCaptionInset),
                                    r.height());
    }
}

void ProjectWindowLayout::fitLineListColumns() {
    if (materials_.list) fitColumns(*materials_.list, materials_.naturalColumns);
    if (tools_.list) fitColumns(*tools_.list, tools_.naturalColumns);
}
