#include "forms/Win.h"

// Set in this order so the attribute and modality apply to the top-level window the flags make.
TWinFrm::TWinFrm(QWidget* parent) : TaFrm(parent) {
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(638, 437);
}
