#pragma once
// TWinFrm: a non-modal window of the family that stays on top of the program's other windows
// and frees itself when closed; its creator keeps no reference.
#include "forms/a.h"

class TWinFrm : public TaFrm {
    Q_OBJECT
public:
    explicit TWinFrm(QWidget* parent = nullptr);
};
