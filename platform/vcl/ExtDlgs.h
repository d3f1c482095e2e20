// TSavePictureDialog: the save dialog offering the picture formats the library writes.
#pragma once

#include "vcl/Dialogs.h"

class TSavePictureDialog : public TSaveDialog {
public:
    explicit TSavePictureDialog(TComponent* AOwner);
};
