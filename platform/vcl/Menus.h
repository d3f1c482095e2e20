// TMainMenu and TMenuItem: a form's menu bar with nested items.
#pragma once

#include "vcl/Component.h"

#include <QPointer>

#include <memory>

#include <vector>

class QMenu;
class QMenuBar;
class QObject;
class QWidget;
class TMainMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    vcl::Property<TMenuItem, std::string> Caption{this, &TMenuItem::GetCaption, &TMenuItem::SetCaption};
    vcl::Property<TMenuItem, bool> Enabled{this, &TMenuItem::GetEnabled, &TMenuItem::SetEnabled};
    vcl::Property<TMenuItem, bool> Visible{this, &TMenuItem::GetVisible, &TMenuItem::SetVisible};
    vcl::Property<TMenuItem, bool> Checked{this, &TMenuItem::GetChecked, &TMenuItem::SetChecked};
    vcl::ReadOnlyProperty<TMenuItem, int> Count{this, &TMenuItem::GetCount};
    vcl::ReadOnlyProperty<TMenuItem, TMenuItem*> Parent{this, &TMenuItem::GetParent};

    TNotifyEvent OnClick;

    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    void Click();

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;
    bool AddLayoutChild(TComponent* child) override;

private:
    friend class TMainMenu;
    std::string GetCaption() const { return caption_; }
    void SetCaption(std::string value);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    bool GetChecked() const { return checked_; }
    void SetChecked(bool value);
    int GetCount() const { return static_cast<int>(items_.size()); }
    TMenuItem* GetParent() const { return parent_; }
    void Changed();
    // Adds this item to a Qt menu or menu bar.
    // Leaf actions are children of the holder; submenus are collected in created.
    void Build(QWidget* menu, QObject* holder, std::vector<QPointer<QMenu>>& created);

    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    bool checked_ = false;
    TMenuItem* parent_ = nullptr;
    TMainMenu* menu_ = nullptr;
    std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* AOwner);
    ~TMainMenu() override;

    // The items of the menu bar.
    vcl::ReadOnlyProperty<TMainMenu, TMenuItem*> Items{this, &TMainMenu::GetItems};

    bool AddLayoutChild(TComponent* child) override;
    void Loaded() override { Rebuild(); }
    // Internal: shows the menu in a form's menu bar (nullptr detaches it).
    void AttachTo(QMenuBar* bar);
    // Rebuilds the bar once the current event is handled: item changes often come in
    // runs, and may come from a handler of the very menu being replaced.
    void ScheduleRebuild();

private:
    TMenuItem* GetItems() const { return items_; }
    void Rebuild();

    TMenuItem* items_;
    QPointer<QMenuBar> bar_;
    std::unique_ptr<QObject> context_;
    bool rebuildPending_ = false;
    std::vector<QPointer<QMenu>> created_;
    QPointer<QObject> holder_;
    // Replaced menus and actions, deleted later (or with the menu at the latest).
    std::vector<QPointer<QObject>> retired_;
};
