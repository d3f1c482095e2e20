/*
 * Keeps ordered lists of strings and converts them to and from comma text, line text and
 * name=value entries. The base class does all of this through a few virtual primitives, so a
 * subclass has to supply only counting, reading, inserting, deleting and clearing. Changes are
 * announced through OnChange. BeginUpdate and EndUpdate nest around compound changes, and only the
 * outermost EndUpdate fires the event, so every BeginUpdate needs its EndUpdate.
 */
#include "vcl/StringList.h"

#include "vcl/SysUtils.h"

#include <algorithm>

namespace {

// Takes an unsigned char so that bytes of 128 and above, as in UTF-8 text, count as ordinary
// characters and not as negative values. NUL is left out.
bool IsBlankOrControl(unsigned char c) { return c >= 1 && c <= 32; }

bool HasName(std::string_view item, std::string_view name)
{
    const std::size_t eq = item.find('=');
    // An entry without "=" has no name and so matches nothing, not even an empty name.
    return eq != std::string_view::npos && SameText(item.substr(0, eq), name);
}

} // namespace

namespace vcl {

std::string JoinCommaText(const std::vector<std::string>& items)
{
    // A list holding one empty string must differ from an empty list, which joins to empty text,
    // so it is written as a pair of quotes.
    if (items.size() == 1 && items.front().empty())
        return "\"\"";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        const std::string& item = items[i];
        bool quote = false;
        // Blanks and commas would end a bare item when the text is split again, and a quote at its
        // start would be read as an opening one.
        for (unsigned char c : item)
            if (IsBlankOrControl(c) || c == '"' || c == ',')
                quote = true;
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            // Quotes inside a quoted item are doubled: the item a"b is written as "a""b".
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> SplitCommaText(const std::string& text)
{
    std::vector<std::string> items;
    // The text ends at its first NUL byte, as the library's texts always have; a NUL
    // within would otherwise end every bare item before it began.
    std::size_t i = 0;
    // Without a NUL, find gives npos, the largest size_t, so min picks the text's size.
    const std::size_t n = std::min(text.size(), text.find('\0'));
    auto skipBlanks = [&] {
        while (i < n && IsBlankOrControl(static_cast<unsigned char>(text[i])))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            // A missing closing quote takes in the rest of the text.
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // A doubled quote stands for one quote character and does not close the item.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // A bare item ends at a blank as well as at a comma, so "a b,c" gives a, b and c. At a
            // comma it stays empty, so "a,,b" gives a, an empty item and b.
            while (i < n && static_cast<unsigned char>(text[i]) > 32 && text[i] != ',')
                item += text[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && text[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
    return items;
}

} // namespace vcl

int TStrings::Add(const std::string& S)
{
    // The count before the insertion is the index the new entry gets.
    int index = GetCount();
    Insert(index, S);
    return index;
}

int TStrings::IndexOf(const std::string& S) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) == S)
            return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& Name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (HasName(Get(i), Name))
            return i;
    return -1;
}

void TStrings::AddStrings(const TStrings* Strings)
{
    BeginUpdate();
    for (int i = 0; Strings && i < Strings->GetCount(); ++i)
        Add(Strings->Get(i));
    EndUpdate();
}

void TStrings::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TStrings*>(Source);
    // Sources of other kinds are left to the base class.
    if (!source)
        return TPersistent::Assign(Source);
    // Assigning a list to itself would otherwise clear the entries before they were copied.
    if (source == this)
        return;
    BeginUpdate();
    Clear();
    // AddStrings opens its own nested update, which takes the count from 1 to 2 and back, so
    // listeners hear of the change once, at the EndUpdate below.
    AddStrings(source);
    EndUpdate();
}

void TStrings::EndUpdate()
{
    // Fires even when nothing was altered in between; the count says only that an update was open.
    if (--updateCount_ == 0)
        Changed();
}

void TStrings::Changed()
{
    if (updateCount_ == 0 && OnChange)
        OnChange();
}

std::vector<std::string> TStrings::ToVector() const
{
    std::vector<std::string> out;
    for (int i = 0; i < GetCount(); ++i)
        out.push_back(Get(i));
    return out;
}

void TStrings::Put(int Index, std::string S)
{
    // Keeps listeners from seeing the list between the deletion and the insertion.
    BeginUpdate();
    Delete(Index);
    Insert(Index, S);
    EndUpdate();
}

std::string TStrings::GetValue(std::string Name) const
{
    int i = IndexOfName(Name);
    if (i < 0)
        return {};
    std::string item = Get(i);
    // IndexOfName returns only entries with an "=", so find succeeds here. The value starts after
    // the first one: "a=b=c" gives "b=c".
    return item.substr(item.find('=') + 1);
}

void TStrings::SetValue(std::string Name, std::string Value)
{
    int i = IndexOfName(Name);
    if (Value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i < 0)
        Add(Name + "=" + Value);
    else
        Put(i, Name + "=" + Value);
}

std::string TStrings::GetName(int Index) const
{
    std::string item = Get(Index);
    std::size_t eq = item.find('=');
    return eq == std::string::npos ? std::string() : item.substr(0, eq);
}

std::string TStrings::GetCommaText() const { return vcl::JoinCommaText(ToVector()); }

void TStrings::SetCommaText(std::string Text)
{
    BeginUpdate();
    Clear();
    for (const std::string& item : vcl::SplitCommaText(Text))
        Add(item);
    EndUpdate();
}

std::string TStrings::GetTextStr() const
{
    std::string out;
    // Every line gets a line break, the last one too; SetTextStr does not turn that final break
    // into an extra empty line.
    for (int i = 0; i < GetCount(); ++i)
        out += Get(i) + "\r\n";
    return out;
}

void TStrings::SetTextStr(std::string Text)
{
    BeginUpdate();
    Clear();
    std::size_t start = 0;
    while (start < Text.size()) {
        std::size_t end = Text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(Text.substr(start));
            break;
        }
        Add(Text.substr(start, end - start));
        // CR followed by LF counts as one break, and either alone as one too. In "a\r\nb" the
        // break is found at 1, so the next line starts at 3; two breaks in a row give an empty
        // line.
        start = end + ((Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n') ? 2 : 1);
    }
    EndUpdate();
}

// Looked up in place: a configuration text is read by many lookups over the same list.
int TStringList::IndexOfName(const std::string& Name) const
{
    // Reads the items directly, where the base version copies each one through Get. Both must go
    // on matching by the same rule.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (HasName(items_[i], Name))
            return static_cast<int>(i);
    return -1;
}

void TStringList::CheckIndex(int Index, bool allowEnd) const
{
    // With 3 items, indexes 0 to 2 are valid, and 3 as well when allowEnd is set, which Insert
    // uses to append.
    int limit = static_cast<int>(items_.size()) + (allowEnd ? 1 : 0);
    if (Index < 0 || Index >= limit)
        throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TStringList::Insert(int Index, const std::string& S)
{
    CheckIndex(Index, true);
    items_.insert(items_.begin() + Index, S);
    Changed();
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    items_.erase(items_.begin() + Index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list changes nothing, so no event is sent.
    if (items_.empty())
        return;
    items_.clear();
    Changed();
}

std::string TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)];
}

void TStringList::Put(int Index, std::string S)
{
    // Checked before anything is touched, so a bad index throws with the list unchanged and no
    // event sent.
    CheckIndex(Index);
    items_[static_cast<std::size_t>(Index)] = std::move(S);
    Changed();
}
