/*
 * Keeps a tree of menu items and mirrors it into a Qt menu bar. A change to an item climbs to a
 * hidden root item, which knows the menu; the menu then queues one rebuild that retires the old Qt
 * objects and builds new ones from the tree. A click travels the other way, from a QAction to the
 * item's OnClick. The tree owns its items, while the Qt objects are held through QPointer, because
 * deleteLater may destroy them at a time the menu does not see.
 */
#include "vcl/Menus.h"

#include "vcl/FormValue.h"
#include "vcl/Forms.h"
#include "vcl/QtBridge.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    // Remove clears the child's parent_ before the delete, so the child's own destructor does not
    // reach back into items_.
    while (!items_.empty()) {
        TMenuItem* last = items_.back();
        Remove(last);
        delete last;
    }
    if (parent_)
        parent_->Remove(this);
}

void TMenuItem::Add(TMenuItem* item)
{
    // An item sits in one list at a time; adding it again to the same parent moves it to the end.
    if (item->parent_)
        item->parent_->Remove(item);
    item->parent_ = this;
    item->menu_ = menu_;
    items_.push_back(item);
    Changed();
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    item->parent_ = nullptr;
    Changed();
}

void TMenuItem::Click()
{
    if (enabled_ && OnClick)
        OnClick(this);
}

void TMenuItem::SetCaption(std::string value)
{
    caption_ = std::move(value);
    Changed();
}

void TMenuItem::SetEnabled(bool value)
{
    enabled_ = value;
    Changed();
}

void TMenuItem::SetVisible(bool value)
{
    visible_ = value;
    Changed();
}

void TMenuItem::SetChecked(bool value)
{
    checked_ = value;
    Changed();
}

void TMenuItem::Changed()
{
    // Only the root's menu_ is used, so a subtree put together before it is attached finds no menu
    // and schedules nothing.
    TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    if (root->menu_ && !Destroying())
        root->menu_->ScheduleRebuild();
}

void TMenuItem::Build(QWidget* target, QObject* holder, std::vector<QPointer<QMenu>>& created)
{
    // Hiding an item drops its whole subtree, since the children are built further down.
    if (!visible_)
        return;
    auto addAction = [target](QAction* action) { target->addAction(action); };
    if (caption_ == "-") {
        auto* separator = new QAction(holder);
        separator->setSeparator(true);
        addAction(separator);
        return;
    }
    if (!items_.empty()) {
        // The submenu has no Qt parent, and adding its menuAction passes no ownership on, so the
        // entry in created is what lets TMainMenu delete it.
        auto* submenu = new QMenu(vcl::ToQString(caption_));
        created.emplace_back(submenu);
        submenu->setEnabled(enabled_);
        for (TMenuItem* child : items_)
            child->Build(submenu, holder, created);
        addAction(submenu->menuAction());
        return;
    }
    auto* action = new QAction(vcl::ToQString(caption_), holder);
    action->setEnabled(enabled_);
    action->setCheckable(checked_);
    action->setChecked(checked_);
    QObject::connect(action, &QAction::triggered, action, [this] { vcl::CallGuarded(this, [this] { Click(); }); });
    addAction(action);
}

bool TMenuItem::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Caption") Caption = value.AsString();
    else if (name == "Enabled") Enabled = value.AsBoolean();
    else if (name == "Visible") Visible = value.AsBoolean();
    else if (name == "Checked") Checked = value.AsBoolean();
    else if (name == "OnClick") OnClick = value.AsEvent<TNotifyEvent>();
    else if (name == "ShortCut" || name == "Hint" || name == "GroupIndex") (void)value;
    else return TComponent::SetProperty(name, value);
    return true;
}

bool TMenuItem::AddLayoutChild(TComponent* child)
{
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (!item)
        return false;
    Add(item);
    return true;
}

TMainMenu::TMainMenu(TComponent* AOwner)
    : TComponent(AOwner), items_(new TMenuItem(nullptr)), context_(std::make_unique<QObject>())
{
    // The root has no owner, so the destructor deletes it. It is not shown itself: its children
    // become the bar's entries.
    items_->menu_ = this;
}

TMainMenu::~TMainMenu()
{
    // With menu_ cleared, the removals made while the tree is deleted cannot schedule a rebuild.
    items_->menu_ = nullptr;
    delete items_;
    for (QPointer<QMenu>& m : created_)
        delete m.data();
    delete holder_.data();
    for (QPointer<QObject>& o : retired_)
        delete o.data();
}

void TMainMenu::ScheduleRebuild()
{
    if (rebuildPending_ || !bar_)
        return;
    rebuildPending_ = true;
    // context_ is the receiver, so Qt drops a queued call once this menu is destroyed.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            // Cleared first, so that a change made during Rebuild can queue another.
            rebuildPending_ = false;
            Rebuild();
        },
        Qt::QueuedConnection);
}

bool TMainMenu::AddLayoutChild(TComponent* child)
{
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (!item)
        return false;
    items_->Add(item);
    return true;
}

void TMainMenu::AttachTo(QMenuBar* bar)
{
    if (bar_ && bar_ != bar)
        bar_->clear();
    // With a null bar, Rebuild only retires the old objects.
    bar_ = bar;
    Rebuild();
}

void TMainMenu::Rebuild()
{
    // The old menus go later: a popup of theirs may still be open.
    std::erase_if(retired_, [](const QPointer<QObject>& o) { return o.isNull(); });
    for (QPointer<QMenu>& m : created_)
        if (m) {
            m->deleteLater();
            retired_.emplace_back(m.data());
        }
    created_.clear();
    if (holder_) {
        holder_->deleteLater();
        retired_.emplace_back(holder_.data());
    }
    if (!bar_)
        return;
    bar_->clear();
    holder_ = new QObject;
    for (TMenuItem* item : items_->items_)
        item->Build(bar_, holder_, created_);
}
