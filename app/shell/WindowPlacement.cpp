/*
 * Clamps each side separately: 584x643 in a 640x512 area becomes 584x512, offset 28.
 */
#include "app/shell/WindowPlacement.h"

#include <QStyle>

namespace RavelinApp {

QRect FitInWorkArea(const QSize& wanted, const QRect& workArea) {
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, wanted.boundedTo(workArea.size()), workArea);
}

}  // namespace RavelinApp
