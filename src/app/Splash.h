#pragma once
#include <QWidget>

class QLabel;

// The borderless start-up window: the picture splash.jpg from the program folder when present,
// and a hint label repainted at once (no event loop runs while connecting).
class TSplashFrm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashFrm(QWidget* parent = nullptr);
    // A non-empty text replaces the hint; an empty one adds a ".".
    void ShowHint(const QString& text);
    QString hint() const;

private:
    QLabel* Image1;
    QLabel* Label1;
};
