// TStrings and TStringList: lists of narrow strings with the comma text and name=value
// forms of the window library.
#pragma once

#include "vcl/Component.h"

#include <functional>
#include <string>
#include <vector>

class TStrings : public TPersistent {
public:
    TStrings() = default;

    virtual int Add(const std::string& S);
    virtual void Insert(int Index, const std::string& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;
    // Exact, case-sensitive match; -1 when absent.
    virtual int IndexOf(const std::string& S) const;
    // The first entry whose part before its first "=" is Name, without regard to case.
    virtual int IndexOfName(const std::string& Name) const;
    void AddStrings(const TStrings* Strings);
    void Assign(TPersistent* Source) override;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

    vcl::ReadOnlyProperty<TStrings, int> Count{this, &TStrings::GetCount};
    vcl::IndexedProperty<TStrings, int, std::string> Strings{this, &TStrings::Get, &TStrings::Put};
    // The item of the first entry whose name matches without regard to case; writing an
    // empty value deletes the entry, writing to a missing name adds "name=value".
    vcl::IndexedProperty<TStrings, std::string, std::string> Values{this, &TStrings::GetValue, &TStrings::SetValue};
    vcl::IndexedProperty<TStrings, int, std::string> Names{this, &TStrings::GetName};
    vcl::Property<TStrings, std::string> CommaText{this, &TStrings::GetCommaText, &TStrings::SetCommaText};
    vcl::Property<TStrings, std::string> Text{this, &TStrings::GetTextStr, &TStrings::SetTextStr};

    std::string operator[](int index) const { return Get(index); }
    std::vector<std::string> ToVector() const;

    // Fired after every change (the controls that show a list follow it).
    std::function<void()> OnChange;

protected:
    virtual int GetCount() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, std::string S);
    void Changed();

private:
    std::string GetValue(std::string Name) const;
    void SetValue(std::string Name, std::string Value);
    std::string GetName(int Index) const;
    std::string GetCommaText() const;
    void SetCommaText(std::string Text);
    std::string GetTextStr() const;
    void SetTextStr(std::string Text);

    int updateCount_ = 0;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(std::vector<std::string> items) : items_(std::move(items)) {}

    using TStrings::Add;
    int IndexOfName(const std::string& Name) const override;
    void Insert(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override;

protected:
    int GetCount() const override { return static_cast<int>(items_.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, std::string S) override;

private:
    void CheckIndex(int Index, bool allowEnd = false) const;
    std::vector<std::string> items_;
};

namespace vcl {
// The comma text forms on their own. Splitting stops at the text's first NUL byte.
std::string JoinCommaText(const std::vector<std::string>& items);
std::vector<std::string> SplitCommaText(const std::string& text);
} // namespace vcl
