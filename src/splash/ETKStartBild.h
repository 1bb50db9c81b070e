// ETKStartBild.h: the splash window shown while the catalogue's Java server starts. A stand-in that
// shows the program's name until the real splash replaces it. GUI thread only.
#pragma once
#include "forms/EtkForms.h"

class TEtkStartBild : public TEtkForm {
    Q_OBJECT
public:
    explicit TEtkStartBild(QWidget* AOwner);
};
