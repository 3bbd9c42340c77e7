#include "runtime/qt/panel_window.h"

#include "runtime/qt/control_view.h"
#include "runtime/qt/label_text.h"
#include "runtime/userint.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>
#include <cstddef>

PanelWindow::PanelWindow(int panel, QWidget* parentArea)
    : QFrame(parentArea), panel_(panel), topLevel_(parentArea == nullptr) {
    if (topLevel_) {
        setWindowFlag(Qt::Window);
        setFrameShape(QFrame::NoFrame);
    } else {
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Raised);
        setAutoFillBackground(true);
    }
    area_ = new QWidget(this);
    hide();
}

PanelWindow::~PanelWindow() {
    disposed_ = true;
    // The views delete their widgets while the area still exists.
    for (auto& [id, view] : controls_)
        delete view;
    controls_.clear();
}

ControlView* PanelWindow::controlView(int control) const {
    auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : it->second;
}

int PanelWindow::menuHeight() const {
    return menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
}

void PanelWindow::layoutArea() {
    const int menu = menuHeight();
    if (menuBar_ != nullptr) menuBar_->setGeometry(0, 0, width(), menu);
    const QRect inner = contentsRect();
    area_->setGeometry(inner.left(), inner.top() + menu, inner.width(), inner.height() - menu);
}

void PanelWindow::applyPanel(const PanelSnapshot& s) {
    if (disposed_) return;
    applying_ = true;
    if (topLevel_ && s.title != shownTitle_) {
        setWindowTitle(QString::fromStdString(s.title));
        shownTitle_ = s.title;
    }
    area_->setEnabled(!s.dimmed);
    if (topLevel_) applyMenus(s);

    const int frame = topLevel_ ? 0 : frameWidth() * 2;
    bool resized = false;
    if (s.width != shownWidth_ || s.height != shownHeight_) {
        resized = shownWidth_ >= 0;
        resize(s.width + frame, s.height + frame + menuHeight());
        shownWidth_ = s.width;
        shownHeight_ = s.height;
    }
    if (s.centerOnScreen) {
        if (topLevel_) {
            QScreen* screen =
                this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
            if (screen != nullptr) {
                QRect box = frameGeometry();
                box.moveCenter(screen->availableGeometry().center());
                move(box.topLeft());
                keepOnScreen(); // a panel wider or taller than the screen keeps its left and top
            }
        } else if (parentWidget() != nullptr) {
            QRect box = geometry();
            box.moveCenter(parentWidget()->rect().center());
            move(box.topLeft());
        }
        shownLeft_ = s.left;
        shownTop_ = s.top;
    } else if (s.left != shownLeft_ || s.top != shownTop_) {
        move(s.left, s.top);
        shownLeft_ = s.left;
        shownTop_ = s.top;
    } else if (resized && topLevel_) {
        keepOnScreen();
    }
    layoutArea();
    // isHidden, not isVisible: a child panel of a hidden parent keeps its own state.
    if (s.visible == isHidden()) {
        setVisible(s.visible);
        if (s.visible && !topLevel_) raise();
    }
    applying_ = false;
}

void PanelWindow::keepOnScreen() {
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect visible = screen->availableGeometry();
    QRect box = frameGeometry();
    // Right and bottom edges first, then left and top: a window larger than the screen keeps its
    // title bar and its left edge on the screen.
    if (box.right() > visible.right()) box.moveRight(visible.right());
    if (box.bottom() > visible.bottom()) box.moveBottom(visible.bottom());
    if (box.left() < visible.left()) box.moveLeft(visible.left());
    if (box.top() < visible.top()) box.moveTop(visible.top());
    if (box.topLeft() != frameGeometry().topLeft()) move(box.topLeft());
}

void PanelWindow::applyMenus(const PanelSnapshot& s) {
    std::vector<std::string> signature;
    for (const MenuSnapshot& menu : s.menus) {
        signature.push_back("m" + std::to_string(menu.id) + ":" + menu.label);
        for (const MenuItemSnapshot& item : menu.items) {
            signature.push_back("i" + std::to_string(item.id) + (item.hasCallback ? "+" : "-") +
                                item.label);
        }
    }
    if (s.menuBar == shownMenuBar_ && signature == shownMenus_) return;
    shownMenuBar_ = s.menuBar;
    shownMenus_ = signature;
    // Deleted later: the old bar may be in the middle of delivering a choice.
    if (menuBar_ != nullptr) {
        menuBar_->hide();
        menuBar_->deleteLater();
        menuBar_.clear();
    }
    if (s.menuBar > 0) buildMenuBar(s);
    // The panel's area keeps its size; the window grows or shrinks by the bar.
    if (shownHeight_ >= 0) resize(width(), shownHeight_ + menuHeight());
    layoutArea();
}

void PanelWindow::buildMenuBar(const PanelSnapshot& s) {
    menuBar_ = new QMenuBar(this);
    const int bar = s.menuBar;
    for (const MenuSnapshot& menu : s.menus) {
        QMenu* qmenu = menuBar_->addMenu(MnemonicText(menu.label));
        qmenu->setObjectName(QString::fromStdString(menu.constantName));
        for (const MenuItemSnapshot& item : menu.items) {
            QAction* action = qmenu->addAction(MnemonicText(item.label));
            action->setObjectName(QString::fromStdString(item.constantName));
            // An item that nothing acts on is shown dimmed rather than doing nothing when chosen.
            action->setEnabled(item.hasCallback);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, bar, id] {
                if (!disposed_) FireMenuItem(bar, id);
            });
        }
    }
    menuBar_->show();
}

std::vector<int> PanelWindow::syncControls(const PanelSnapshot& s) {
    std::vector<int> built;
    if (disposed_) return built;
    std::map<int, bool> wanted;
    for (int id : s.controls)
        wanted[id] = true;
    for (auto it = controls_.begin(); it != controls_.end();) {
        if (wanted.count(it->first) == 0) {
            it->second->dispose();
            it = controls_.erase(it);
        } else {
            ++it;
        }
    }
    for (int id : s.controls) {
        if (controls_.count(id) != 0) continue;
        ControlSnapshot cs;
        if (!GetControlSnapshot(panel_, id, &cs, false)) continue;
        ControlView* view = CreateControlView(panel_, id, cs);
        view->build(area_, cs);
        controls_[id] = view;
        built.push_back(id);
    }
    if (!built.empty()) {
        // Child panels stay above the controls of their parent.
        for (auto* child :
             area_->findChildren<PanelWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->raise();
        }
    }
    return built;
}

void PanelWindow::applyControl(const ControlSnapshot& s, uint32_t what) {
    if (disposed_) return;
    auto it = controls_.find(s.id);
    if (it == controls_.end()) {
        ControlView* view = CreateControlView(panel_, s.id, s);
        view->build(area_, s);
        controls_[s.id] = view;
        return;
    }
    ControlView* view = it->second;
    if (view->kind() != s.kind || view->dataType() != s.dataType) {
        // A control that changed its nature is built again.
        view->dispose();
        view = CreateControlView(panel_, s.id, s);
        view->build(area_, s);
        it->second = view;
        return;
    }
    view->apply(s, what);
}

std::vector<QWidget*> PanelWindow::focusChain() const {
    struct Place {
        QWidget* widget;
        QRect rect; // in this window's area
    };
    std::vector<Place> places;
    const QRect shown = area_->rect();
    std::vector<const PanelWindow*> panels{this};
    for (auto* child : area_->findChildren<PanelWindow*>())
        panels.push_back(child);
    for (const PanelWindow* p : panels) {
        if (p->disposed_ || !p->isVisibleTo(this)) continue;
        // The child panels laid over this panel (the connection panel, the time graph).
        std::vector<QRect> covered;
        for (auto* child :
             p->area_->findChildren<PanelWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(this))
                covered.emplace_back(child->mapTo(area_, QPoint(0, 0)), child->size());
        }
        for (const auto& [id, view] : p->controls_) {
            QWidget* w = view->widget();
            if (w == nullptr || view->disposed() || !(w->focusPolicy() & Qt::TabFocus)) continue;
            if (!w->isVisibleTo(area_) || !w->isEnabled()) continue;
            const QRect rect(w->mapTo(area_, QPoint(0, 0)), w->size());
            // Cut off by the window (the time graph while the panel is narrow) or under a child
            // panel (the product's controls while the window holds the connection panel alone):
            // a person cannot see it, so Tab does not go there.
            if (!shown.intersects(rect)) continue;
            if (std::any_of(covered.begin(), covered.end(),
                            [&rect](const QRect& c) { return c.intersects(rect); })) {
                continue;
            }
            places.push_back({w, rect});
        }
    }
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top()
                                            : a.rect.left() < b.rect.left();
    });
    // A row: the controls that reach down beside the first one of the row (a ring 2 pixels lower
    // than the button next to it is in the same row); left to right within it.
    std::vector<QWidget*> chain;
    for (size_t first = 0; first < places.size();) {
        size_t end = first + 1;
        const int rowMiddle = places[first].rect.center().y();
        while (end < places.size() && places[end].rect.top() <= rowMiddle)
            ++end;
        std::stable_sort(
            places.begin() + static_cast<std::ptrdiff_t>(first),
            places.begin() + static_cast<std::ptrdiff_t>(end),
            [](const Place& a, const Place& b) { return a.rect.left() < b.rect.left(); });
        for (size_t i = first; i < end; ++i)
            chain.push_back(places[i].widget);
        first = end;
    }
    return chain;
}

void PanelWindow::focusFirstControl() {
    if (disposed_ || !topLevel_ || !isVisible()) return;
    const std::vector<QWidget*> chain = focusChain();
    if (chain.empty()) return;
    QWidget* current = focusWidget();
    for (QWidget* w : chain) {
        if (current != nullptr && (w == current || w->isAncestorOf(current))) return;
    }
    // A control the program gave the focus to (an indicator) keeps it while it can be seen.
    if (current != nullptr && current->isVisible() && current->isEnabled() &&
        !(current->focusPolicy() & Qt::TabFocus)) {
        return;
    }
    chain.front()->setFocus(Qt::OtherFocusReason);
}

bool PanelWindow::focusNextPrevChild(bool next) {
    if (!topLevel_ || disposed_) return QFrame::focusNextPrevChild(next);
    const std::vector<QWidget*> chain = focusChain();
    if (chain.empty()) return false;
    QWidget* current = focusWidget();
    auto at = std::find_if(chain.begin(), chain.end(), [current](QWidget* w) {
        return current != nullptr && (w == current || w->isAncestorOf(current));
    });
    const auto n = static_cast<std::ptrdiff_t>(chain.size());
    std::ptrdiff_t i = at == chain.end() ? (next ? -1 : 0) : at - chain.begin();
    i = ((i + (next ? 1 : -1)) % n + n) % n;
    chain[static_cast<size_t>(i)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PanelWindow::disposeControl(int control) {
    auto it = controls_.find(control);
    if (it == controls_.end()) return;
    it->second->dispose();
    controls_.erase(it);
}

void PanelWindow::dispose() {
    if (disposed_) return;
    disposed_ = true;
    for (auto& [id, view] : controls_)
        view->dispose();
    controls_.clear();
    for (auto* child : area_->findChildren<PanelWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->dispose();
    }
    hide();
    deleteLater();
}

void PanelWindow::closeEvent(QCloseEvent* event) {
    // The close box asks the panel's callback; the window stays until the model discards or
    // hides the panel.
    event->ignore();
    if (!disposed_) FirePanelEvent(panel_, EVENT_CLOSE);
}

void PanelWindow::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !topLevel_ || disposed_) return;
    if (isActiveWindow()) {
        emit activated(panel_);
    } else {
        emit deactivated(panel_);
    }
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutArea();
    if (applying_ || disposed_ || !topLevel_ || ControlView::applying()) return;
    const QSize size = area_->size();
    if (shownWidth_ < 0 || (size.width() == shownWidth_ && size.height() == shownHeight_)) return;
    shownWidth_ = size.width();
    shownHeight_ = size.height();
    NoteUserResize(panel_, size.width(), size.height());
}
