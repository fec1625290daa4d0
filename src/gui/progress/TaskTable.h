#pragma once
// The files of one batch and where each stands: the progress window's table
// of every file, and what the main window's Status column takes from it.

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

#include "engine/BatchReporter.h"

class TaskTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Phase { Waiting, Converting, Ended, NotStarted };
    struct Row {
        std::string source;
        Phase phase = Phase::Waiting;
        FileResult result = FileResult::Converted; // once ended
        int percent = 0;
        QString reason; // why it failed
    };
    enum Column { kFile, kStatus, kPercent, kColumns };

    explicit TaskTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Every task of the batch, waiting.
    void SetSources(std::vector<std::string> sources);
    // What a task said; a late progress word after its end is let go.
    void Apply(const TaskState& state);
    // The batch is over: a task never started says so.
    void EndBatch();

    int Count() const { return int(m_rows.size()); }
    const Row& At(int row) const { return m_rows[size_t(row)]; }
    static QString StatusText(const Row& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Row> m_rows;
};
