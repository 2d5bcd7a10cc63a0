#pragma once
// TPubFrm: the shared resource module, created after the database connects and before the main
// window. It holds the pictures of the main tool bar (ImageList2, 32 by 32) and their small
// forms (ImageList1, 16 by 16), all drawn here so the program carries no picture files.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>

class TPubFrm : public QObject {
    Q_OBJECT
public:
    // Positions in the image lists.
    enum Picture { picFind = 0, picModify, picDelete, picExport, picHelp, picExit, picPrint,
                   picAdd, PictureCount };

    explicit TPubFrm(QObject* parent = nullptr);

    QList<QIcon> ImageList2; // 32 x 32, the main tool bar
    QList<QIcon> ImageList1; // 16 x 16

    // One picture drawn at size x size pixels.
    static QPixmap DrawPicture(Picture which, int size);
};

// The module while the program runs (null before start-up creates it and in most tests).
extern TPubFrm* PubFrm;
