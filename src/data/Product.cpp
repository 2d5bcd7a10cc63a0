#include "Product.h"

#include "IniFile.h"
#include "kxPaths.h"

#include <QFileInfo>

QString ProductTitle;
QString ProductVersion;
QString ProductCode;
QString ProductBuild;
const QString HelpFileName = QStringLiteral("corvane.chm");

void SetProductIdentity() {
    ProductTitle = QStringLiteral("澄屿空调客服管理系统");
    ProductVersion = QStringLiteral("单机版 1.51.120721");
    ProductCode = QStringLiteral("CORVANESA");
    ProductBuild = QStringLiteral("Build120721");
    const QString cfg = ConfigFilePath();
    if (QFileInfo::exists(cfg)) {
        IniFile ini(cfg);
        ini.load();
        const QString b = ini.readString(QStringLiteral("publish"), QStringLiteral("b"), QString());
        ProductBuild = QStringLiteral("(%1%2)").arg(QStringLiteral("Build120721"), b);
    }
}
