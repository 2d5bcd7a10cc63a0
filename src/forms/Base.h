#pragma once
// TBaseFrame: the common ancestor of the frames embedded in a window (the customer list).
#include <QFrame>

class TBaseFrame : public QFrame {
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget* parent = nullptr) : QFrame(parent) { resize(559, 410); }
};
