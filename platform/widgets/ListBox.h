#pragma once

#include "platform/lists/RecordList.h"
#include "platform/widgets/ListRows.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

// Rows of cell texts behind a ListBox, kept as compact UTF-8 rows (ListRows) rather than an item
// object or a QString per cell, so lists of a hundred thousand records stay cheap to fill, to refill
// and to scroll. Only the cells on screen are turned into text for painting.
class ListRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setColumnCount(int count);
    void setHeading(int column, const QString& text);
    QString heading(int column) const;

    void clear();
    void append(const QStringList& cells);
    void appendUtf8(std::span<const std::string_view> cells);
    void removeRowAt(int row);
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);

    void beginBulk();
    void endBulk();

private:
    int columns_ = 1;
    QStringList headings_;
    ListRows rows_;
    int bulkDepth_ = 0;
};

// The multi-column list box: grey bold heading cells, column widths like "50,240,90,*", grid lines,
// single-row selection, columns the user cannot resize. A column is never narrower than its heading in
// the standard heading style; where that makes the columns wider than the list, it scrolls sideways.
class ListBox : public QTableView, public RecordList {
    Q_OBJECT
public:
    // Paints one heading cell before the caption is drawn; returns true when it drew the caption itself.
    using HeaderPainter = std::function<bool(QPainter& painter, const QRect& cell, int column)>;

    explicit ListBox(QWidget* parent = nullptr);

    void setColumnCount(int count);
    int columnCount() const;
    void setHeading(int column, const QString& text);
    void setHeadings(const QStringList& headings);
    QString heading(int column) const;
    // Comma-separated pixel widths; "*" shares what the fixed columns leave. Each column is widened as
    // far as its heading needs.
    void setColumnWidths(const QString& widths);
    QString columnWidths() const { return widthSpec_; }
    void setHeaderPainter(HeaderPainter painter);
    // Runs the header painter, if any, for one cell. Used by the heading row.
    bool paintHeaderCell(QPainter& painter, const QRect& cell, int column) const;

    void setSelectedRowIndex(int row);  // negative clears the selection
    void removeRowAt(int row);
    void setCellText(int row, int column, const QString& text);
    ListRowsModel* rowsModel() const { return model_; }

    // RecordList
    void removeAllRows() override;
    void addRow(QStringList cells) override;
    void addUtf8Row(std::span<const std::string_view> cells) override;
    int rowCount() const override;
    int selectedRowIndex() const override;
    QString cellText(int row, int column) const override;
    void beginBulkUpdate() override;
    void endBulkUpdate() override;

    // The grey-and-bold heading style every list of the program uses.
    static bool paintStandardHeader(QPainter& painter, const QRect& cell, int column);
    // The narrowest the column can be with its heading drawn whole in that style.
    int standardHeadingWidth(int column) const;

Q_SIGNALS:
    void SelectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColumnWidths();
    int headingRoom(int column) const;

    ListRowsModel* model_;
    QString widthSpec_;
    HeaderPainter headerPainter_;
};
