#pragma once
// Small fixtures shared by the grid tests: an in-memory customer-like data set, an operator
// with chosen rights, a desktop that records instead of launching, and modal-dialog driving.
#include "admin/Operator.h"
#include "data/MemDataSet.h"
#include "support/FakeDesktop.h"
#include "support/Modal.h"
#include "support/OperatorScope.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

struct Row {
    qint64 id;
    QString name;
    QString addr;
    QString tel;
    double price;
};

// Fields: Id (integer, hidden), Name, Addr, Tel (texts), Price (float), Note (long text).
inline std::unique_ptr<MemDataSet> makeDataSet(const QList<Row>& rows, bool open = true) {
    auto ds = std::make_unique<MemDataSet>();
    ds->addField(FieldKind::Integer, "Id", QStringLiteral("用户编码"), false);
    ds->addField(FieldKind::WideText, "Name", QStringLiteral("用户名称"), true, 20);
    ds->addField(FieldKind::WideText, "Addr", QStringLiteral("地址"), true, 30);
    ds->addField(FieldKind::WideText, "Tel", QStringLiteral("电话"), true, 15);
    ds->addField(FieldKind::Float, "Price", QStringLiteral("单价"));
    ds->addField(FieldKind::LongText, "Note", QStringLiteral("备注"));
    if (!open) return ds;
    ds->beginLoad(std::size_t(rows.size()));
    for (const Row& r : rows) {
        ds->appendLoadRow();
        ds->loadInteger(0, r.id);
        const QByteArray n = r.name.toUtf8(), a = r.addr.toUtf8(), t = r.tel.toUtf8();
        ds->loadText(1, n.constData(), std::size_t(n.size()));
        ds->loadText(2, a.constData(), std::size_t(a.size()));
        ds->loadText(3, t.constData(), std::size_t(t.size()));
        ds->loadFloat(4, r.price);
    }
    ds->endLoad();
    return ds;
}

inline QList<Row> sampleRows() {
    return {{1, QStringLiteral("张三"), QStringLiteral("中山路1号"), "13800000001", 3200},
            {2, QStringLiteral("李四"), QStringLiteral("解放大街8号"), "13800000002", 2800},
            {3, QStringLiteral("王五"), QStringLiteral("人民路<22>号"), "13800000003", 3200},
            {4, QStringLiteral("赵六"), QStringLiteral("东风街 & 5号"), "13800000004", 4100}};
}
