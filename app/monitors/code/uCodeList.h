// TCodeList: the code view's list of lines (lvCode). A click on a thread's
// chip selects that thread in the view that owns the list (the chips are
// those TCodeDelegate draws at that moment); a click on the "+N" only makes
// its line current (its tooltip names them all). The owner makes the list,
// sets Delegate and outlives it. Main thread only.
#pragma once

#include <QListView>

namespace uCodeDelegate {
class TCodeDelegate;
}
namespace uCodeView {
class TCodeView;
}

namespace uCodeList {

class TCodeList final : public QListView {
public:
    explicit TCodeList(uCodeView::TCodeView& owner);
    uCodeDelegate::TCodeDelegate* Delegate = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    uCodeView::TCodeView& FOwner;
};

}  // namespace uCodeList
