#include "app/monitors/code/uCodeList.h"

#include <QMouseEvent>

#include "app/monitors/code/uCodeDelegate.h"
#include "app/monitors/code/uCodeView.h"

namespace uCodeList {

TCodeList::TCodeList(uCodeView::TCodeView& owner) : QListView(&owner), FOwner(owner) {}

void TCodeList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && Delegate != nullptr) {
        // A thread's chip selects it; the "+N" is for hovering (its line's tooltip names them all).
        for (const uCodeDelegate::TMarker& chip : FOwner.Markers(index.row()))
            if (chip.Mark >= 0 && chip.Rect.contains(event->position().toPoint())) {
                FOwner.Choose(chip.Text);
                break;
            }
    }
    QListView::mousePressEvent(event);
}

}  // namespace uCodeList
