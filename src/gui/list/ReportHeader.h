#pragma once
// The list's header, shared by the list's source files.

#include <QHeaderView>
#include <QStyleOptionHeader>
#include <array>

#include "filelist/AudioFileInfo.h"

class CReportCtrl;

// Headings that can carry an image on either side.
class ReportHeader : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    std::array<bool, kColumnCount> imageLeft{};

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (logicalIndex >= 0 && logicalIndex < kColumnCount && !imageLeft[size_t(logicalIndex)])
            option->iconAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

inline ReportHeader* HeaderOf(const CReportCtrl* list) { return static_cast<ReportHeader*>(list->horizontalHeader()); }

