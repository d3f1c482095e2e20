// Form layouts as data: the text form of a form resource, read into a live form.
//
//   object Form1: TForm1
//     Left = 121
//     Caption = 'tavo'
//     Font.Name = 'MS Sans Serif'
//     object Panel2: TPanel
//       Align = alLeft
//       object RadioGroup1: TRadioGroup
//         Items.Strings = (
//           'one'
//           'two')
//       end
//     end
//   end
//
// Values: integers (also $hex), numbers, 'strings' ('' is a quote; #nnnn adds the
// character of that code; pieces join with +), identifiers (True, alLeft, clBtnFace,
// a handler or component name), sets [a, b] and lists ( ... ). Nested objects become
// components owned by the form and children of the enclosing object (controls of a
// windowed control, items of a menu). Properties are applied after every component
// exists, so references to components declared later resolve.
#pragma once

#include <string>

class TComponent;

namespace vcl {

// Reads a layout file (a file system path, or ":/..." for one compiled into the program)
// into the form; throws EReadError (EClassNotFound for unknown classes) on errors.
void ReadFormLayout(TComponent& form, const std::string& path);
void ReadFormLayoutText(TComponent& form, const std::string& text);

// Makes the library's own classes known to the loader (called by the loader itself).
void RegisterStandardClasses();

} // namespace vcl
