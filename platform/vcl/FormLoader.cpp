/*
 * Reads a form layout written as text and fills a form with the components and property values it
 * describes. Parser turns the text into a tree of nodes; CreateChildren then makes a component for
 * each nested object and notes the pair in a list. Only when all of them exist does
 * ReadFormLayoutText set the properties, in file order, so a value may refer to a component that
 * comes later in the text. Loaded is called last, once everything is set. Errors in the text or in
 * a value stop the load with an exception.
 */
#include "vcl/FormLoader.h"

#include "vcl/CSpin.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ExtDlgs.h"
#include "vcl/FormValue.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QFile>

#include <cctype>
#include <mutex>

namespace vcl {
namespace {

// Properties stay in a list, not a map, because they are applied in the order they were written.
struct Node {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<std::pair<std::string, FormValue>> properties;
    std::vector<Node> children;
};

// Encodes one character in one to four bytes: six bits in each trailing byte, the rest in the lead
// byte. Code 233 takes two, 0xC0 | 3 and 0x80 | 41, which is C3 A9.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A recursive-descent parser with a single position in the text. It holds the text by reference,
// so the string must outlive it; the nodes it returns own their strings.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Node ReadRoot()
    {
        Node root = ReadObject();
        SkipBlanks();
        if (pos_ < text_.size())
            Fail("text after the last 'end'");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what)
    {
        throw EReadError("Form layout, line " + std::to_string(line_) + ": " + what);
    }

    // Skips white space and comments running from // to the end of the line, and counts lines for
    // error messages. A comment stops before its newline, so the next round counts it. Strings may
    // not span lines, so no newline escapes the count.
    void SkipBlanks()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_, ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // Moves past blanks even when the answer is false, but leaves the character itself for the
    // caller to consume.
    bool Peek(char c)
    {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    void Expect(char c)
    {
        if (!Peek(c))
            Fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    bool AtIdentifier()
    {
        SkipBlanks();
        return pos_ < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_');
    }

    std::string Identifier()
    {
        if (!AtIdentifier())
            Fail("identifier expected");
        std::size_t start = pos_;
        // Dots belong to the word, so that a name such as Items.Strings arrives in one piece and
        // matches the names SetProperty tests.
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == '.'))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    Node ReadObject()
    {
        std::string keyword = Identifier();
        if (!SameText(keyword, "object"))
            Fail("'object' expected");
        Node node;
        node.line = line_;
        node.name = Identifier();
        Expect(':');
        node.className = Identifier();
        for (;;) {
            if (!AtIdentifier())
                Fail("property, 'object' or 'end' expected");
            std::size_t save = pos_;
            int saveLine = line_;
            std::string word = Identifier();
            if (SameText(word, "end"))
                return node;
            if (SameText(word, "object")) {
                // Steps back to before the word, line count included, because the nested call
                // reads and checks the 'object' keyword itself.
                pos_ = save, line_ = saveLine;
                node.children.push_back(ReadObject());
                continue;
            }
            Expect('=');
            node.properties.emplace_back(word, ReadValue());
        }
    }

    // A string: quoted pieces and #code characters written next to each other, and
    // such runs joined with '+'.
    std::string ReadStringPieces()
    {
        std::string out;
        SkipBlanks();
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                // A doubled quote stands for one quote and a single one ends the piece: 'It''s'#33
                // gives It's!.
                for (;;) {
                    if (pos_ >= text_.size() || text_[pos_] == '\n')
                        Fail("unterminated string");
                    if (text_[pos_] == '\'') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            out += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    out += text_[pos_++];
                }
            } else if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                std::uint32_t code = 0;
                if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    Fail("character code expected after '#'");
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    code = code * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
                AppendUtf8(out, code);
            } else {
                Fail("string expected");
            }
            // Tested before Peek, which would skip blanks. Only pieces that touch are joined
            // without '+', so in a list two strings on separate lines stay two items.
            if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#'))
                continue;
            if (Peek('+')) {
                ++pos_;
                SkipBlanks();
                continue;
            }
            return out;
        }
    }

    FormValue ReadValue()
    {
        SkipBlanks();
        if (pos_ >= text_.size())
            Fail("value expected");
        FormValue value;
        char c = text_[pos_];
        if (c == '\'' || c == '#') {
            value.kind = FormValue::Kind::String;
            value.text = ReadStringPieces();
        } else if (c == '[') {
            ++pos_;
            value.kind = FormValue::Kind::Set;
            // Commas between the names are optional. At the end of the text Peek is false and
            // Identifier then fails, so a set that is not closed is reported and does not loop
            // forever.
            while (!Peek(']')) {
                value.items.push_back(Identifier());
                if (Peek(','))
                    ++pos_;
            }
            ++pos_;
        } else if (c == '(') {
            ++pos_;
            value.kind = FormValue::Kind::List;
            // Items are separated by blanks alone and read as values themselves. They are kept as
            // text, so an integer item is turned into its decimal digits.
            while (!Peek(')')) {
                FormValue item = ReadValue();
                value.items.push_back(item.kind == FormValue::Kind::Integer ? std::to_string(item.integer) : item.text);
            }
            ++pos_;
        } else if (c == '-' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t start = pos_;
            ++pos_;
            // Hex digits are taken for every number, so that one like $00FF is read whole; a stray
            // letter is left for the conversion to turn down. A dot makes the value a Float.
            while (pos_ < text_.size() && (std::isxdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                                           text_[pos_] == '$'))
                ++pos_;
            std::string number = text_.substr(start, pos_ - start);
            if (number.find('.') != std::string::npos) {
                value.kind = FormValue::Kind::Float;
                value.number = std::stod(number);
            } else {
                int v = 0;
                if (!TryStrToInt(number, v))
                    Fail("bad number " + number);
                value.integer = v;
            }
        } else if (AtIdentifier()) {
            value.kind = FormValue::Kind::Identifier;
            value.text = Identifier();
        } else {
            Fail(std::string("unexpected '") + c + "'");
        }
        return value;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Points into the node tree, so the tree must stay in place and unchanged until loading is over.
struct Built {
    const Node* node;
    TComponent* component;
};

// Walks the tree depth first and appends each parent before its children. Every component is
// created with the form itself as the argument, however deep it sits, while AddLayoutChild goes to
// the direct parent. A class that cannot be created, or a field of the form that does not accept
// the component, ends the load.
void CreateChildren(const Node& node, TComponent* parent, TComponent& root, std::vector<Built>& built)
{
    for (const Node& child : node.children) {
        TComponent* c = CreateComponent(child.className, &root);
        if (!c)
            throw EClassNotFound("Class " + child.className + " not found");
        c->Name = child.name;
        parent->AddLayoutChild(c);
        if (!root.BindField(child.name, c))
            throw EReadError("Field " + child.name + " of " + std::string(root.Name) + " is not a " + child.className);
        built.push_back({&child, c});
        CreateChildren(child, c, root, built);
    }
}

} // namespace

// May be called before every load: the static flag lets the registration run just once, also with
// several threads.
void RegisterStandardClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterClass<TPanel>("TPanel");
        RegisterClass<TImage>("TImage");
        RegisterClass<TRadioGroup>("TRadioGroup");
        RegisterClass<TButton>("TButton");
        RegisterClass<TEdit>("TEdit");
        RegisterClass<TCheckBox>("TCheckBox");
        RegisterClass<TComboBox>("TComboBox");
        RegisterClass<TMemo>("TMemo");
        RegisterClass<TLabel>("TLabel");
        RegisterClass<TMainMenu>("TMainMenu");
        RegisterClass<TMenuItem>("TMenuItem");
        RegisterClass<TTimer>("TTimer");
        RegisterClass<TSaveDialog>("TSaveDialog");
        RegisterClass<TSavePictureDialog>("TSavePictureDialog");
        RegisterClass<TCSpinEdit>("TCSpinEdit");
    });
}

void ReadFormLayoutText(TComponent& form, const std::string& text)
{
    RegisterStandardClasses();
    Node root = Parser(text).ReadRoot();
    // A name the form already has wins over the one in the layout.
    if (std::string(form.Name).empty())
        form.Name = root.name;
    // The form comes first in the list, so its own properties are set before those of its
    // children.
    std::vector<Built> built{{&root, &form}};
    CreateChildren(root, &form, form, built);
    // Marks all components as loading before the first property is set and takes the mark off in
    // the destructor, so that it also goes when a bad property throws.
    struct LoadingScope {
        const std::vector<Built>& built;
        explicit LoadingScope(const std::vector<Built>& b) : built(b)
        {
            for (const Built& x : built)
                x.component->SetLoading(true);
        }
        ~LoadingScope()
        {
            for (const Built& x : built)
                x.component->SetLoading(false);
        }
    };
    {
        LoadingScope loading(built);
        for (const Built& b : built) {
            for (const auto& [name, value] : b.node->properties) {
                // The tree is const here, so a copy carries the pointer to the form that goes
                // along with the value.
                FormValue v = value;
                v.root = &form;
                bool known = false;
                try {
                    known = b.component->SetProperty(name, v);
                } catch (const EReadError& e) {
                    throw EReadError("Error reading " + b.node->name + "." + name + ": " + e.Message);
                }
                if (!known)
                    throw EReadError("Error reading " + b.node->name + "." + name + ": Property " + name +
                                     " does not exist");
            }
        }
    }
    // Runs after the scope has closed, so no component is marked as loading any more when the
    // first Loaded is called. A failed load does not get here.
    for (const Built& b : built)
        b.component->Loaded();
}

void ReadFormLayout(TComponent& form, const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError("Cannot open form layout " + path);
    // Reads the bytes as they are, without line-end conversion; a carriage return before a newline
    // is skipped by the parser as white space.
    QByteArray data = file.readAll();
    ReadFormLayoutText(form, std::string(data.constData(), static_cast<std::size_t>(data.size())));
}

} // namespace vcl
