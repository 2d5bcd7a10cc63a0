// Qt's and the standard library's headers that nearly every file of the model libraries reads;
// precompiled once with corvane_data and reused by the other model libraries.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>
